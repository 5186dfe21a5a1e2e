/*
 * Compiles and runs a script through state the two steps share. Compile checks the text's length,
 * lets the OnCompile handler bind procedures via AddMethod while FCompiling is set, then parses
 * the text against them and stores both in FCompiled. Execute runs that stored form under a fresh
 * budget, which FBudget points at during the run so that Charge can add to it and a nested Execute
 * is refused.
 */
#include "platform/pascalscript/PascalScript.h"

#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalInterpreter.h"
#include "platform/pascalscript/PascalParser.h"
#include "platform/text/TextUtils.h"

#include <QScopeGuard>

#include <algorithm>

struct TCompiledScript {
    std::vector<TScriptProcedure> Procedures;
    TPascalProgram Program;
};

TPascalScript::TPascalScript(QObject* owner, const IClock& clock) : QObject(owner), FClock(clock) {}

TPascalScript::~TPascalScript() = default;

namespace {

// The characters of the text, line breaks included, counted as far as one
// past limit.
qsizetype LengthUpTo(const QStringList& lines, qsizetype limit)
{
    // Counts the breaks between lines first: lines of 3 and 4 characters give 1 + 3 + 4 = 8. The
    // loop stops once past limit, and the cap at limit + 1 is all the caller compares against.
    qsizetype length = lines.isEmpty() ? 0 : lines.size() - 1;
    for (const QString& line : lines) {
        if (length > limit)
            break;
        length += line.size();
    }
    return std::min(length, limit + 1);
}

}  // namespace

void TPascalScript::SetScript(const QStringList& lines)
{
    FScript = lines;
    FCompiled.reset();
    FCompileTicks.reset();
}

void TPascalScript::AddMethod(const QString& declaration, TScriptCallback callback)
{
    if (!FCompiling)
        throw EBrondalo(QStringLiteral("AddMethod is only allowed while the script compiles"));
    TScriptProcedure procedure;
    try {
        procedure = ParseProcedureDeclaration(declaration);
    } catch (const TScriptError& error) {
        throw EBrondalo(Format(QStringLiteral("Declaration \"%s\": %s"), {declaration, error.Text()}));
    }
    const QString key = procedure.Name.toLower();
    // Names compare case-insensitively, so binding "foo" after "Foo" raises.
    if (std::any_of(FProcedures.begin(), FProcedures.end(),
                    [&key](const TScriptProcedure& bound) { return bound.Name.toLower() == key; }))
        throw EBrondalo(Format(QStringLiteral("Procedure '%s' is bound twice"), {procedure.Name}));
    procedure.Callback = std::move(callback);
    FProcedures.push_back(std::move(procedure));
}

bool TPascalScript::Compile()
{
    FCompiled.reset();
    FCompileTicks.reset();
    FProcedures.clear();
    FError = {};
    if (LengthUpTo(FScript, FLimits.MaxLength) > FLimits.MaxLength)
        return Fail({0, 0, Format(QStringLiteral("Script too large: more than %d characters"),
                                  {int64_t(FLimits.MaxLength)})});
    // Taken before OnCompile so that the handler's time counts against the budget.
    const std::int64_t start = FClock.MonotonicTicks();
    try {
        FCompiling = true;
        if (FOnCompile)
            FOnCompile(*this);
        FCompiling = false;
    } catch (...) {
        FCompiling = false;
        // Procedures bound before the handler threw are dropped.
        FProcedures.clear();
        return Fail({0, 0, CurrentErrorMessage()});
    }
    auto compiled = std::make_shared<TCompiledScript>();
    compiled->Procedures = std::move(FProcedures);
    // A moved-from vector is only valid, not surely empty; clearing makes it empty for the next
    // compile.
    FProcedures.clear();
    try {
        TScriptBudget budget(FLimits, FClock, start);
        // The compile handler may have taken long.
        budget.Returned();
        compiled->Program = ParsePascalProgram(FScript, compiled->Procedures, budget);
    } catch (const TScriptError& error) {
        return Fail(error);
    }
    FCompiled = std::move(compiled);
    FCompileTicks = FClock.MonotonicTicks() - start;
    return true;
}

bool TPascalScript::Execute()
{
    // A procedure that runs the script again would recurse without end.
    if (FBudget)
        return Fail({0, 0, QStringLiteral("The script is running")});
    if (!FCompiled)
        return Fail({0, 0, QStringLiteral("The script is not compiled")});
    // This local copy keeps the tree alive if a procedure compiles again during the run.
    const std::shared_ptr<const TCompiledScript> compiled = FCompiled;
    FError = {};
    // Starts the budget as if the run began when Compile did: with 30 compile ticks at tick 100,
    // the start is 70. Resetting FCompileTicks next limits this to the first run.
    TScriptBudget budget(FLimits, FClock, FClock.MonotonicTicks() - FCompileTicks.value_or(0));
    FCompileTicks.reset();
    FBudget = &budget;
    const auto leave = qScopeGuard([this] { FBudget = nullptr; });
    try {
        RunPascalProgram(compiled->Program, compiled->Procedures, budget);
    } catch (const TScriptError& error) {
        return Fail(error);
    }
    return true;
}

void TPascalScript::Charge(std::int64_t units)
{
    // Outside Execute, FBudget is null and nothing is charged.
    if (FBudget) FBudget->Add(units);
}

bool TPascalScript::Fail(TScriptError error)
{
    FError = std::move(error);
    return false;
}
