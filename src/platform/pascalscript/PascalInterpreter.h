#pragma once

#include "platform/pascalscript/PascalAst.h"

#include <vector>

// Runs a compiled program from fresh variables. Each statement and each
// pass of a loop takes one step; after maxSteps the script is stopped. Any
// failure (integer overflow, division by zero, a text over the length limit,
// an exception out of a procedure) stops it at once and raises TScriptError
// with the place of the failing statement or expression.
void RunPascalProgram(const TPascalProgram& program, const std::vector<TScriptProcedure>& procedures,
                      int maxSteps);
