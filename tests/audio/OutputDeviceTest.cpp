/*
 * Covers the text form of TOutputDevice. SetText reads an interface name, quoted ID and name,
 * channel, and an optional sample rate, all separated by "::"; GetText writes them back. ReadCases
 * pairs each text with the fields it must yield, or with nothing when it must be refused. A
 * refusal must throw EBrondalo with a fixed message and leave every field as it was. Further tests
 * cover numbers beyond 32 bits, the written form, round trips, and negative values that can be
 * written but not read.
 */
#include "audio/OutputDevice.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TDeviceFields {
    const char* interfaceName;
    const char* deviceID;
    const char* deviceName;
    std::int32_t channel;
    std::int32_t sampleRate;
};

// Converts the expected UTF-8 strings to QString before comparing, so non-ASCII names are compared
// as text.
void ExpectFields(const TOutputDevice& device, const TDeviceFields& fields)
{
    EXPECT_EQ(device.InterfaceName, QString::fromUtf8(fields.interfaceName));
    EXPECT_EQ(device.DeviceID, QString::fromUtf8(fields.deviceID));
    EXPECT_EQ(device.DeviceName, QString::fromUtf8(fields.deviceName));
    EXPECT_EQ(device.Channel, fields.channel);
    EXPECT_EQ(device.SampleRate, fields.sampleRate);
}

// Sets every field directly, so it serves both as the state before a read and as input to GetText.
TOutputDevice MakeDevice(const TDeviceFields& fields)
{
    TOutputDevice device;
    device.InterfaceName = QString::fromUtf8(fields.interfaceName);
    device.DeviceID = QString::fromUtf8(fields.deviceID);
    device.DeviceName = QString::fromUtf8(fields.deviceName);
    device.Channel = fields.channel;
    device.SampleRate = fields.sampleRate;
    return device;
}

struct TReadCase {
    const char* text;
    std::optional<TDeviceFields> fields;  // none: not of the form
};

// The sample rate defaults to 44100 when left out. Leading zeros are read as decimal (007 gives
// 7). Quotes and "::" may appear inside the name. Signs, hex, empty numbers, an extra field, white
// space at either end, or any line break make the whole text refused.
const TReadCase ReadCases[] = {
    {R"(BASS::"1"::"Default Device"::0::44100)", TDeviceFields{"BASS", "1", "Default Device", 0, 44100}},
    {R"(BASS::"2"::"USB Audio"::3)", TDeviceFields{"BASS", "2", "USB Audio", 3, 44100}},
    {R"(BASS::"2"::"USB Audio"::3::0)", TDeviceFields{"BASS", "2", "USB Audio", 3, 0}},
    {R"(BASS::"2"::"USB Audio"::007::048000)", TDeviceFields{"BASS", "2", "USB Audio", 7, 48000}},
    {R"(BASS::""::""::0)", TDeviceFields{"BASS", "", "", 0, 44100}},
    {R"(BASS::"abc"::"x"::1::22050)", TDeviceFields{"BASS", "abc", "x", 1, 22050}},
    {R"(BASS::"3"::"Line "A" :: B"::2::96000)", TDeviceFields{"BASS", "3", "Line \"A\" :: B", 2, 96000}},
    // A name holding `"::"` is split by the greedy groups, the first group
    // first: the interface name reaches as far as no white space stops it and
    // the rest still matches; then the device number takes all up to the
    // last `"::"`.
    {R"(BASS::"1"::"Left"::"Right"::0::44100)", TDeviceFields{"BASS::\"1\"", "Left", "Right", 0, 44100}},
    {R"(BASS::"1"::"L"::"M"::"R"::0)", TDeviceFields{"BASS::\"1\"::\"L\"", "M", "R", 0, 44100}},
    {R"(BASS::"1"::"L x"::"M"::"R"::0)", TDeviceFields{"BASS::\"1\"", "L x\"::\"M", "R", 0, 44100}},
    {R"(BASS::"a b"::"Left"::"Right"::0)", TDeviceFields{"BASS", "a b\"::\"Left", "Right", 0, 44100}},
    {"BASS::\"1\"::\"Caf\xc3\xa9 \xf0\x9f\x8e\xb5\"::1::44100",
     TDeviceFields{"BASS", "1", "Caf\xc3\xa9 \xf0\x9f\x8e\xb5", 1, 44100}},
    {R"(Other::Name::"1"::"x"::0)", TDeviceFields{"Other::Name", "1", "x", 0, 44100}},
    {R"(BASS::"1"::"x"::2147483647::2147483647)", TDeviceFields{"BASS", "1", "x", INT32_MAX, INT32_MAX}},
    {"", std::nullopt},
    {R"( BASS::"1"::"x"::0::44100)", std::nullopt},
    {R"(::"1"::"x"::0::44100)", std::nullopt},
    {R"(BA SS::"1"::"x"::0::44100)", std::nullopt},
    {R"(BASS::"1::"x"::0::44100)", std::nullopt},
    {R"(BASS::"1"::x"::0::44100)", std::nullopt},
    {R"(BASS::"1"::"x::0::44100)", std::nullopt},
    {R"(BASS::"1"::"x"::-1::44100)", std::nullopt},
    {R"(BASS::"1"::"x"::0::-44100)", std::nullopt},
    {R"(BASS::"1"::"x"::::44100)", std::nullopt},
    {R"(BASS::"1"::"x")", std::nullopt},
    {R"(BASS::"1"::"x"::0::)", std::nullopt},
    {R"(BASS::"1"::"x"::0::44100 )", std::nullopt},
    {"BASS::\"1\"::\"x\"::0::44100\n", std::nullopt},
    {"BASS::\"1\"::\"x\"::0::44100\r\n", std::nullopt},
    {"BASS::\"1\"::\"x\"::0\n", std::nullopt},
    {"BASS::\"1\"::\"a\nb\"::0::44100", std::nullopt},
    {R"(BASS::"1"::"x"::0::44100::1)", std::nullopt},
    {R"(BASS::"1"::"x"::0x10::44100)", std::nullopt},
    {"BASS::\"1\"::\"x\"::\xd9\xa3::44100", std::nullopt},
};

