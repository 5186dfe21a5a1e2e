#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

// Integer conversions with Delphi's rules: leading spaces, then decimal with
// an optional sign, or hexadecimal after "$", "0x" or "0X" (at most 8
// digits past leading zeros, values above $7FFFFFFF wrap to negative, so
// "$FFFFFFFF" is -1).

// Raises EBrondalo "'%s' is not a valid integer value" on anything else.
int32_t StrToInt(const QString& text);
// The reading form: anything that StrToInt refuses gives Default.
int32_t StrToIntDef(const QString& text, int32_t Default);
bool TryStrToInt(const QString& text, int32_t& value);
// 64-bit decimal (and "$"/"0x" hex up to 16 digits); raises like StrToInt.
int64_t StrToInt64(const QString& text);

QString IntToStr(int64_t value);

// A date-time value: days since 1899-12-30 00:00, the time of day in the
// fraction.
using TDateTime = double;

// A time of day from "h:m", "h:m:s" or "h:m:s.zzz" (hours 0-23, minutes and
// seconds 0-59, one to three digits of milliseconds), as a date-time with
// date part 0. Surrounding blanks are ignored. Raises EBrondalo
// "'%s' is not a valid time" on anything else.
TDateTime StrToTime(const QString& text);

// One argument of Format: a text or an integer.
using FormatArg = std::variant<QString, int64_t>;

// Delphi's Format for the specifiers the system's texts use: %s, %d, %x, %%,
// with an optional index ("%0:s"), width and precision ("%.02d", "%5d",
// "%-5s"). The format text may come from a translation catalogue, so it is
// interpreted here and never handed to printf: a specifier that does not fit
// its argument, or a missing argument, raises EBrondalo
// "Format '%s' invalid or incompatible with argument".
QString Format(const QString& format, std::initializer_list<FormatArg> args);

