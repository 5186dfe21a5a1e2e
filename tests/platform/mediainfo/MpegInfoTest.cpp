#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"
#include "support/AudioFiles.h"
#include "support/ExternalTools.h"
#include "support/ReferenceDecode.h"
#include "support/TagBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <sys/mman.h>

namespace {

TMpegInfo Parse(const QByteArray& bytes)
{
    return ParseMpegInfo(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                         QStringLiteral("test.mp3"));
}

} // namespace

TEST(MpegInfo, GeneratedFilesAgreeWithTheDemuxer)
{
    TTempDir dir;
    struct Case {
        TTestAudioFormat format;
        int rate;
        int channels;
        bool vbr;
        int layer;
    };
    const Case cases[] = {
        {TTestAudioFormat::Mp3, 44100, 2, false, 1},
        {TTestAudioFormat::Mp3Vbr, 44100, 2, true, 1},
        {TTestAudioFormat::Mp3VbrNoHeader, 44100, 2, true, 1},
        {TTestAudioFormat::Mp2, 48000, 2, false, 2},
        {TTestAudioFormat::Mp3, 22050, 1, false, 1},
        // MPEG-1 mono: the info header sits after 17 bytes of side information.
        {TTestAudioFormat::Mp3Vbr, 44100, 1, true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.File(QStringLiteral("f%1.mp3").arg(n++));
        WriteTestAudio(path, {c.format, c.rate, c.channels, std::int64_t(c.rate) * 5 / 2});
        const TMpegInfo info = ReadMpegInfo(path);
        const TDemuxedAudio demuxed = DemuxAudio(path);
        SCOPED_TRACE(n);
        EXPECT_EQ(info.Frames, demuxed.Packets);
        EXPECT_EQ(info.Vbr, c.vbr);
        EXPECT_EQ(info.LayerField, c.layer);
        EXPECT_EQ(info.SampleRate, c.rate);
        EXPECT_EQ(info.ChannelMode == 3, c.channels == 1);
        EXPECT_EQ(info.VersionField, c.rate >= 32000 ? 3 : 2);
        EXPECT_EQ(info.Seconds(), std::int64_t(demuxed.Seconds));
        EXPECT_GT(info.BitRate, 0);
    }
}

TEST(MpegInfo, ConstantRateWithoutHeaderCountsFromTheLength)
{
    // MPEG 2.5 layer III, 8 kHz mono, 8 kbit/s: 576 samples and 72 bytes a
    // frame; junk before the first frame and a lone sync-like byte pair.
    QByteArray frame(72, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xE2);  // version 2.5, layer III, no CRC
    frame[2] = char(0x18);  // bit rate index 1, sample rate index 2
    frame[3] = char(0xC0);  // single channel
    QByteArray file = QByteArray("junk\xFF\xE0", 6);
    for (int i = 0; i < 100; ++i) file += frame;
    file += QByteArray("TAG") + QByteArray(125, ' ');
    const TMpegInfo info = Parse(file);
    EXPECT_EQ(info.VersionField, 0);
    EXPECT_EQ(info.SampleRate, 8000);
    EXPECT_EQ(info.SamplesPerFrame, 576);
    EXPECT_EQ(info.BitRate, 8);
    EXPECT_FALSE(info.Vbr);
    EXPECT_EQ(info.Frames, 100);
    EXPECT_EQ(info.Seconds(), 100 * 576 / 8000);
}

TEST(MpegInfo, NoFrameRaises)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("a.mp3"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 4410});
    EXPECT_THROW(ReadMpegInfo(wav), EBrondalo);
    EXPECT_THROW(Parse(QByteArray()), EBrondalo);
    EXPECT_THROW(Parse(QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(100, 'x')), EBrondalo);
}

TEST(MpegInfo, ALargeTagAndALongWalkReadLikeTheWholeFile)
{
    // A tag larger than the first piece read (cover art does that) before
    // a file whose every frame header is walked, well past one piece.
    TTempDir dir;
    const QString plain = dir.File(QStringLiteral("plain.mp3"));
    WriteTestAudio(plain, {TTestAudioFormat::Mp3VbrNoHeader, 44100, 2, 44100 * 12});
    constexpr int TagBody = 100 * 1024;
    QByteArray tag("ID3\x04\x00\x00", 6);
    for (int shift : {21, 14, 7, 0}) tag += char((TagBody >> shift) & 0x7F);
    tag += QByteArray(TagBody, '\0');
    const QByteArray file = tag + ReadFileBytes(plain);
    const QString tagged = dir.File(QStringLiteral("tagged.mp3"));
    WriteFileBytes(tagged, file);

    const TMpegInfo info = ReadMpegInfo(tagged);
    const TMpegInfo whole = Parse(file);
    EXPECT_EQ(info.Frames, DemuxAudio(plain).Packets);
    EXPECT_EQ(info.Frames, whole.Frames);
    EXPECT_EQ(info.BitRate, whole.BitRate);
    EXPECT_TRUE(info.Vbr);
}

