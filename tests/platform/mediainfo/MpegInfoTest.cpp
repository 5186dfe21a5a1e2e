#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"
#include "platform/mediainfo/MpegInfo.h"
#include "support/AudioFiles.h"
#include "support/ExternalTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

#include <sys/mman.h>

namespace {

struct TDemuxed {
    std::int64_t Packets = 0;
    double Seconds = 0;
};

// What FFmpeg's own demuxer and its duration estimate say of the file.
TDemuxed Demux(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(context, nullptr);
    TDemuxed result;
    AVPacket* packet = av_packet_alloc();
    std::int64_t lastEnd = 0;
    const AVStream* stream = context->streams[0];
    while (av_read_frame(context, packet) >= 0) {
        ++result.Packets;
        lastEnd = packet->pts + packet->duration;
        av_packet_unref(packet);
    }
    result.Seconds = double(lastEnd) * av_q2d(stream->time_base);
    av_packet_free(&packet);
    avformat_close_input(&context);
    return result;
}

QByteArray SyncSafe(int value)
{
    QByteArray bytes;
    for (int shift : {21, 14, 7, 0}) bytes += char((value >> shift) & 0x7F);
    return bytes;
}

QByteArray LittleEndian32(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift : {0, 8, 16, 24}) bytes += char((value >> shift) & 0xFF);
    return bytes;
}

// Bytes in which a frame sync is as likely as in a picture.
QByteArray Noise(qsizetype size)
{
    QByteArray bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

// An ID3v2.4 tag with its footer, as taggers append it at the end of a
// file, holding one picture.
QByteArray AppendedId3v2(qsizetype pictureSize)
{
    const QByteArray picture = QByteArray("\0image/jpeg\0\x03\0", 14) + Noise(pictureSize);
    const QByteArray body = QByteArray("APIC") + SyncSafe(int(picture.size())) + QByteArray(2, '\0') + picture;
    const QByteArray flagsAndSize = QByteArray("\x04\x00\x10", 3) + SyncSafe(int(body.size()));
    return "ID3" + flagsAndSize + body + "3DI" + flagsAndSize;
}

QByteArray Id3v1()
{
    return QByteArray("TAG") + QByteArray("Title").leftJustified(30, '\0') + QByteArray(95, '\0');
}

// An APE tag version 2 with its header, one item.
QByteArray ApeTag()
{
    const QByteArray item = LittleEndian32(4) + LittleEndian32(0) + QByteArray("Title\0Song", 10);
    auto frame = [&](std::uint32_t flags) {
        return QByteArray("APETAGEX") + LittleEndian32(2000) + LittleEndian32(std::uint32_t(item.size() + 32))
               + LittleEndian32(1) + LittleEndian32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000u) + item + frame(0x80000000u);
}

// A Lyrics3 version 2 block of about 4.5 kB before an ID3v1 tag.
QByteArray Lyrics3()
{
    const QByteArray lyrics = QByteArray("[00:01]La la la\r\n").repeated(240);
    const QByteArray field = "LYR" + QByteArray::number(lyrics.size()).rightJustified(5, '0') + lyrics;
    const QByteArray block = "LYRICSBEGIN" + QByteArray("IND0000210") + field;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200" + Id3v1();
}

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
        const TDemuxed demuxed = Demux(path);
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
    EXPECT_EQ(info.Frames, Demux(plain).Packets);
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
        const TDemuxed decoded = Demux(plain);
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
