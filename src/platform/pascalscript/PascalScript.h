#pragma once

#include "platform/core/Timer.h"
#include "platform/pascalscript/PascalAst.h"
#include "platform/pascalscript/PascalBudget.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The script component: compiles and runs the Pascal subset of event
// scripts. Nothing but the procedures registered in OnCompile reaches
// outside a script (no files, processes, network, environment or clock).
//
// Compile refuses a text longer than the limits allow before anything else,
// then calls OnCompile, where the owner binds its procedures with AddMethod,
// then checks the whole script; a script that fails to compile runs
// nothing. Execute runs the last compiled script from fresh variables within
// the limits, the time measured on clock: the first run after a Compile
// counts the time the compiling took, so that compiling and running a
// script together hold the thread no longer than one run may. Both return success
// and keep the first error.
struct TCompiledScript;

class TPascalScript : public QObject {
public:
    using TCompileHandler = std::function<void(TPascalScript& sender)>;

    explicit TPascalScript(QObject* owner = nullptr, const IClock& clock = SystemClock());
    ~TPascalScript() override;

    const QStringList& Script() const { return FScript; }
    // Drops the compiled form of the previous text.
    void SetScript(const QStringList& lines);

    void SetOnCompile(TCompileHandler handler) { FOnCompile = std::move(handler); }

    // Binds a declaration such as "procedure InsertFile(iFilename: string);"
    // to callback, which receives the arguments in the declared order and
    // types. Only inside OnCompile; raises EBrondalo on a declaration it
    // cannot read or a name bound twice.
    void AddMethod(const QString& declaration, TScriptCallback callback);

    // Within the time of the run that follows; constant values are worked
    // out within the limits too.
    bool Compile();
    bool Execute();

    const TScriptLimits& Limits() const { return FLimits; }
    void SetLimits(const TScriptLimits& limits) { FLimits = limits; }

    // Adds the work of a registered procedure to the running script's cost;
    // the procedure ends its work, and the run stops at its next step when
    // a limit is passed. Nothing outside Execute.
    void Charge(std::int64_t units);

    // The error of the last failed Compile or Execute.
    const TScriptError& LastError() const { return FError; }

private:
    bool Fail(TScriptError error);

    QStringList FScript;
    TCompileHandler FOnCompile;
    const IClock& FClock;
    TScriptLimits FLimits;
    TScriptBudget* FBudget = nullptr;  // of the run in progress
    bool FCompiling = false;
    std::vector<TScriptProcedure> FProcedures;  // bound during the compilation
    // Shared with a run in progress, which a procedure may make compile again.
    std::shared_ptr<const TCompiledScript> FCompiled;
    // How long the last Compile took, until the run after it.
    std::optional<std::int64_t> FCompileTicks;
    TScriptError FError;
};
