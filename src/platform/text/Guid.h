#pragma once

#include <QString>
#include <QUuid>

// A GUID in its registry form: 38 characters, braces around five groups of
// 8, 4, 4, 4 and 12 upper-case hexadecimal digits. Configuration section
// names are built from it, so the form must never vary.
QString GUIDToString(const QUuid& guid);
