#include "platform/core/Errors.h"
#include "platform/mediainfo/MpegInfo.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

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
