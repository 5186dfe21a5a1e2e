/*
 * Turns configuration file bytes into text and back in one of four encodings, chosen when reading
 * by what the bytes allow. DecodeText tries UTF-16LE, then UTF-8, then falls back to Windows-1252,
 * which accepts any bytes. EncodeText writes the chosen encoding again, and CanEncode tells
 * beforehand whether Windows-1252 would have to lose characters.
 */
#include "platform/ini/TextEncoding.h"

#include <array>

namespace {

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LEMark = QByteArrayLiteral("\xFF\xFE");

// Windows-1252 bytes 0x80 to 0x9F; the rest match their Latin-1 code.
constexpr std::array<char16_t, 32> Windows1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// The byte of a character, or -1 where Windows-1252 has none.
int Windows1252Byte(char16_t c)
{
    // Below 0x80, and from 0xA0 to 0xFF, the character's code is its byte; otherwise the table is
    // searched, and an index i found there gives byte 0x80 + i.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (size_t i = 0; i < Windows1252High.size(); ++i)
        if (Windows1252High[i] == c) return int(0x80 + i);
    return -1;
}

QString DecodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? Windows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray EncodeWindows1252(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text) {
        const int b = Windows1252Byte(c.unicode());
        *out++ = char(b < 0 ? '?' : b);
    }
    return bytes;
}

// The UTF-16 units as they stand, unpaired surrogates included.
QString DecodeUtf16LE(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    // Each pair of bytes, low byte first, makes one unit: bytes 0x41 0x00 give 'A'.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        *out++ = QChar(char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

QByteArray EncodeUtf16LE(const QString& text)
{
    QByteArray bytes = Utf16LEMark;
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

TDecodedText DecodeText(const QByteArray& bytes)
{
    // The UTF-16LE mark counts only with an even length; an odd length falls through to the UTF-8
    // check.
    if (bytes.startsWith(Utf16LEMark) && bytes.size() % 2 == 0)
        return {TTextEncoding::Utf16LE, DecodeUtf16LE(QByteArrayView(bytes).sliced(2))};
    const bool marked = bytes.startsWith(Utf8Mark);
    const QByteArrayView body = marked ? QByteArrayView(bytes).sliced(Utf8Mark.size()) : QByteArrayView(bytes);
    // Invalid sequences decode to replacement characters, which do not
    // encode back to the same bytes.
    QString text = QString::fromUtf8(body);
    // Example: "caf" followed by byte 0xE9 ends in an incomplete sequence, which decodes to a
    // replacement character that encodes as three other bytes. The comparison fails, and the whole
    // input, any mark included, is read as Windows-1252, where 0xE9 stays U+00E9.
    if (text.toUtf8() == body)
        return {marked ? TTextEncoding::Utf8WithMark : TTextEncoding::Utf8, std::move(text)};
    return {TTextEncoding::Windows1252, DecodeWindows1252(bytes)};
}

QByteArray EncodeText(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8WithMark: return Utf8Mark + text.toUtf8();
    case TTextEncoding::Utf16LE: return EncodeUtf16LE(text);
    case TTextEncoding::Windows1252: return EncodeWindows1252(text);
    case TTextEncoding::Utf8: break;
    }
    return text.toUtf8();
}

bool CanEncode(const QString& text, TTextEncoding encoding)
{
    // Every encoding but Windows-1252 reports true without looking at the text.
    if (encoding != TTextEncoding::Windows1252) return true;
    for (const QChar c : text)
        if (Windows1252Byte(c.unicode()) < 0) return false;
    return true;
}

QString EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TTextEncoding::Windows1252: return QStringLiteral("Windows-1252");
    case TTextEncoding::Utf8:
    case TTextEncoding::Utf8WithMark: break;
    }
    return QStringLiteral("UTF-8");
}
