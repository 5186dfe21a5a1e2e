/*
 * Builds tag bytes by hand: the integer encoders feed the ID3v2 frame and tag builders,
 * Unsynchronise and WithoutLeadingId3v2 rework their output, and the APE, Lyrics3 and ID3v1 blocks
 * are laid out to follow the audio. No function keeps state.
 */
#include "support/TagBytes.h"

// Seven bits per byte, most significant first, so 300 gives 00 00 02 2C.
QByteArray SyncSafe(int value)
{
    QByteArray bytes;
    for (int shift : {21, 14, 7, 0}) bytes += char((value >> shift) & 0x7F);
    return bytes;
}

QByteArray BigEndian32(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift : {24, 16, 8, 0}) bytes += char((value >> shift) & 0xFF);
    return bytes;
}

QByteArray LittleEndian32(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift : {0, 8, 16, 24}) bytes += char((value >> shift) & 0xFF);
    return bytes;
}

QByteArray Noise(qsizetype size, std::uint32_t seed)
{
    QByteArray bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        // A linear congruential step; the top byte is taken because the low bits of such
        // generators repeat quickly.
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

QByteArray Id3v2Frame(int version, const QByteArray& id, const QByteArray& payload)
{
    const auto size = std::uint32_t(payload.size());
    // A 200-byte payload is sized 00 00 00 C8 in 2.3 but 00 00 01 48 in 2.4; 2.2 keeps three size
    // bytes and writes no flags.
    if (version == 2) return id + BigEndian32(size).right(3) + payload;
    return id + (version == 3 ? BigEndian32(size) : SyncSafe(int(size))) + QByteArray(2, '\0') + payload;
}

QByteArray Id3v2TextFrame(int version, const QByteArray& id, const QString& text)
{
    return Id3v2Frame(version, id, QByteArray(1, '\0') + text.toLatin1());
}

QByteArray Id3v2Tag(int version, std::uint8_t flags, const QByteArray& body)
{
    const QByteArray header = QByteArray(1, char(version)) + '\0' + char(flags) + SyncSafe(int(body.size()));
    QByteArray tag = "ID3" + header + body;
    if (flags & 0x10) tag += "3DI" + header;
    return tag;
}

QByteArray Unsynchronise(const QByteArray& body)
{
    QByteArray out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        out += body[i];
        // The byte past the end counts as zero, so a trailing 0xFF also gets a zero.
        const auto next = i + 1 < body.size() ? static_cast<unsigned char>(body[i + 1]) : 0x00;
        if (static_cast<unsigned char>(body[i]) == 0xFF && (next >= 0xE0 || next == 0x00)) out += '\0';
    }
    return out;
}

QByteArray WithoutLeadingId3v2(const QByteArray& file)
{
    if (file.size() < 10 || !file.startsWith("ID3")) return file;
    const auto byte = [&](int i) { return qsizetype(static_cast<unsigned char>(file[i])); };
    const qsizetype footer = (byte(5) & 0x10) ? 10 : 0;
    // Size bytes 00 00 02 2C skip 310 bytes, or 320 when the footer flag is set.
    return file.mid(10 + footer + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)));
}

QByteArray AppendedId3v2(qsizetype pictureSize)
{
    // The length is given because the literal holds zeros.
    const QByteArray picture = QByteArray("\0image/jpeg\0\x03\0", 14) + Noise(pictureSize);
    return Id3v2Tag(4, 0x10, Id3v2Frame(4, "APIC", picture));
}

QByteArray Id3v1(const QByteArray& title)
{
    return QByteArray("TAG") + title.leftJustified(30, '\0', true) + QByteArray(95, '\0');
}

QByteArray ApeTag()
{
    // Each frame is 32 bytes; its size field counts the 18-byte item and the footer, 50.
    const QByteArray item = LittleEndian32(4) + LittleEndian32(0) + QByteArray("Title\0Song", 10);
    auto frame = [&](std::uint32_t flags) {
        return QByteArray("APETAGEX") + LittleEndian32(2000) + LittleEndian32(std::uint32_t(item.size() + 32))
               + LittleEndian32(1) + LittleEndian32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000u) + item + frame(0x80000000u);
}

QByteArray Lyrics3()
{
    const QByteArray lyrics = QByteArray("[00:01]La la la\r\n").repeated(240);
    // 4080 bytes of lyrics make a 4109-byte block, written as "004109".
    const QByteArray field = "LYR" + QByteArray::number(lyrics.size()).rightJustified(5, '0') + lyrics;
    const QByteArray block = "LYRICSBEGIN" + QByteArray("IND0000210") + field;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200" + Id3v1();
}
