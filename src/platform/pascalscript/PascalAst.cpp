/*
 * Turns script types into the names scripts write, and builds error texts through the shared
 * Format helper.
 */
#include "platform/pascalscript/PascalAst.h"

#include "platform/text/TextUtils.h"

QString ScriptTypeName(TScriptType type)
{
    switch (type) {
    case TScriptType::Integer:
        return QStringLiteral("Integer");
    case TScriptType::String:
        return QStringLiteral("string");
    case TScriptType::Boolean:
        return QStringLiteral("Boolean");
    }
    // Reached only for a value outside the three enumerators, which gets an empty name.
    return {};
}

QString TScriptError::Text() const
{
    if (Line == 0)
        return Message;
    return Format(QStringLiteral("Line %d, column %d: %s"), {int64_t(Line), int64_t(Column), Message});
}

QString StringTooLongMessage()
{
    return Format(QStringLiteral("String longer than %d characters"), {int64_t(MaxScriptStringLength)});
}
