#pragma once

#include "platform/pascalscript/PascalAst.h"
#include "platform/pascalscript/PascalBudget.h"

#include <vector>

// The pure functions scripts may call, with the rules of their Delphi
// namesakes. None of them reaches outside the script. Each charges the run
// for the characters it reads and makes, as it goes.
struct TScriptBuiltin {
    const char* Name;
    TScriptType Result;
    std::vector<TScriptType> Parameters;
    // Raises EBrondalo on a value it refuses, TScriptError at line 0 when
    // the budget stops it.
    TScriptValue (*Call)(const TScriptArguments& arguments, TScriptBudget& budget);
};

const std::vector<TScriptBuiltin>& ScriptBuiltins();
