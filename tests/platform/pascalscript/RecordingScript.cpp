/*
 * Registers six recording procedures on the wrapped script whenever it compiles, and runs script
 * text through it. Each procedure appends its call, with arguments, to Calls. Wait also advances
 * the member Clock, and Spend charges the script. Run feeds in the text, compiles, executes, and
 * reports the script's last error text.
 */
#include "platform/pascalscript/RecordingScript.h"

#include "platform/core/Errors.h"

// The script uses the given clock, or else the member Clock, which the header declares before
// Script so that it is already constructed here.
TRecordingScript::TRecordingScript(const IClock* clock) : Script(nullptr, clock ? *clock : Clock)
{
    // The procedures are declared on the script passed to the compile hook, so they are available
    // to the text that is being compiled.
    Script.SetOnCompile([this](TPascalScript& sender) {
        sender.AddMethod(QStringLiteral("procedure Tick;"), [this](const TScriptArguments&) { Calls << "Tick"; });
        sender.AddMethod(QStringLiteral("procedure Say(iText: string);"), [this](const TScriptArguments& arguments) {
            Calls << "Say(" + std::get<QString>(arguments[0]) + ")";
        });
        sender.AddMethod(QStringLiteral("procedure Put(iNumber: Integer; iFlag: Boolean);"),
                         [this](const TScriptArguments& arguments) {
                             // For example, Put(3, True) in a script records "Put(3,true)".
                             Calls << QStringLiteral("Put(%1,%2)")
                                          .arg(std::get<int32_t>(arguments[0]))
                                          .arg(std::get<bool>(arguments[1]) ? "true" : "false");
                         });
        sender.AddMethod(QStringLiteral("procedure Fail;"), [this](const TScriptArguments&) {
            // The call is recorded before the throw, so Calls shows it even though the run then
            // fails.
            Calls << "Fail";
            throw EBrondalo(QStringLiteral("Broken"));
        });
        sender.AddMethod(QStringLiteral("procedure Wait(iMilliseconds: Integer);"),
                         [this](const TScriptArguments& arguments) {
                             Calls << QStringLiteral("Wait(%1)").arg(std::get<int32_t>(arguments[0]));
                             // The member Clock is advanced by the same amount that is recorded,
                             // so Wait(250) moves it by 250.
                             Clock.Advance(std::get<int32_t>(arguments[0]));
                         });
        sender.AddMethod(QStringLiteral("procedure Spend(iUnits: Integer);"), [this](const TScriptArguments& arguments) {
            Calls << QStringLiteral("Spend(%1)").arg(std::get<int32_t>(arguments[0]));
            Script.Charge(std::get<int32_t>(arguments[0]));
        });
    });
}

QString TRecordingScript::Run(const QString& text)
{
    // Splitting an empty QString yields one empty line, so empty text is passed as no lines at
    // all.
    Script.SetScript(text.isEmpty() ? QStringList() : text.split(u'\n'));
    // Execute runs only after a successful Compile, and a failure in either step is read back from
    // LastError.
    if (Script.Compile() && Script.Execute())
        return {};
    return Script.LastError().Text();
}
