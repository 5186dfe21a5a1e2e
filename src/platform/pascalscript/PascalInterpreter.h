#pragma once

#include "platform/pascalscript/PascalAst.h"
#include "platform/pascalscript/PascalBudget.h"

#include <vector>

// Runs a compiled program from fresh variables within the budget. Any
// failure (integer overflow, division by zero, an index out of range, a
// text over the length limit, an exception out of a procedure, a limit of
// the budget passed) stops it at once and raises TScriptError with the
// place of the failing statement or expression.
void RunPascalProgram(const TPascalProgram& program, const std::vector<TScriptProcedure>& procedures,
                      TScriptBudget& budget);

// The value of an expression that reads no variable and calls no
// procedure, for the compiler; fails as a run does.
TScriptValue EvaluateConstant(const TExpr& expression, TScriptBudget& budget);
