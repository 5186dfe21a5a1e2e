/*
 * Tests the byte-level round trip that INI files go through: DecodeText picks an encoding from the
 * raw bytes and returns the text with it, and EncodeText must turn that text back into exactly the
 * same bytes. CanEncode reports whether a given encoding can hold every character of a string,
 * which decides whether edited text can stay in the file's encoding.
 */
#include "platform/ini/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

// Every byte sequence decodes in some encoding and encodes back to itself,
// so a file nobody edited is written back byte for byte.
TEST(TextEncoding, EveryFileDecodesAndEncodesBackToItsBytes)
{
    // All 256 byte values in order; the case table expects this sequence to be refused as UTF-8,
    // so it must fall back to Windows-1252 and still come back unchanged.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b) everyByte.append(char(b));
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTextEncoding Encoding;
    } cases[] = {
        {"empty", "", TTextEncoding::Utf8},
        {"ASCII", "[A]\r\nk=v\r\n", TTextEncoding::Utf8},
        {"UTF-8", "k=\xC3\xBC\xE2\x82\xAC", TTextEncoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBFk=\xC3\xBC", TTextEncoding::Utf8WithMark},
        {"UTF-8 cut short", "k=\xC3", TTextEncoding::Windows1252},
        {"overlong UTF-8", "k=\xC0\xAF", TTextEncoding::Windows1252},
        {"encoded surrogate", "k=\xED\xA0\x80", TTextEncoding::Windows1252},
        {"every byte", everyByte, TTextEncoding::Windows1252},
        {"UTF-16LE", QByteArray("\xFF\xFEk\0=\0\xAC\x20", 8), TTextEncoding::Utf16LE},
        {"UTF-16LE lone surrogate", QByteArray("\xFF\xFE\x00\xD8k\0", 6), TTextEncoding::Utf16LE},
        {"UTF-16LE mark, odd length", QByteArray("\xFF\xFEk", 3), TTextEncoding::Windows1252},
    };
    // Each case checks both the chosen encoding and the re-encoded bytes, so a decode that loses
    // or alters a byte fails even when it picks the expected encoding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDecodedText decoded = DecodeText(c.Bytes);
        EXPECT_EQ(decoded.Encoding, c.Encoding);
        EXPECT_EQ(EncodeText(decoded.Text, decoded.Encoding), c.Bytes);
    }
}

TEST(TextEncoding, Windows1252HoldsItsOwnCharactersOnly)
{
    // Bytes 0x80 to 0x9F decode as Windows-1252 letters and signs, not as control characters: 0x80
    // becomes the euro sign and 0x8A becomes Š.
    EXPECT_EQ(DecodeText("\x80\x8A\x9F\xE9").Text, QString::fromUtf16(u"€ŠŸé"));
    EXPECT_TRUE(CanEncode(QString::fromUtf16(u"€ŠŸé\u0081 plain"), TTextEncoding::Windows1252));
    EXPECT_FALSE(CanEncode(QString::fromUtf16(u"Ж"), TTextEncoding::Windows1252));
    // U+0081 is accepted above but U+0080 is refused, because byte 0x80 already stands for the
    // euro sign.
    EXPECT_FALSE(CanEncode(QString::fromUtf16(u"\u0080"), TTextEncoding::Windows1252));
    EXPECT_TRUE(CanEncode(QString::fromUtf16(u"Ж"), TTextEncoding::Utf16LE));
    // ü is 0xFC and € is 0x80 in Windows-1252, one byte each.
    EXPECT_EQ(EncodeText(QString::fromUtf16(u"ü€"), TTextEncoding::Windows1252), "\xFC\x80");
}

}  // namespace