TEST(OutputDeviceText, ReadsTheFormOrRefusesWholly)
{
    // Values unlike any case's, so a field that a refused read overwrote would show.
    const TDeviceFields before{"Old", "9", "Old Name", 4, 8000};
    for (const TReadCase& c : ReadCases) {
        SCOPED_TRACE(c.text);
        TOutputDevice device = MakeDevice(before);
        if (c.fields) {
            device.SetText(QString::fromUtf8(c.text));
            ExpectFields(device, *c.fields);
        } else {
            // try/catch instead of EXPECT_THROW, so the message can be checked as well.
            try {
                device.SetText(QString::fromUtf8(c.text));
                ADD_FAILURE() << "no error";
            } catch (const EBrondalo& error) {
                EXPECT_EQ(error.Message(), QStringLiteral("Invalid OutputDevice Text format"));
            }
            // A refused text leaves every field as before; nothing is assigned part way.
            ExpectFields(device, before);
        }
    }
}

// These texts have the right form, but a number exceeds INT32_MAX; 2147483648 is one past it. They
// throw a different message naming the number.
TEST(OutputDeviceText, NumberBeyond32BitsChangesNoField)
{
    const TDeviceFields before{"Old", "9", "Old Name", 4, 8000};
    const struct {
        const char* text;
        const char* number;
    } cases[] = {
        {R"(BASS::"1"::"x"::2147483648::44100)", "2147483648"},
        {R"(BASS::"1"::"x"::0::99999999999)", "99999999999"},
        {R"(BASS::"1"::"x"::0::2147483648)", "2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TOutputDevice device = MakeDevice(before);
        try {
            device.SetText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const EBrondalo& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(c.number));
        }
        // Even when only the sample rate overflows, the interface, ID, name and channel also stay
        // unchanged.
        ExpectFields(device, before);
    }
}

// The writer always emits the sample rate, writes quotes inside the name as they stand, and writes
// negative numbers with a minus sign.
TEST(OutputDeviceText, WritesFieldsUnchanged)
{
    const struct {
        TDeviceFields fields;
        const char* text;
    } cases[] = {
        {{"BASS", "1", "Default Device", 0, 44100}, R"(BASS::"1"::"Default Device"::0::44100)"},
        {{"", "", "", 0, 0}, R"(::""::""::0::0)"},
        {{"BASS", "2", "A \"q\" :: b", -1, -48000}, R"(BASS::"2"::"A "q" :: b"::-1::-48000)"},
        {{"BASS", "0", "x", INT32_MIN, INT32_MAX}, R"(BASS::"0"::"x"::-2147483648::2147483647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeDevice(c.fields).GetText(), QString::fromUtf8(c.text));
    }
}

TEST(OutputDeviceText, RoundTripKeepsAllFields)
{
    const TDeviceFields cases[] = {
        {"BASS", "1", "Default Device", 0, 44100},
        {"BASS", "0", "", 5, 0},
        {"BASS", "", "", 0, 44100},
        {"Other", "12", "HDA Intel PCH, ALC892 Analog", 2, 192000},
        {"BASS", "3", "Line \"A\" :: \"B", 1, 48000},
        {"BASS", "4", "Caf\xc3\xa9 \xf0\x9f\x8e\xb5", 1, INT32_MAX},
    };
    for (const TDeviceFields& fields : cases) {
        SCOPED_TRACE(fields.deviceName);
        TOutputDevice read;
        // Each case must come back field for field, including a zero sample rate, an empty ID, and
        // a name holding quotes and "::".
        read.SetText(MakeDevice(fields).GetText());
        ExpectFields(read, fields);
    }
}

TEST(OutputDeviceText, NegativeNumbersWriteWhatTheReaderRefuses)
{
    // GetText writes these as "-1", but the reader's number fields accept no sign, so such devices
    // cannot be read back.
    for (const TDeviceFields& fields : {TDeviceFields{"BASS", "1", "x", -1, 44100}, TDeviceFields{"BASS", "1", "x", 0, -1}}) {
        const QString text = MakeDevice(fields).GetText();
        SCOPED_TRACE(text.toStdString());
        TOutputDevice read;
        EXPECT_THROW(read.SetText(text), EBrondalo);
    }
}

}  // namespace
