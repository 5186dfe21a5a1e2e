/*
 * Builds the tag corpus from real MPEG audio, made once per MPEG version and cut to start at its
 * first frame. Hand-built ID3v2 tags of versions 2.2 to 2.4 go before it, with header and frame
 * variants, and APE, Lyrics3 and ID3v1 tags go after it. The anonymous helpers encode integers and
 * frame sets, the exported builders assemble frames, text, tags and trailing blocks, and
 * TagCorpusFiles combines them into named files. WriteTagCorpus writes each one as name.mp3.
 */
#include "support/TagCorpus.h"

#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <map>

namespace {

// The low count bytes, most significant first: BigEndian(250, 4) gives 00 00 00 FA, and count 3
// serves 2.2 sizes.
QByteArray BigEndian(std::uint32_t value, int count)
{
    QByteArray bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// Four bytes, least significant first, as APE fields are stored.
QByteArray LittleEndian(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// Seven bits per byte, so only the low 28 bits of the value are kept.
QByteArray Synchsafe(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift = 21; shift >= 0; shift -= 7) bytes.append(char((value >> shift) & 0x7F));
    return bytes;
}

// Text plus its terminating zero; Latin1("") is that zero alone, an empty description.
QByteArray Latin1(const char* text)
{
    return QByteArray(text) + '\0';
}

// A picture's bytes: the sync patterns unsynchronisation is about.
const QByteArray PictureBytes = QByteArray::fromHex("89504e470d0a1a0affe0fffb9000ff00ffff0001");

// Version 2.4 frames of every kind a station's files carry.
QByteArray Frames24()
{
    // The same subframe is embedded in both CHAP and CTOC, which carry frames of their own.
    const QByteArray subTitle = Id3v2Frame(4, "TIT2", Id3v2Text(3, {QStringLiteral("Chapter one")}));
    // Encoding numbers follow ID3v2, as Id3v2Text writes them: 0 ISO-8859-1, 1 UTF-16 with
    // byte-order mark, 3 UTF-8.
    return Id3v2Frame(4, "TIT2", Id3v2Text(3, {QStringLiteral("Corpus title \u00E9\U0001F3B5")})) +
           Id3v2Frame(4, "TPE1", Id3v2Text(3, {QStringLiteral("Corpus artist"), QStringLiteral("Guest")})) +
           Id3v2Frame(4, "COMM", QByteArray("\3eng") + Latin1("") + "a comment") +
           Id3v2Frame(4, "TDRC", Id3v2Text(0, {QStringLiteral("1997-02-01T09:30")})) +
           Id3v2Frame(4, "RVA2", Latin1("track") + QByteArray::fromHex("01fe0010ff")) +
           Id3v2Frame(4, "EQU2", QByteArray::fromHex("01") + Latin1("eq") + QByteArray::fromHex("0100fff0")) +
           Id3v2Frame(4, "TXXX", Id3v2Text(3, {QStringLiteral("Other"), QStringLiteral("kept")})) +
           Id3v2Frame(4, "PRIV", Latin1("owner") + QByteArray::fromHex("00ff01")) +
           Id3v2Frame(4, "APIC", QByteArray("\0", 1) + Latin1("image/png") + '\3' + Latin1("") + PictureBytes) +
           Id3v2Frame(4, "CHAP", Latin1("ch1") + BigEndian(0, 4) + BigEndian(250, 4) + BigEndian(~0u, 4) +
                                     BigEndian(~0u, 4) + subTitle) +
           Id3v2Frame(4, "CTOC", Latin1("toc") + QByteArray::fromHex("0301") + Latin1("ch1") + subTitle) +
           Id3v2Frame(4, "SYLT", QByteArray("\0eng\2\1", 6) + Latin1("") + Latin1("la") + BigEndian(1000, 4));
}

// Version 2.3 frames, among them those that version 2.4 dropped.
QByteArray Frames23(const char* title = "Corpus title")
{
    // COMM takes its encoding and language from "\1eng" and drops the encoding byte Id3v2Text
    // adds; what remains is an empty UTF-16 description (its byte-order mark alone), two zeros,
    // then the comment with its own mark.
    return Id3v2Frame(3, "TIT2", Id3v2Text(0, {QString::fromLatin1(title)})) +
           Id3v2Frame(3, "TPE1", Id3v2Text(1, {QStringLiteral("K\u00FCnstler")})) +
           Id3v2Frame(3, "COMM", QByteArray("\1eng") + Id3v2Text(1, {QString(), QStringLiteral("a comment")}).mid(1)) +
           Id3v2Frame(3, "TYER", Id3v2Text(0, {QStringLiteral("1997")})) +
           Id3v2Frame(3, "TDAT", Id3v2Text(0, {QStringLiteral("0102")})) +
           Id3v2Frame(3, "TIME", Id3v2Text(0, {QStringLiteral("0930")})) +
           Id3v2Frame(3, "RVAD", QByteArray::fromHex("03100040004000000000")) +
           Id3v2Frame(3, "EQUA", QByteArray::fromHex("1080400010")) +
           Id3v2Frame(3, "TRDA", Id3v2Text(0, {QStringLiteral("February 1st, 1997")})) +
           Id3v2Frame(3, "TSIZ", Id3v2Text(0, {QStringLiteral("123456")})) +
           Id3v2Frame(3, "TXXX", Id3v2Text(0, {QStringLiteral("Other"), QStringLiteral("kept")})) +
           Id3v2Frame(3, "APIC", QByteArray("\0", 1) + Latin1("image/png") + '\3' + Latin1("") + PictureBytes);
}

// Version 2.2 has three-character identifiers, and PIC names a three-letter image format instead
// of a MIME type.
QByteArray Frames22()
{
    return Id3v2Frame(2, "TT2", Id3v2Text(0, {QStringLiteral("Corpus title")})) +
           Id3v2Frame(2, "TP1", Id3v2Text(1, {QStringLiteral("K\u00FCnstler")})) +
           Id3v2Frame(2, "COM", QByteArray("\0eng", 4) + Latin1("") + "a comment") +
           Id3v2Frame(2, "TYE", Id3v2Text(0, {QStringLiteral("1997")})) +
           Id3v2Frame(2, "TDA", Id3v2Text(0, {QStringLiteral("0102")})) +
           Id3v2Frame(2, "TIM", Id3v2Text(0, {QStringLiteral("0930")})) +
           Id3v2Frame(2, "RVA", QByteArray::fromHex("0310004000400000")) +
           Id3v2Frame(2, "TXX", Id3v2Text(0, {QStringLiteral("Other"), QStringLiteral("kept")})) +
           Id3v2Frame(2, "PIC", QByteArray("\0PNG\3", 5) + Latin1("") + PictureBytes);
}

// Encoding 3 is used for 2.4 only, since UTF-8 text came with that version; 2.2 and 2.3 get
// ISO-8859-1.
QByteArray BrondaloFrame(int version, const char* xml)
{
    return Id3v2Frame(version, version == 2 ? "TXX" : "TXXX",
                      Id3v2Text(version == 4 ? 3 : 0, {QStringLiteral("Brondalo"), QString::fromLatin1(xml)}));
}

// An ID3v2 header that claims 2.1 MB.
QByteArray LargeHeader(int version)
{
    // No body follows the ten bytes; 2100000 is written 01 00 16 20 (2^21 + 22·128 + 32).
    return QByteArray("ID3") + char(version) + QByteArray(2, '\0') + Synchsafe(2100000);
}

} // namespace

// In 2.3 and 2.4 the two flag bytes follow the size. plainSize writes a 2.4 size as a plain 32-bit
// number, the same bytes as sync-safe below 128 but not above: 200 gives 00 00 00 C8 instead of 00
// 00 01 48.
QByteArray Id3v2Frame(int version, const QByteArray& id, const QByteArray& data, std::uint16_t flags, bool plainSize)
{
    if (version == 2) return id + BigEndian(std::uint32_t(data.size()), 3) + data;
    const QByteArray size =
        version == 3 || plainSize ? BigEndian(std::uint32_t(data.size()), 4) : Synchsafe(std::uint32_t(data.size()));
    return id + size + BigEndian(flags, 2) + data;
}

// With encoding 1 each string gets its own FF FE mark and UTF-16LE units, separated by two zeros;
// otherwise one zero separates them. The last string has no terminator: {"Other", "kept"} in
// encoding 0 gives 00 "Other" 00 "kept".
QByteArray Id3v2Text(int encoding, const QStringList& strings)
{
    QByteArray data(1, char(encoding));
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (encoding == 1) {
            if (i > 0) data.append(2, '\0');
            data.append("\xFF\xFE", 2);
            for (const QChar c : strings[i]) data.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        } else {
            if (i > 0) data.append('\0');
            data.append(encoding == 3 ? strings[i].toUtf8() : strings[i].toLatin1());
        }
    }
    return data;
}

