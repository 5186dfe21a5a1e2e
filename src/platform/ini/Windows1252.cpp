/*
 * Decodes bytes written by Windows programs as Windows-1252, or as UTF-8 when the bytes are valid
 * UTF-8.
 */
#include "platform/ini/Windows1252.h"

#include <QStringDecoder>

namespace {

// The characters of bytes 0x80 to 0x9F; the others match Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code >= 0x80 && code < 0xA0 ? QChar(HighControls[code - 0x80]) : QChar(code);
    }
    return text;
}

QString DecodeUtf8OrWindows1252(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // Any invalid sequence sends the whole input to Windows-1252, which removes nothing from its
    // start.
    if (decoder.hasError()) return DecodeWindows1252(bytes);
    // A single leading U+FEFF left by a UTF-8 mark is dropped.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}
