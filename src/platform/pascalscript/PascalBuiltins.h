#pragma once

#include "platform/pascalscript/PascalAst.h"

#include <vector>

// The pure functions scripts may call, with the rules of their Delphi
// namesakes. None of them reaches outside the script.
struct TScriptBuiltin {
    const char* Name;
    TScriptType Result;
    std::vector<TScriptType> Parameters;
    // Raises EBrondalo on a value it refuses.
    TScriptValue (*Call)(const TScriptArguments& arguments);
};

const std::vector<TScriptBuiltin>& ScriptBuiltins();