TEST(MpegInfo, OnlyTheMpegStreamCounts)
{
    // Files as lame makes them, followed by what taggers and broken copies
    // leave behind: none of it is audio.
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("in.wav"));
    RunTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                                    wav, QStringLiteral("synth"), QStringLiteral("7.5"), QStringLiteral("sine"),
                                    QStringLiteral("440"), QStringLiteral("sine"), QStringLiteral("660")});
    const struct {
        const char* Name;
        QStringList Options;
        bool Vbr;
    } encodings[] = {
        {"constant rate without an info frame", {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("-t")}, false},
        {"constant rate with an info frame", {QStringLiteral("-b"), QStringLiteral("128")}, false},
        {"variable rate with a Xing frame", {QStringLiteral("-V"), QStringLiteral("5")}, true},
        {"variable rate without", {QStringLiteral("-V"), QStringLiteral("5"), QStringLiteral("-t")}, true},
        {"variable rate mono with a Xing frame", {QStringLiteral("-V"), QStringLiteral("5"), QStringLiteral("-m"),
                                                   QStringLiteral("m")}, true},
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } trailers[] = {
        {"nothing", {}},
        {"an ID3v2.4 tag with its footer and a 300 kB picture", AppendedId3v2(300 * 1024)},
        {"300 kB of zeros", QByteArray(300 * 1024, '\0')},
        {"an APE tag and an ID3v1 tag", ApeTag() + Id3v1()},
        {"a Lyrics3 block and an ID3v1 tag", Lyrics3()},
        {"an ID3v1 tag", Id3v1()},
    };
    int n = 0;
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.Name);
        const QString plain = dir.File(QStringLiteral("plain%1.mp3").arg(n++));
        RunTool(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + encoding.Options + QStringList{wav, plain});
        const TDemuxedAudio decoded = DemuxAudio(plain);
        ASSERT_GT(decoded.Packets, 280);
        for (const auto& trailer : trailers) {
            SCOPED_TRACE(trailer.Name);
            const QString file = dir.File(QStringLiteral("trailed.mp3"));
            WriteFileBytes(file, ReadFileBytes(plain) + trailer.Bytes);
            const TMpegInfo info = ReadMpegInfo(file);
            EXPECT_EQ(info.Frames, decoded.Packets);
            EXPECT_EQ(info.Seconds(), 7);
            EXPECT_EQ(info.Vbr, encoding.Vbr);
            if (!encoding.Vbr) {
                EXPECT_EQ(info.BitRate, 128);
            }
        }
    }
}

TEST(MpegInfo, TheFirstFrameIsLookedForWithinABoundedStretch)
{
    // Real files have their first frame right after their tags; a file of
    // junk is refused having read no more than the stretch, however large.
    TTempDir dir;
    const QString audio = dir.File(QStringLiteral("audio.mp3"));
    WriteTestAudio(audio, {TTestAudioFormat::Mp3, 44100, 2, 44100});
    const QByteArray frames = ReadFileBytes(audio);
    const std::int64_t expected = ReadMpegInfo(audio).Frames;
    EXPECT_EQ(Parse(QByteArray(100 * 1024, 'x') + frames).Frames, expected);
    // The stretch starts after the tags, whatever their size.
    const QByteArray tag = QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(400 * 1024) + QByteArray(400 * 1024, '\0');
    EXPECT_EQ(Parse(tag + QByteArray(100 * 1024, 'x') + frames).Frames, expected);
    EXPECT_THROW(Parse(QByteArray(300 * 1024, 'x') + frames), EBrondalo);
}

