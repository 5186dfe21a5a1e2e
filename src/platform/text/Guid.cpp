/*
 * Formats a GUID in braces with upper-case hexadecimal digits.
 */
#include "platform/text/Guid.h"

QString GUIDToString(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}