QByteArray Id3v2Tag(int version, std::uint8_t flags, const QByteArray& body, int padding)
{
    // The size counts body and padding, never the header; no footer is written, so the footer file
    // appends its own.
    return QByteArray("ID3") + char(version) + '\0' + char(flags) + Synchsafe(std::uint32_t(body.size() + padding)) +
           body + QByteArray(padding, '\0');
}

QByteArray Id3v2Unsynchronised(const QByteArray& bytes)
{
    QByteArray result;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        result.append(bytes[i]);
        // A 0xFF at the very end also takes a zero, so the result never ends in 0xFF.
        if (std::uint8_t(bytes[i]) == 0xFF &&
            (i + 1 == bytes.size() || std::uint8_t(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == 0))
            result.append('\0');
    }
    return result;
}

QByteArray Id3v1Tag(const QByteArray& title, const QByteArray& artist)
{
    // Fields are cut or zero-filled to width: 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes,
    // the zero before the track byte marking ID3v1.1.
    const auto field = [](const QByteArray& text, int size) { return text.left(size).leftJustified(size, '\0'); };
    return "TAG" + field(title, 30) + field(artist, 30) + field("Album", 30) + "1997" + field("v1 comment", 28) +
           '\0' + '\7' + '\x0C';
}

QByteArray ApeTag(const std::vector<std::pair<QByteArray, QByteArray>>& items)
{
    QByteArray body;
    // Each item: value length and flags as little-endian words, then key, zero and value.
    for (const auto& [key, value] : items) body += LittleEndian(std::uint32_t(value.size())) + LittleEndian(0) + key + '\0' + value;
    // Header and footer are 32 bytes each; the size field counts items and footer but not the
    // header.
    const auto frame = [&](std::uint32_t flags) {
        return "APETAGEX" + LittleEndian(2000) + LittleEndian(std::uint32_t(body.size() + 32)) +
               LittleEndian(std::uint32_t(items.size())) + LittleEndian(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000u) + body + frame(0x80000000u);
}

QByteArray Lyrics3Tag(const QByteArray& lyrics)
{
    const QByteArray fields = "LYRICSBEGIN" + QByteArray("IND00002") + "10" + "LYR" +
                              QByteArray::number(lyrics.size()).rightJustified(5, '0') + lyrics;
    // The six-digit size counts from LYRICSBEGIN to the fields' end: "la la la" gives 11 + 10 + 3
    // + 5 + 8 = 37, written 000037.
    return fields + QByteArray::number(fields.size()).rightJustified(6, '0') + "LYRICS200";
}

QByteArray TagCorpusAudio(bool mpeg2)
{
    // One audio slice per MPEG flag, made on the first call; a slice that came out empty is made
    // again on the next call.
    static std::map<bool, QByteArray> made;
    QByteArray& audio = made[mpeg2];
    if (audio.isEmpty()) {
        const TTempDir dir;
        const QString path = dir.File(QStringLiteral("audio.mp3"));
        // 22050 Hz mono for MPEG-2, 44100 Hz stereo otherwise.
        WriteTestAudio(path, {TTestAudioFormat::Mp3, mpeg2 ? 22050 : 44100, mpeg2 ? 1 : 2, mpeg2 ? 11025 : 22050});
        TFileBytes bytes(path);
        const std::optional<std::int64_t> first = FirstMpegFrame(bytes);
        const QByteArray whole = ReadFileBytes(path);
        // Whatever precedes the first frame is dropped; when no frame is found the whole file is
        // kept.
        audio = whole.mid(first.value_or(0));
    }
    return audio;
}

std::vector<TTagCorpusFile> TagCorpusFiles()
{
    const QByteArray audio = TagCorpusAudio();
    const QByteArray v1 = Id3v1Tag("v1 title", "v1 artist");
    const QByteArray frames23 = Frames23();
    const QByteArray frames24 = Frames24();
    // qCompress puts a four-byte length before the zlib stream; mid(4) drops it, and the frame
    // below writes its own four-byte decompressed size before the data, as the 2.3 compression
    // flag 0x0080 requires.
    const QByteArray compressed = qCompress(Id3v2Text(0, {QStringLiteral("Compressed title")})).mid(4);
    // With the 2.4 data-length flag 0x0001 the data begins with its sync-safe length.
    const QByteArray withDataLength = Synchsafe(std::uint32_t(Id3v2Text(0, {QStringLiteral("Measured album")}).size())) +
                                      Id3v2Text(0, {QStringLiteral("Measured album")});
    // Each version 2.4 frame unsynchronised on its own, with its length
    // before unsynchronisation.
    QByteArray unsynchronised24;
    for (const auto& [id, data] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"TIT2", Id3v2Text(3, {QStringLiteral("Unsynchronised title")})},
             {"APIC", QByteArray("\0", 1) + Latin1("image/png") + '\3' + Latin1("") + PictureBytes},
             {"PRIV", Latin1("owner") + QByteArray::fromHex("ffe0ff00ff")}}) {
        // Flags 0x0003 set the 2.4 frame's unsynchronisation and data-length bits; the length
        // written is that before unsynchronisation, and the PRIV bytes hold FF E0 and FF 00 so
        // zeros do get inserted.
        unsynchronised24 += Id3v2Frame(4, id, Synchsafe(std::uint32_t(data.size())) + Id3v2Unsynchronised(data), 0x0003);
    }
    // 300 characters push the COMM frame past 127 bytes, where plain and sync-safe sizes differ;
    // shorter frames would read the same either way.
    const QByteArray longComment = Id3v2Text(0, {QString(300, QLatin1Char('c'))});

    // Names become file names; the refused entries carry true as their third field.
    return {
        {QStringLiteral("v22"), Id3v2Tag(2, 0, Frames22(), 256) + audio},
        {QStringLiteral("v22-unsynchronised"), Id3v2Tag(2, 0x80, Id3v2Unsynchronised(Frames22()), 64) + audio},
        {QStringLiteral("v23"), Id3v2Tag(3, 0, frames23, 512) + audio},
        {QStringLiteral("v23-extended-6"),
         Id3v2Tag(3, 0x40, BigEndian(6, 4) + BigEndian(0, 2) + BigEndian(128, 4) + frames23, 128) + audio},
        {QStringLiteral("v23-extended-10-crc"),
         Id3v2Tag(3, 0x40, BigEndian(10, 4) + BigEndian(0x8000, 2) + BigEndian(0, 4) + BigEndian(0x1234ABCD, 4) + frames23, 0) +
             audio},
        {QStringLiteral("v23-unsynchronised"), Id3v2Tag(3, 0x80, Id3v2Unsynchronised(frames23), 32) + audio},
        {QStringLiteral("v23-no-padding"), Id3v2Tag(3, 0, frames23, 0) + audio + v1},
        {QStringLiteral("v23-version-2-names"),
         Id3v2Tag(3, 0,
                  Id3v2Frame(3, QByteArray("TT2\0", 4), Id3v2Text(0, {QStringLiteral("Old names")})) +
                      Id3v2Frame(3, QByteArray("TP1\0", 4), Id3v2Text(0, {QStringLiteral("Old artist")})),
                  100) +
             audio},
        {QStringLiteral("v23-compressed-frame"),
         Id3v2Tag(3, 0,
                  Id3v2Frame(3, "TIT2", BigEndian(std::uint32_t(Id3v2Text(0, {QStringLiteral("Compressed title")}).size()), 4) + compressed,
                             0x0080) +
                      Id3v2Frame(3, "TPE1", Id3v2Text(0, {QStringLiteral("Plain artist")})),
                  64) +
             audio},
        {QStringLiteral("v24"), Id3v2Tag(4, 0, frames24, 300) + audio},
        {QStringLiteral("v24-footer"),
         [&] {
             QByteArray tag = Id3v2Tag(4, 0x10, frames24, 0);
             // Id3v2Tag writes no footer, so "3DI" plus the seven bytes after "ID3" (version,
             // revision, flags, size) is appended by hand.
             return tag + "3DI" + tag.mid(3, 7) + audio;
         }()},
        {QStringLiteral("v24-extended-crc"),
         Id3v2Tag(4, 0x40, Synchsafe(12) + QByteArray::fromHex("0120") + '\5' + Synchsafe(0x0ABCDEF) + '\1' + frames24, 50) +
             audio},
        {QStringLiteral("v24-unsynchronised"), Id3v2Tag(4, 0x80, unsynchronised24, 40) + audio},
        {QStringLiteral("v24-plain-frame-sizes"),
         Id3v2Tag(4, 0,
                  Id3v2Frame(4, "TIT2", Id3v2Text(0, {QStringLiteral("Plain sizes")}), 0, true) +
                      Id3v2Frame(4, "COMM", QByteArray("\0eng", 4) + Latin1("") + longComment.mid(1), 0, true) +
                      Id3v2Frame(4, "TPE1", Id3v2Text(0, {QStringLiteral("An old player")}), 0, true),
                  20) +
             audio},
        {QStringLiteral("v24-data-length-frame"),
         Id3v2Tag(4, 0, Id3v2Frame(4, "TALB", withDataLength, 0x0001) + frames24, 10) + audio},
        {QStringLiteral("v24-xml-frames-twice"),
         Id3v2Tag(4, 0,
                  BrondaloFrame(4, "<MP3File><Title>one</Title></MP3File>") + frames24 +
                      BrondaloFrame(4, "<MP3File><Title>two</Title></MP3File>"),
                  0) +
             audio},
        {QStringLiteral("v23-xml-frame"), Id3v2Tag(3, 0, frames23 + BrondaloFrame(3, "<MP3File><Title>x</Title></MP3File>"), 16) + audio},
        {QStringLiteral("v22-xml-frame"), Id3v2Tag(2, 0, BrondaloFrame(2, "<MP3File><Title>x</Title></MP3File>") + Frames22(), 8) + audio},
        {QStringLiteral("v24-ape-id3v1"),
         Id3v2Tag(4, 0, frames24, 100) + audio + ApeTag({{"Title", "APE title"}, {"Artist", "APE artist"}}) + v1},
        {QStringLiteral("v23-lyrics3-id3v1"), Id3v2Tag(3, 0, frames23, 100) + audio + Lyrics3Tag("la la la") + v1},
        {QStringLiteral("id3v1-only"), audio + v1},
        {QStringLiteral("untagged"), audio},
        {QStringLiteral("ape-only"), audio + ApeTag({{"Title", "APE title"}})},
        {QStringLiteral("refused-claims-more-than-the-file"), LargeHeader(3) + frames23 + audio, true},
        {QStringLiteral("refused-version-2.5"), QByteArray("ID3\5\0\0\0\0\0\x10", 10) + QByteArray(16, '\0') + audio, true},
        {QStringLiteral("refused-tag-after-audio"),
         TagCorpusAudio(true).left(112) + LargeHeader(4) + TagCorpusAudio(true).mid(112), true},
        {QStringLiteral("refused-v22-compressed"), Id3v2Tag(2, 0x40, Frames22(), 10) + audio, true},
        {QStringLiteral("refused-tag-into-audio"),
         [&] {
             // The size claims the tag's padding and the audio's first
             // bytes as well.
             QByteArray tag = Id3v2Tag(3, 0, frames23, 20);
             // tag.size() - 10 is body and padding; adding 600 makes the claim reach 600 bytes
             // into the audio.
             tag.replace(6, 4, Synchsafe(std::uint32_t(tag.size() - 10 + 600)));
             return tag + audio;
         }(),
         true},
        {QStringLiteral("refused-frame-past-the-end"),
         Id3v2Tag(3, 0, frames23 + Id3v2Frame(3, "TALB", QByteArray(10, 'a')).left(15), 0) + audio, true},
    };
}

QStringList WriteTagCorpus(const QString& folder)
{
    QStringList paths;
    for (const TTagCorpusFile& file : TagCorpusFiles()) {
        // Files are named after the corpus entries and listed in TagCorpusFiles' order.
        const QString path = QDir(folder).filePath(file.Name + QStringLiteral(".mp3"));
        WriteFileBytes(path, file.Bytes);
        paths << path;
    }
    return paths;
}