TEST(MpegInfo, AFileWithoutAFrameIsRefusedWithoutReadingItThrough)
{
    // 2 GB whose head and tail hold zeros and whose middle cannot be read
    // at all: touching it ends the test.
    constexpr std::int64_t Size = 2LL << 30;
    constexpr std::int64_t Readable = 1 << 20;
    void* memory = mmap(nullptr, Size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(memory);
    ASSERT_EQ(mprotect(data, Readable, PROT_READ), 0);
    ASSERT_EQ(mprotect(data + Size - Readable, Readable, PROT_READ), 0);
    TFileBytes bytes(data, Size, QStringLiteral("large.mp3"));
    EXPECT_FALSE(FirstMpegFrame(bytes).has_value());
    EXPECT_THROW(ReadMpegInfo(bytes), EBrondalo);
    munmap(memory, Size);
}

namespace {

// MPEG 2.5 layer III, 8 kHz mono, silence after the header: 72 bytes a
// frame at bit rate index 1 (8 kbit/s), 216 at index 3 (24 kbit/s).
QByteArray SilentFrame(int rateIndex)
{
    QByteArray frame(72 * (rateIndex == 3 ? 3 : 1), '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xE2);
    frame[2] = char(rateIndex << 4 | 2 << 2);
    frame[3] = char(0xC0);
    return frame;
}

// The file with the frame and byte counts of its Xing or Info header
// replaced.
QByteArray WithInfoCounts(QByteArray file, std::uint32_t frames, std::uint32_t bytes)
{
    qsizetype at = file.indexOf("Xing");
    if (at < 0) at = file.indexOf("Info");
    file.replace(at + 8, 4, BigEndian32(frames));
    file.replace(at + 12, 4, BigEndian32(bytes));
    return file;
}

} // namespace

TEST(MpegInfo, AfterDamageAHeaderCountsOnlyWhereTheNextFrameBearsItOut)
{
    // Frame 10's header zeroed, and 10 bytes before frame 11 a header of
    // the stream whose frame would run over frames 11 and 12 into 13: a
    // decoder that takes every header at its word plays it instead of
    // them.
    QByteArray file = SilentFrame(1).repeated(100);
    file.replace(10 * 72, 4, QByteArray(4, '\0'));
    file.replace(11 * 72 - 10, 4, SilentFrame(3).left(4));
    EXPECT_EQ(Parse(file).Frames, 99);
    // Damaged frames at the very end leave the frames before them.
    QByteArray tail = SilentFrame(1).repeated(20);
    tail.replace(19 * 72 + 1, 1, QByteArray(1, '\0'));
    EXPECT_EQ(Parse(tail + Noise(50)).Frames, 19);
}

TEST(MpegInfo, AnInfoHeaderCountsOnlyWhatTheFileBearsOut)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("in.wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 44100 * 3});
    const QString encoded = dir.File(QStringLiteral("v4.mp3"));
    RunTool(QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("4"), wav, encoded});
    const QByteArray file = ReadFileBytes(encoded);
    const auto size = std::uint32_t(file.size());
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"as the encoder wrote it", file},
        {"counting no frame, as an encoder that cannot seek back leaves it", WithInfoCounts(file, 0, size)},
        {"counting more frames than the bytes after it hold", WithInfoCounts(file, 1'000'000, size)},
        {"counting more bytes than the file holds", WithInfoCounts(file, 115, size * 2)},
        {"counting fewer bytes than its frames take", WithInfoCounts(file, 115, 1000)},
        {"cut in the middle", file.left(file.size() / 2)},
        {"joined with itself", file + file},
        {"joined with itself and an ID3v2 tag between",
         file + Id3v2Tag(4, 0, Id3v2TextFrame(4, "TIT2", QStringLiteral("Two"))) + file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.File(QStringLiteral("case.mp3"));
        WriteFileBytes(path, c.Bytes);
        EXPECT_EQ(ReadMpegInfo(path).Frames, DemuxAudio(path).Packets);
    }
}

TEST(MpegInfo, AnInfoHeaderThatHoldsIsTakenWithoutReadingTheFileThrough)
{
    // 2 GB whose middle cannot be read at all: an info header in its first
    // frame counting the whole of it, which the file bears out without
    // being read.
    TTempDir dir;
    const QString encoded = dir.File(QStringLiteral("cbr.mp3"));
    WriteTestAudio(encoded, {TTestAudioFormat::Mp3, 44100, 2, 44100 * 10});
    QByteArray head = WithoutLeadingId3v2(ReadFileBytes(encoded));
    constexpr std::int64_t Size = 2LL << 30;
    constexpr std::int64_t Readable = 1 << 20;
    const auto frames = std::uint32_t((Size - 418) / 418);
    head = WithInfoCounts(head, frames, std::uint32_t(Size));
    void* memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(memory);
    std::memcpy(data, head.constData(), size_t(head.size()));
    ASSERT_EQ(mprotect(data + Readable, Size - 2 * Readable, PROT_NONE), 0);
    TFileBytes bytes(data, Size, QStringLiteral("large.mp3"));
    EXPECT_EQ(ReadMpegInfo(bytes).Frames, frames);
    munmap(memory, Size);
}

// A tag at the end whose size reaches back past the start of the audio is
// no tag: the frames count the same however large the tags at the start
// are, so a tag writer that changes those changes nothing of the audio.
TEST(MpegInfo, ATrailingTagReachingIntoTheLeadingTagsIsNoTag)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("in.wav"));
    const QString mp3 = dir.File(QStringLiteral("in.mp3"));
    RunTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), wav, QStringLiteral("synth"),
                                    QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")});
    RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-t"), wav, mp3});
    const QByteArray audio = ReadFileBytes(mp3);
    // A footer whose tag would take the audio and more.
    const QByteArray footer = "3DI" + QByteArray("\x04\x00\x10", 3) + SyncSafe(int(audio.size()));
    const std::int64_t frames = Parse(audio).Frames;
    ASSERT_GT(frames, 10);
    for (const int tagSize : {0, 100, int(audio.size()), 5 * int(audio.size())}) {
        SCOPED_TRACE(tagSize);
        const QByteArray tag = tagSize ? "ID3" + QByteArray("\x04\x00\x00", 3) + SyncSafe(tagSize) + QByteArray(tagSize, '\0')
                                       : QByteArray();
        EXPECT_EQ(Parse(tag + audio + footer).Frames, frames);
    }
}
