/*
 * Table-driven checks of the Delphi-style text conversions. These are integer parsing in 32 and 64
 * bits, IntToStr, Format with its conversions and argument indexes, and StrToTime. SCOPED_TRACE
 * names the failing row, and each refusal must raise EBrondalo with exactly the expected message.
 */
#include "platform/core/Errors.h"
#include "platform/text/TextUtils.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TIntegerCase {
    const char* text;
    std::optional<int32_t> value;  // none: the text is refused
};

// The rows follow these rules. Leading spaces are allowed, but tabs and trailing spaces are not. A
// sign may precede "$" or "0x" but not follow it. Decimal values outside 32 bits are refused,
// while hex keeps its bit pattern: $FFFFFFFF gives -1. Leading hex zeros do not count, so
// "$0000000000FFFFFFFF" passes while "$0100000000", with nine significant digits, is refused.
const TIntegerCase IntegerCases[] = {
    {"0", 0},
    {"42", 42},
    {"+42", 42},
    {"-42", -42},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999", std::nullopt},
    {"$10", 16},
    {"$ff", 255},
    {"0x7fffffff", 2147483647},
    {"0X1A", 26},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$00FFFFFF", 0x00FFFFFF},
    {"-$10", -16},
    {"+0x10", 16},
    {"$100000000", std::nullopt},
    {"$000000004", 4},
    {"$0000000000FFFFFFFF", -1},
    {"$0100000000", std::nullopt},
    {"12x", std::nullopt},
    {"", std::nullopt},
    {" 1", 1},
    {"  -5", -5},
    {" $10", 16},
    {"\t1", std::nullopt},
    {"- 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1 2", std::nullopt},
    {"0x", std::nullopt},
    {"$", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"--1", std::nullopt},
    {"$-10", std::nullopt},
    {"$12G4", std::nullopt},
    {"abc", std::nullopt},
    {"1.5", std::nullopt},
    {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is no digit here
};

TEST(TextUtilsIntegers, ConvertLikeDelphi)
{
    for (const TIntegerCase& c : IntegerCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // The sentinel shows whether TryStrToInt writes to its output on refusal.
        int32_t tried = 12345;
        EXPECT_EQ(TryStrToInt(text, tried), c.value.has_value());
        // -7 appears in no row, so getting it back proves the default was used.
        EXPECT_EQ(StrToIntDef(text, -7), c.value.value_or(-7));
        if (c.value) {
            EXPECT_EQ(tried, *c.value);
            EXPECT_EQ(StrToInt(text), *c.value);
        } else {
            EXPECT_EQ(tried, 12345) << "a refused text must leave the value alone";
            try {
                StrToInt(text);
                ADD_FAILURE() << "no error";
            } catch (const EBrondalo& error) {
                EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }
}

struct TInt64Case {
    const char* text;
    std::optional<int64_t> value;
};

// In 64 bits, "$FFFFFFFF" stays positive, and only sixteen F digits wrap to -1.
const TInt64Case Int64Cases[] = {
    {"-5", -5},
    {"2147483648", 2147483648LL},
    {"9223372036854775807", INT64_MAX},
    {"-9223372036854775808", INT64_MIN},
    {"9223372036854775808", std::nullopt},
    {"-9223372036854775809", std::nullopt},
    {"$FFFFFFFF", 0xFFFFFFFFLL},
    {"$FFFFFFFFFFFFFFFF", -1},
    {"0x8000000000000000", INT64_MIN},
    {"$10000000000000000", std::nullopt},
    {"-$10", -16},
    {"12x", std::nullopt},
    {"", std::nullopt},
    {" 5", 5},
    {"5 ", std::nullopt},
};

TEST(TextUtilsIntegers, Convert64Bits)
{
    for (const TInt64Case& c : Int64Cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(StrToInt64(text), *c.value);
        } else {
            try {
                StrToInt64(text);
                ADD_FAILURE() << "no error";
            } catch (const EBrondalo& error) {
                EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }
}

TEST(TextUtilsIntegers, IntToStrWritesPlainDecimal)
{
    EXPECT_EQ(IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToStr(-44100), QStringLiteral("-44100"));
    // INT64_MIN has no positive counterpart, so this checks that its digits come out without
    // overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), QStringLiteral("-9223372036854775808"));
}

struct TFormatCase {
    const char* format;
    std::initializer_list<FormatArg> args;
    // The conversion must match the argument's type, an integer for d and x and a string for s, or
    // the format is refused.
    const char* result;  // nullptr: the format is refused
};

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(TextUtilsFormat, FollowsDelphiRules)
{
    // In these rows, %x shows a negative value as its 32-bit pattern but widens past 32 bits for
    // larger values. Precision zero-pads numbers after the sign ("-005") and cuts strings, while
    // width only pads. "%n:" sets the argument index and a plain % continues after it, so "%1:s
    // %s" with two arguments asks for index 2 and is refused. Unknown conversions, "*" and
    // oversized widths are refused too.
    const TFormatCase cases[] = {
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"%s and %s", {Text("A"), Text("B")}, "A and B"},
        {"BASS_Init: error %d (device %d)", {int64_t(8), int64_t(2)}, "BASS_Init: error 8 (device 2)"},
        {"%d", {int64_t(-12)}, "-12"},
        {"%x", {int64_t(255)}, "FF"},
        {"%X", {int64_t(255)}, "FF"},
        {"Unrecognized Error: $%x", {int64_t(int32_t(0x80040154))}, "Unrecognized Error: $80040154"},
        {"%x", {int64_t(-1)}, "FFFFFFFF"},
        {"%x", {int64_t(0x123456789)}, "123456789"},
        {"%.4x", {int64_t(255)}, "00FF"},
        {"%.02d:%.02d", {int64_t(5), int64_t(30)}, "05:30"},
        {"%.3d", {int64_t(-5)}, "-005"},
        {"%.1d", {int64_t(123)}, "123"},
        {"[%5d]", {int64_t(42)}, "[   42]"},
        {"[%-5d]", {int64_t(42)}, "[42   ]"},
        {"[%5s]", {Text("ab")}, "[   ab]"},
        {"[%-5s]", {Text("ab")}, "[ab   ]"},
        {"[%2s]", {Text("abcd")}, "[abcd]"},
        {"[%.2s]", {Text("abcd")}, "[ab]"},
        {"[%6.2s]", {Text("abcd")}, "[    ab]"},
        {"%S %D", {Text("a"), int64_t(1)}, "a 1"},
        {"%1:s %0:s", {Text("A"), Text("B")}, "B A"},
        {"%1:s %s %0:s %s", {Text("A"), Text("B"), Text("C")}, "B C A B"},
        {"%0:s-%0:s", {Text("x")}, "x-x"},
        {"[%1:-4d]", {int64_t(0), int64_t(7)}, "[7   ]"},
        {"%s", {Text("%d %s %%")}, "%d %s %%"},
        {"\xc3\xa4%s\xc3\xb6", {Text("\xc3\xbc")}, "\xc3\xa4\xc3\xbc\xc3\xb6"},
        {"%d", {Text("1")}, nullptr},
        {"%x", {Text("1")}, nullptr},
        {"%s", {int64_t(1)}, nullptr},
        {"%s %s", {Text("one")}, nullptr},
        {"%s", {}, nullptr},
        {"%2:s", {Text("a"), Text("b")}, nullptr},
        {"%1:s %s", {Text("a"), Text("b")}, nullptr},
        {"%f", {int64_t(1)}, nullptr},
        {"%n", {int64_t(1)}, nullptr},
        {"%", {Text("a")}, nullptr},
        {"%5", {Text("a")}, nullptr},
        {"%5-s", {Text("a")}, nullptr},
        {"%*d", {int64_t(3), int64_t(1)}, nullptr},
        {"%99999999999d", {int64_t(1)}, nullptr},
        {"%.99999999999s", {Text("a")}, nullptr},
    };
    for (const TFormatCase& c : cases) {
        const QString format = QString::fromUtf8(c.format);
        SCOPED_TRACE(c.format);
        if (c.result) {
            EXPECT_EQ(Format(format, c.args), QString::fromUtf8(c.result));
        } else {
            try {
                Format(format, c.args);
                ADD_FAILURE() << "no error";
            } catch (const EBrondalo& error) {
                // The message quotes the whole format, not the failing specifier.
                EXPECT_EQ(error.Message(), "Format '" + format + "' invalid or incompatible with argument");
            }
        }
    }
}

}  // namespace

// StrToTime returns a fraction of a day, so multiplying by 86'400'000 gives milliseconds. For
// example, "1:02:03" is 3'723'000 ms. Hours run 0 to 23 and minutes and seconds 0 to 59, with two
// or three fields, at most three fraction digits, and surrounding spaces allowed.
TEST(TextUtilsTime, ReadsTimesOfDayInRange)
{
    const struct {
        const char* text;
        int milliseconds;
    } valid[] = {
        {"12:00", 12 * 3'600'000},
        {"0:0", 0},
        {" 1:02:03 ", 3'723'000},
        {"23:59:59.999", 86'399'999},
        {"00:00:00", 0},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        // The fraction is a double, so the comparison allows a small tolerance.
        EXPECT_NEAR(StrToTime(QString::fromUtf8(c.text)) * 86'400'000.0, c.milliseconds, 1e-6);
    }

    // These are refused: a single field, hour 24, minute or second 60, a trailing colon, four
    // fields, four fraction digits, letters, a sign, a dot as separator, and a three-digit hour.
    for (const char* text : {"", "12", "24:00", "12:60", "12:00:60", "12:00:", "1:2:3:4", "12:00:00.1234", "a:b",
                             "-1:00", "12.00", "123:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorText([&] { StrToTime(QString::fromUtf8(text)); }),
                  QStringLiteral("'%1' is not a valid time").arg(QString::fromUtf8(text)));
    }
}
