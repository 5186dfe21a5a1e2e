#include "platform/pascalscript/RecordingScript.h"

#include "platform/core/Errors.h"

TRecordingScript::TRecordingScript()
{
    Script.SetOnCompile([this](TPascalScript& sender) {
        sender.AddMethod(QStringLiteral("procedure Tick;"), [this](const TScriptArguments&) { Calls << "Tick"; });
        sender.AddMethod(QStringLiteral("procedure Say(iText: string);"), [this](const TScriptArguments& arguments) {
            Calls << "Say(" + std::get<QString>(arguments[0]) + ")";
        });
        sender.AddMethod(QStringLiteral("procedure Put(iNumber: Integer; iFlag: Boolean);"),
                         [this](const TScriptArguments& arguments) {
                             Calls << QStringLiteral("Put(%1,%2)")
                                          .arg(std::get<int32_t>(arguments[0]))
                                          .arg(std::get<bool>(arguments[1]) ? "true" : "false");
                         });
        sender.AddMethod(QStringLiteral("procedure Fail;"), [this](const TScriptArguments&) {
            Calls << "Fail";
            throw EBrondalo(QStringLiteral("Broken"));
        });
    });
}

QString TRecordingScript::Run(const QString& text)
{
    Script.SetScript(text.isEmpty() ? QStringList() : text.split(u'\n'));
    if (Script.Compile() && Script.Execute())
        return {};
    return Script.LastError().Text();
}
