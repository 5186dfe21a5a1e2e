/*
 * Tests TDecoder, which opens a file or an HTTP(S) URL and hands out interleaved float frames at a
 * chosen output rate, with Length, Position, Seek, error codes and Abort. It also tests
 * TMediaInput and TPacketIndex, checked packet by packet against libavcodec itself. Test files are
 * written into a temporary directory by the test-audio support and read back through DecodeRest in
 * pieces of odd sizes. Whole decodes, seeks and differently measured decoders are then compared
 * bit for bit. URL tests serve the same kind of data from a local THttpTestServer, varying
 * framing, status and timing to reach each error code.
 */
#include "platform/decoding/Decoder.h"
#include "platform/decoding/MediaInput.h"
#include "platform/decoding/PacketIndex.h"
#include "support/AudioFiles.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSslSocket>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// This is the output rate for every case except Mp3To48k, and the source rate of most written
// files.
constexpr int OutputRate = 44100;

// Every frame the decoder gives from where it stands, read in pieces of an
// odd size so that no piece lines up with a packet.
std::vector<float> DecodeRest(TDecoder& decoder, int piece = 1001)
{
    std::vector<float> samples;
    std::vector<float> buffer(std::size_t(piece) * TDecoder::Channels);
    for (;;) {
        // Read counts frames, not floats. A negative result is recorded as a failure together with
        // the decoder's error code, and it ends the loop just as 0 does at the end.
        const int read = decoder.Read(buffer.data(), piece);
        EXPECT_GE(read, 0) << "error " << decoder.Error();
        if (read <= 0) break;
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(read) * TDecoder::Channels);
    }
    return samples;
}

std::int64_t Frames(const std::vector<float>& samples)
{
    // Samples are interleaved with TDecoder::Channels floats per frame, so the frame count is the
    // sample count divided by that.
    return std::int64_t(samples.size()) / TDecoder::Channels;
}

// SourceRate and Channels describe the file that is written; OutputRate is the rate the decoder
// resamples to.
struct TFormatCase {
    const char* Name;
    TTestAudioFormat Format;
    int SourceRate;
    int Channels;
    int OutputRate;
};

// This lets gtest print a case by its name when a parameterised test fails.
std::ostream& operator<<(std::ostream& out, const TFormatCase& c)
{
    return out << c.Name;
}

class DecoderFormat : public ::testing::TestWithParam<TFormatCase> {
protected:
    // 33333 is not a multiple of the 1,152-frame MPEG frame, so the file ends in a partial frame.
    static constexpr std::int64_t SourceFrames = 33333;

    void SetUp() override
    {
        // Each case writes a fresh file into its own temporary directory, so cases never share
        // data.
        const TFormatCase& c = GetParam();
        FPath = FDir.File(QStringLiteral("sound") + TestAudioExtension(c.Format));
        WriteTestAudio(FPath, {c.Format, c.SourceRate, c.Channels, SourceFrames});
    }

    TTempDir FDir;
    QString FPath;
};

TEST_P(DecoderFormat, DecodingTheWholeFileGivesExactlyItsLength)
{
    const TFormatCase& c = GetParam();
    TDecoder decoder(c.OutputRate);
    ASSERT_EQ(decoder.OpenFile(FPath), DecodeOk);
    EXPECT_FALSE(decoder.IsLive());
    EXPECT_EQ(decoder.SourceRate(), c.SourceRate);
    EXPECT_EQ(decoder.SourceChannels(), c.Channels);

    // For Mp3To48k, 33333 * 48000 / 44100 gives 36280 in integer division, and Length may differ
    // from that by up to 4096 either way.
    const std::int64_t nominal = SourceFrames * c.OutputRate / c.SourceRate;
    // Lossy encoders add their delay and pad to whole frames (up to a few
    // thousand samples), unless the file tells the decoder to trim them.
    EXPECT_GE(decoder.Length(), nominal - 4096);
    EXPECT_LE(decoder.Length(), nominal + 4096);

    const std::vector<float> all = DecodeRest(decoder);
    // The frames decoded to the end must equal Length exactly. Position must stop at Length, and a
    // further Read gives 0 rather than an error.
    EXPECT_EQ(Frames(all), decoder.Length());
    EXPECT_EQ(decoder.Position(), decoder.Length());
    float out[2];
    EXPECT_EQ(decoder.Read(out, 1), 0);

    // And once more after going back to the start: the same samples.
    ASSERT_EQ(decoder.Seek(0), DecodeOk);
    // These reads use pieces of 4096 instead of 1001, so equal results also show the samples do
    // not depend on how the reads are cut.
    EXPECT_EQ(DecodeRest(decoder, 4096), all);
}

TEST_P(DecoderFormat, SeekingGivesTheSamplesOfAnUnbrokenDecode)
{
    const TFormatCase& c = GetParam();
    TDecoder decoder(c.OutputRate);
    ASSERT_EQ(decoder.OpenFile(FPath), DecodeOk);
    const std::vector<float> all = DecodeRest(decoder);
    const std::int64_t length = decoder.Length();
    ASSERT_EQ(Frames(all), length);

    // The targets are out of order so that seeks also go backwards. 1151 to 1153 straddle the
    // 1,152-frame MPEG boundary, 0 comes after other seeks, and length - 1 leaves one frame.
    const std::int64_t targets[] = {length / 2, 1, 1151, 1152, 1153, 4095, 12345, length - 2000, 0, length - 1};
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_EQ(decoder.Seek(target), DecodeOk);
        EXPECT_EQ(decoder.Position(), target);
        std::vector<float> piece(2000 * TDecoder::Channels);
        const int read = decoder.Read(piece.data(), 2000);
        // Near the end fewer than 2000 frames remain; at length - 1 only one frame does.
        const int expected = int(std::min<std::int64_t>(2000, length - target));
        ASSERT_EQ(read, expected);
        // memcmp requires the same bits as the unbroken decode, not just close values.
        EXPECT_EQ(0, std::memcmp(piece.data(), all.data() + target * TDecoder::Channels,
                                 std::size_t(read) * TDecoder::Channels * sizeof(float)));
        EXPECT_EQ(decoder.Position(), target + read);
    }
    // The end itself is a position: nothing more to read there.
    ASSERT_EQ(decoder.Seek(length), DecodeOk);
    float out[2];
    EXPECT_EQ(decoder.Read(out, 1), 0);
}

// Ogg states its length by the granule positions, PCM by its size, MP3 by
// its info header and encoder tag; MP3 without them, MPEG layer II and WMA
// only estimate it until the file was read through.
bool ContainerLengthIsExact(TTestAudioFormat format)
{
    return format == TTestAudioFormat::OggVorbis || format == TTestAudioFormat::Wav
           || format == TTestAudioFormat::Aiff || format == TTestAudioFormat::Mp3
           || format == TTestAudioFormat::Mp3Vbr;
}

TEST_P(DecoderFormat, AFileMeasuredWhileItPlaysGivesTheSamplesLengthAndSeeksOfOneMeasuredAtOpen)
{
    const TFormatCase& c = GetParam();
    TDecoder atOpen(c.OutputRate);
    ASSERT_EQ(atOpen.OpenFile(FPath), DecodeOk);
    EXPECT_TRUE(atOpen.LengthKnown());
    const std::vector<float> all = DecodeRest(atOpen);
    const std::int64_t length = atOpen.Length();

    // Played from the start, measured only as far as the audio played.
    TDecoder playing(c.OutputRate, 0);
    ASSERT_EQ(playing.OpenFile(FPath), DecodeOk);
    EXPECT_FALSE(playing.LengthKnown());
    // Containers that state their length must give it exactly at open. The others may be off by up
    // to 4096 frames until they are played through.
    if (ContainerLengthIsExact(c.Format))
        EXPECT_EQ(playing.Length(), length);
    else
        EXPECT_NEAR(double(playing.Length()), double(length), 4096.0);
    // Reading to the end gives the same samples and settles the length to the exact value.
    EXPECT_EQ(DecodeRest(playing), all);
    EXPECT_TRUE(playing.LengthKnown());
    EXPECT_EQ(playing.Length(), length);

    // Sought before anything played: measured up to the frame sought.
    for (const std::int64_t target : {std::int64_t(1153), length / 2, length - 1}) {
        SCOPED_TRACE(target);
        TDecoder seeking(c.OutputRate, 0);
        ASSERT_EQ(seeking.OpenFile(FPath), DecodeOk);
        // Seek on a decoder that has not measured the file must still land on the exact frame: the
        // rest equals the tail of the full decode from the target on.
        ASSERT_EQ(seeking.Seek(target), DecodeOk);
        const std::vector<float> rest = DecodeRest(seeking);
        ASSERT_EQ(Frames(rest), length - target);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + target * TDecoder::Channels));
    }

    // Measured in steps on the side: the same length.
    TDecoder stepped(c.OutputRate, 0);
    ASSERT_EQ(stepped.OpenFile(FPath), DecodeOk);
    // IndexStep is called until it returns false. After that the length is known and matches, and
    // decoding is unchanged.
    while (stepped.IndexStep()) {
    }
    EXPECT_TRUE(stepped.LengthKnown());
    EXPECT_EQ(stepped.Length(), length);
    EXPECT_EQ(DecodeRest(stepped), all);
}

const TFormatCase FormatCases[] = {
    {"Wav", TTestAudioFormat::Wav, 44100, 2, OutputRate},
    {"Aiff", TTestAudioFormat::Aiff, 44100, 2, OutputRate},
    {"Mp3", TTestAudioFormat::Mp3, 44100, 2, OutputRate},
    {"Mp3Vbr", TTestAudioFormat::Mp3Vbr, 44100, 2, OutputRate},
    {"Mp3VbrNoHeader", TTestAudioFormat::Mp3VbrNoHeader, 44100, 2, OutputRate},
    {"Mp2", TTestAudioFormat::Mp2, 44100, 2, OutputRate},
    {"OggVorbis", TTestAudioFormat::OggVorbis, 44100, 2, OutputRate},
    {"Wma", TTestAudioFormat::Wma, 44100, 2, OutputRate},
    // Other rates and mono, resampled to the output rate.
    {"WavMono48k", TTestAudioFormat::Wav, 48000, 1, OutputRate},
    {"Mp3Mono22k", TTestAudioFormat::Mp3Vbr, 22050, 1, OutputRate},
    {"OggMono32k", TTestAudioFormat::OggVorbis, 32000, 1, OutputRate},
    {"Wma48k", TTestAudioFormat::Wma, 48000, 2, OutputRate},
    // Surround mixed down to the speaker pair.
    {"Wav51", TTestAudioFormat::Wav, 44100, 6, OutputRate},
    {"Mp3To48k", TTestAudioFormat::Mp3, 44100, 2, 48000},
};

// The lambda names each instance after its case, for example
// Decoder/DecoderFormat.SeekingGivesTheSamplesOfAnUnbrokenDecode/Mp3To48k. gtest accepts only
// letters, digits and underscores in that part of the name.
INSTANTIATE_TEST_SUITE_P(Decoder, DecoderFormat, ::testing::ValuesIn(FormatCases),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) { return info.param.Name; });

// Vorbis packets are counted from their durations, and WMA blocks from the
// frame length the first ones show, without decoding: each must count what
// the decoder really gives for it, the first packets (which only prime the
// decoder), the last (trimmed to the granule position) and what the decoder
// gives when flushed at the end too, for files of a few packets as well.
TEST(Decoder, TheIndexCountsPacketsWithoutDecodingAsTheDecoderDecodesThem)
{
    TTempDir dir;
    const struct {
        TTestAudioFormat Format;
        int Rate;
        int Channels;
        std::int64_t Frames;
    } files[] = {
        {TTestAudioFormat::OggVorbis, 44100, 2, 33333},    {TTestAudioFormat::OggVorbis, 32000, 1, 33333},
        {TTestAudioFormat::OggVorbis, 48000, 2, 3 * 48000 + 17}, {TTestAudioFormat::OggVorbis, 44100, 2, 1000},
        {TTestAudioFormat::Wma, 44100, 2, 33333},          {TTestAudioFormat::Wma, 22050, 1, 30000},
        {TTestAudioFormat::Wma, 48000, 2, 3 * 48000 + 17}, {TTestAudioFormat::Wma, 16000, 1, 12345},
        {TTestAudioFormat::Wma, 44100, 2, 1000},           {TTestAudioFormat::Wma, 44100, 2, 3000},
        {TTestAudioFormat::Wma, 44100, 1, 5000},
    };
    for (const auto& file : files) {
        const QString path = dir.File(QStringLiteral("sound%1-%2-%3%4")
                                          .arg(file.Rate)
                                          .arg(file.Channels)
                                          .arg(file.Frames)
                                          .arg(TestAudioExtension(file.Format)));
        SCOPED_TRACE(path.toStdString());
        WriteTestAudio(path, {file.Format, file.Rate, file.Channels, file.Frames});
        TMediaInput counted;
        ASSERT_EQ(counted.OpenFile(path), DecodeOk);
        TPacketIndex index;
        ASSERT_EQ(index.Build(counted), DecodeOk);

        // The index is built from one input and the packets are decoded from a second, so building
        // the index never moves the read position this loop depends on.
        TMediaInput decoded;
        ASSERT_EQ(decoded.OpenFile(path), DecodeOk);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // This drains every frame the codec holds after a send and sums nb_samples.
        // avcodec_receive_frame returns a negative code once it needs more input or has finished.
        const auto received = [&] {
            int samples = 0;
            while (avcodec_receive_frame(decoded.Codec(), frame) >= 0) samples += frame->nb_samples;
            return samples;
        };
        std::size_t packets = 0;
        std::int64_t total = 0;
        while (decoded.ReadPacket(packet) == 0) {
            // A packet the codec refuses counts as 0 samples, and its index entry must also say 0.
            const int samples = avcodec_send_packet(decoded.Codec(), packet) >= 0 ? received() : 0;
            av_packet_unref(packet);
            // This stops before index[packets] could go out of range if the file has more packets
            // than the index.
            ASSERT_LT(packets, index.Size());
            EXPECT_EQ(index[packets].Samples, samples) << "packet " << packets;
            total += samples;
            ++packets;
        }
        // Sending a null packet puts the codec into draining mode. What it gives then is the tail,
        // which the index must report separately from the packets.
        const int tail = avcodec_send_packet(decoded.Codec(), nullptr) >= 0 ? received() : 0;
        av_frame_free(&frame);
        av_packet_free(&packet);
        EXPECT_EQ(index.Size(), packets);
        EXPECT_EQ(index.TailSamples(), tail);
        // TotalSamples must equal the sum over the packets plus the tail.
        EXPECT_EQ(index.TotalSamples(), total + tail);
    }
}

// A tag names the MPEG audio demuxer for the file, whose layer only the
// first frame tells: layer II behind an ID3v2 tag plays as without it.
TEST(Decoder, LayerTwoBehindAnId3TagDecodesAsWithoutIt)
{
    TTempDir dir;
    const QString plain = dir.File(QStringLiteral("plain.mp2"));
    WriteTestAudio(plain, {TTestAudioFormat::Mp2, OutputRate, 2, 30000});
    QFile source(plain);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // A tag of 20 bytes of padding, its size in synchsafe bytes.
    QByteArray tagged("ID3\x04\x00\x00\x00\x00\x00\x14", 10);
    // Twenty zero bytes fill the tag body, and the unchanged layer II stream follows them.
    tagged += QByteArray(20, '\0') + source.readAll();
    const QString path = dir.File(QStringLiteral("tagged.mp3"));
    QFile target(path);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    ASSERT_EQ(target.write(tagged), tagged.size());
    target.close();

    TDecoder expected(OutputRate);
    ASSERT_EQ(expected.OpenFile(plain), DecodeOk);
    TDecoder decoder(OutputRate);
    ASSERT_EQ(decoder.OpenFile(path), DecodeOk);
    // The same Length and the same samples show that the tag was skipped and the layer was still
    // recognised behind it.
    EXPECT_EQ(decoder.Length(), expected.Length());
    EXPECT_EQ(DecodeRest(decoder), DecodeRest(expected));
}

TEST(Decoder, PcmDecodesToTheWrittenSamplesWithMonoOnBothSpeakers)
{
    TTempDir dir;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const QString path = dir.File(QStringLiteral("pcm%1.wav").arg(channels));
        WriteTestAudio(path, {TTestAudioFormat::Wav, OutputRate, channels, 5000});
        TDecoder decoder(OutputRate);
        ASSERT_EQ(decoder.OpenFile(path), DecodeOk);
        EXPECT_EQ(decoder.Length(), 5000);
        // 5000 frames give 20,000 bytes, which is four per frame.
        EXPECT_EQ(TDecoder::FramesToBytes(decoder.Length()), 20000);
        const std::vector<float> all = DecodeRest(decoder);
        ASSERT_EQ(Frames(all), 5000);
        for (int frame = 0; frame < 5000; frame += 7) {
            for (int speaker = 0; speaker < 2; ++speaker) {
                // A mono file's single channel is expected on both output speakers.
                const int channel = channels == 1 ? 0 : speaker;
                // This is the test signal as written to 16-bit PCM: scaled by 32767 and rounded,
                // then read back divided by 32768.
                const float written = std::lround(TestSignal(channel, frame, OutputRate) * 32767.0f) / 32768.0f;
                ASSERT_FLOAT_EQ(all[std::size_t(frame) * 2 + std::size_t(speaker)], written) << frame;
            }
        }
    }
}

TEST(Decoder, AFileWithoutTheInfoHeaderKeepsTheEncoderDelay)
{
    TTempDir dir;
    TDecoder withHeader(OutputRate);
    TDecoder withoutHeader(OutputRate);
    WriteTestAudio(dir.File("a.mp3"), {TTestAudioFormat::Mp3Vbr, OutputRate, 2, 44100});
    WriteTestAudio(dir.File("b.mp3"), {TTestAudioFormat::Mp3VbrNoHeader, OutputRate, 2, 44100});
    ASSERT_EQ(withHeader.OpenFile(dir.File("a.mp3")), DecodeOk);
    ASSERT_EQ(withoutHeader.OpenFile(dir.File("b.mp3")), DecodeOk);
    // The header tells the delay and padding, so exactly what was encoded.
    EXPECT_EQ(withHeader.Length(), 44100);
    // Without it every decoded frame counts: whole MPEG frames of 1,152.
    EXPECT_EQ(withoutHeader.Length() % 1152, 0);
    // Delay and padding stay in, so the length is a whole number of MPEG frames above the 44100
    // frames encoded.
    EXPECT_GT(withoutHeader.Length(), 44100);
}

TEST(Decoder, FileNamesAreNeverReadAsProtocols)
{
    TTempDir dir;
    const QString previous = QDir::currentPath();
    // The current directory moves into the temporary one so the relative names below resolve
    // there; it is restored at the end.
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    // Each name has a prefix before a colon, the way a protocol would. Each must still open as a
    // plain file of 1000 frames.
    const char* names[] = {"with:colon.wav", "concat:a.wav", "http:host.wav", "pipe:0.wav"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        WriteTestAudio(dir.File(QString::fromLatin1(name)), {TTestAudioFormat::Wav, OutputRate, 2, 1000});
        TDecoder decoder(OutputRate);
        // A relative name, as a playlist might hold it.
        EXPECT_EQ(decoder.OpenFile(QString::fromLatin1(name)), DecodeOk);
        EXPECT_EQ(decoder.Length(), 1000);
    }
    QDir::setCurrent(previous);
}

TEST(Decoder, FilesThatCannotBeOpenedOrDecodedGiveTheirCodes)
{
    TTempDir dir;
    WriteFileBytes(dir.File("text.mp3"), QByteArray("This is not audio at all, only a few lines of text.\n").repeated(40));
    WriteFileBytes(dir.File("empty.wav"), QByteArray());
    WriteFileBytes(dir.File("playlist.mp3"), "#EXTM3U\n#EXTINF:10,\nhttp://127.0.0.1:1/x.mp3\n");
    QDir().mkdir(dir.File("folder.mp3"));
    // The first case is a named pipe, which waits for a writer when opened. The second is a link
    // to /dev/zero, which yields zeros without end.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.File("fifo.mp3")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.File("zero.mp3")));
    struct {
        QString Path;
        TDecodeError Expected;
    } const cases[] = {
        {dir.File("missing.mp3"), DecodeErrorFileOpen},
        {dir.File("folder.mp3"), DecodeErrorFileOpen},
        // Neither blocks the open nor fills memory.
        {dir.File("fifo.mp3"), DecodeErrorFileOpen},
        {dir.File("zero.mp3"), DecodeErrorFileOpen},
        {QString(), DecodeErrorFileOpen},
        {dir.File("text.mp3"), DecodeErrorFileForm},
        {dir.File("empty.wav"), DecodeErrorFileForm},
        // A playlist is a format of its own that would fetch other locations.
        {dir.File("playlist.mp3"), DecodeErrorFileForm},
    };
    // After any failure the decoder stays closed and Read gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        TDecoder decoder(OutputRate);
        EXPECT_EQ(decoder.OpenFile(c.Path), c.Expected);
        EXPECT_FALSE(decoder.IsOpen());
        float out[2];
        EXPECT_EQ(decoder.Read(out, 1), -1);
    }
}

TEST(Decoder, ATruncatedFilePlaysToWhereItEnds)
{
    TTempDir dir;
    WriteTestAudio(dir.File("whole.mp3"), {TTestAudioFormat::Mp3Vbr, OutputRate, 2, 44100});
    const QByteArray whole = ReadFileBytes(dir.File("whole.mp3"));
    // The file is cut at half its size plus 77 bytes. The decoder must still open it, report a
    // length between 10000 and 40000 of the 44100 frames, and decode exactly that many.
    WriteFileBytes(dir.File("half.mp3"), whole.left(whole.size() / 2 + 77));
    TDecoder decoder(OutputRate);
    ASSERT_EQ(decoder.OpenFile(dir.File("half.mp3")), DecodeOk);
    EXPECT_LT(decoder.Length(), 40000);
    EXPECT_GT(decoder.Length(), 10000);
    EXPECT_EQ(Frames(DecodeRest(decoder)), decoder.Length());
}

TEST(Decoder, RefusesPositionsOutsideTheFileAndBadArguments)
{
    TTempDir dir;
    WriteTestAudio(dir.File("a.wav"), {TTestAudioFormat::Wav, OutputRate, 2, 1000});
    TDecoder decoder(OutputRate);
    float out[2];
    // Seek before any open gives DecodeErrorUnknown.
    EXPECT_EQ(decoder.Seek(0), DecodeErrorUnknown);
    ASSERT_EQ(decoder.OpenFile(dir.File("a.wav")), DecodeOk);
    // The file has 1000 frames, so -1 and 1001 lie outside it. Frame 1000 itself, the end, is
    // accepted, as the format tests show.
    EXPECT_EQ(decoder.Seek(-1), DecodeErrorPosition);
    EXPECT_EQ(decoder.Seek(1001), DecodeErrorPosition);
    // A negative count gives -1 and sets Error to DecodeErrorIllParam, and a null buffer also
    // gives -1. A count of 0 is no error and gives 0.
    EXPECT_EQ(decoder.Read(out, -1), -1);
    EXPECT_EQ(decoder.Error(), DecodeErrorIllParam);
    EXPECT_EQ(decoder.Read(nullptr, 1), -1);
    EXPECT_EQ(decoder.Read(out, 0), 0);
    // At 999 one frame is left: one Read gives it and the next gives 0.
    ASSERT_EQ(decoder.Seek(999), DecodeOk);
    EXPECT_EQ(decoder.Read(out, 1), 1);
    EXPECT_EQ(decoder.Read(out, 1), 0);

    // A rate of 0 passes the constructor and is refused only when a file is opened.
    TDecoder badRate(0);
    EXPECT_EQ(badRate.OpenFile(dir.File("a.wav")), DecodeErrorIllParam);
}

THttpTestServer::TAnswer Answer(int status, const QByteArray& type, const QByteArray& body,
                                THttpTestServer::TFraming framing = THttpTestServer::TFraming::Length)
{
    // Length framing is the default, which serves the body with its size stated in advance.
    THttpTestServer::TAnswer answer;
    answer.Status = status;
    answer.ContentType = type;
    answer.Body = body;
    answer.Framing = framing;
    return answer;
}

THttpTestServer::TAnswer Redirect(const QByteArray& location)
{
    // This is a 302 answer pointing at the given location, with an empty body.
    THttpTestServer::TAnswer answer = Answer(302, "text/plain", "");
    answer.Location = location;
    return answer;
}

THttpTestServer::TAnswer Silent()
{
    THttpTestServer::TAnswer answer;
    answer.Silent = true;
    return answer;
}

THttpTestServer::TAnswer Trickling()
{
    // A 4096-byte body framed by closing the connection, sent with TrickleMilliseconds set to 20.
    THttpTestServer::TAnswer answer = Answer(200, "audio/mpeg", QByteArray(4096, 'x'), THttpTestServer::TFraming::Close);
    answer.TrickleMilliseconds = 20;
    return answer;
}

// Network streams from a local server; proxies of the environment would
// send the requests elsewhere.
class DecoderUrl : public ::testing::Test {
protected:
    // This is one second of stereo at the output rate.
    static constexpr std::int64_t StreamFrames = 44100;

    void SetUp() override
    {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        WriteTestAudio(FDir.File("stream.mp3"), {TTestAudioFormat::Mp3, OutputRate, 2, StreamFrames});
        FMp3 = ReadFileBytes(FDir.File("stream.mp3"));
        TDecoder file(OutputRate);
        ASSERT_EQ(file.OpenFile(FDir.File("stream.mp3")), DecodeOk);
        // FFileLength is the decoded length of the same bytes opened as a file; the abort test
        // measures progress against it.
        FFileLength = file.Length();
    }

    TTempDir FDir;
    QByteArray FMp3;
    std::int64_t FFileLength = 0;
};

TEST_F(DecoderUrl, StreamsDecodeAndOnlyThoseOfUnknownSizeAreLive)
{
    struct {
        const char* Name;
        TTestAudioFormat Format;
        QByteArray ContentType;
        THttpTestServer::TFraming Framing;
        bool Live;
    } const cases[] = {
        {"mp3 of known size", TTestAudioFormat::Mp3, "audio/mpeg", THttpTestServer::TFraming::Length, false},
        {"mp3 until closed", TTestAudioFormat::Mp3, "audio/mpeg", THttpTestServer::TFraming::Close, true},
        {"mp3 chunked", TTestAudioFormat::Mp3, "audio/mpeg", THttpTestServer::TFraming::Chunked, true},
        {"ogg chunked", TTestAudioFormat::OggVorbis, "application/ogg", THttpTestServer::TFraming::Chunked, true},
        {"aac until closed", TTestAudioFormat::AacAdts, "audio/aac", THttpTestServer::TFraming::Close, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FDir.File(QStringLiteral("served") + TestAudioExtension(c.Format));
        WriteTestAudio(path, {c.Format, OutputRate, 2, StreamFrames});
        THttpTestServer server(Answer(200, c.ContentType, ReadFileBytes(path), c.Framing));
        TDecoder decoder(OutputRate);
        ASSERT_EQ(decoder.OpenUrl(QString::fromLatin1(server.Url())), DecodeOk);
        EXPECT_EQ(decoder.IsLive(), c.Live);
        // A live stream reports a Length of 0 and refuses to seek.
        if (c.Live) {
            EXPECT_EQ(decoder.Length(), 0);
            EXPECT_EQ(decoder.Seek(0), DecodeErrorNotAvail);
        }
        else {
            EXPECT_GT(decoder.Length(), 0);
        }
        // A stream has no index to trim by: what the decoder gives is the
        // encoded audio give or take the encoder's delay and padding.
        const std::int64_t frames = Frames(DecodeRest(decoder));
        EXPECT_GE(frames, StreamFrames - 1152);
        EXPECT_LE(frames, StreamFrames + 3 * 1152);
        // Position counts every frame handed out, and Error stays DecodeOk at the normal end.
        EXPECT_EQ(decoder.Position(), frames);
        EXPECT_EQ(decoder.Error(), DecodeOk);
    }
}

TEST_F(DecoderUrl, SchemesAreCaseInsensitive)
{
    const QString path = FDir.File(QStringLiteral("served.mp3"));
    WriteTestAudio(path, {TTestAudioFormat::Mp3, OutputRate, 2, StreamFrames});
    for (const char* scheme : {"HTTP", "Http"}) {
        SCOPED_TRACE(scheme);
        THttpTestServer server(Answer(200, "audio/mpeg", ReadFileBytes(path), THttpTestServer::TFraming::Length));
        const QString url = QString::fromLatin1(server.Url());
        TDecoder decoder(OutputRate);
        // The server's URL begins with http, and its first four characters are replaced by the
        // upper-case or mixed-case scheme.
        ASSERT_EQ(decoder.OpenUrl(QLatin1String(scheme) + url.mid(4)), DecodeOk);
        EXPECT_GT(Frames(DecodeRest(decoder)), StreamFrames - 1152);
    }
}

TEST_F(DecoderUrl, RefusesLocationsThatAreNotHttp)
{
    // Local files, other schemes, pseudo-protocols, a bare path and an empty string must all give
    // DecodeErrorFileOpen.
    const QString urls[] = {
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("concat:/etc/passwd|/etc/passwd"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("subfile,,start,0,end,0,,:/etc/passwd"),
        QStringLiteral("ftp://127.0.0.1/a.mp3"),
        QStringLiteral("httpx://127.0.0.1/a.mp3"),
        // A line break would add lines to the request.
        QStringLiteral("http://127.0.0.1:1/a.mp3\r\nX-Injected: 1"),
        QString(),
    };
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        TDecoder decoder(OutputRate);
        EXPECT_EQ(decoder.OpenUrl(url), DecodeErrorFileOpen);
    }
}

TEST_F(DecoderUrl, FailuresOfTheServerGiveTheirCodes)
{
    struct {
        const char* Name;
        THttpTestServer::TAnswer Answer;
        TDecodeError Expected;
    } const cases[] = {
        {"not found", Answer(404, "text/plain", "gone"), DecodeErrorFileOpen},
        // A redirection may not lead out of HTTP.
        {"redirect to a file", Redirect("file:///etc/passwd"), DecodeErrorFileOpen},
        {"playlist", Answer(200, "audio/x-mpegurl", "#EXTM3U\n#EXTINF:10,\nfile:///etc/passwd\n"),
         DecodeErrorFileForm},
        {"no answer", Silent(), DecodeErrorTimeout},
        // Every read gets a byte in time, but the open never ends.
        {"trickling", Trickling(), DecodeErrorTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpTestServer server(c.Answer);
        TDecoder decoder(OutputRate);
        // A short timeout of 300 keeps the silent and trickling cases quick.
        EXPECT_EQ(decoder.OpenUrl(QString::fromLatin1(server.Url()), 300), c.Expected);
    }
}

TEST_F(DecoderUrl, NoServerMeansNoNetwork)
{
    int port = 0;
    {
        THttpTestServer server(Silent());
        port = server.Port();
    }
    TDecoder decoder(OutputRate);
    // The server is destroyed before the open, so nothing listens on the port, and the refused
    // connection is reported as DecodeErrorNoNet.
    EXPECT_EQ(decoder.OpenUrl(QStringLiteral("http://127.0.0.1:%1/stream").arg(port)), DecodeErrorNoNet);
}

TEST_F(DecoderUrl, HttpsRefusesAServerTheSystemDoesNotTrust)
{
    const QString fixtures = QStringLiteral(BRONDALO_SOURCE_DIR "/tests/fixtures/tls/");
    THttpTestServer::TAnswer answer = Answer(200, "audio/mpeg", FMp3);
    answer.Certificate = ReadFileBytes(fixtures + "localhost.crt");
    answer.Key = ReadFileBytes(fixtures + "localhost.key");
    // The test stops here if the certificate read came back empty, since the later results would
    // then prove nothing.
    ASSERT_FALSE(answer.Certificate.isEmpty());
    THttpTestServer server(answer);

    // The server works for a client that takes any certificate...
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.Port()));
    ASSERT_TRUE(client.waitForEncrypted(20000)) << client.errorString().toStdString();
    client.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(client.waitForReadyRead(20000));
    // A 200 status line proves the server answers over TLS, so the decoder's failure below comes
    // only from its certificate check.
    EXPECT_TRUE(client.readAll().startsWith("HTTP/1.1 200"));

    // ...but the decoder checks it against the system's authorities.
    TDecoder decoder(OutputRate);
    // A certificate the system does not trust is reported as DecodeErrorNoNet.
    EXPECT_EQ(decoder.OpenUrl(QStringLiteral("https://127.0.0.1:%1/stream").arg(server.Port()), 20000),
              DecodeErrorNoNet);
}

TEST_F(DecoderUrl, AbortEndsAReadThatWaitsForTheServer)
{
    THttpTestServer::TAnswer stalling = Answer(200, "audio/mpeg", FMp3, THttpTestServer::TFraming::Close);
    // With Stall set, the reader ends up waiting for data that does not arrive, and only Abort can
    // end that wait.
    stalling.Stall = true;
    THttpTestServer server(stalling);
    TDecoder decoder(OutputRate);
    // A long timeout: only the abort may end the wait.
    ASSERT_EQ(decoder.OpenUrl(QString::fromLatin1(server.Url()), 120000), DecodeOk);

    // frames, last and finished are shared with the reader thread and touched only while holding
    // mutex; changed wakes the main thread after each update.
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t frames = 0;
    int last = 0;
    bool finished = false;
    std::thread reader([&] {
        std::vector<float> buffer(1000 * TDecoder::Channels);
        for (;;) {
            // Each Read result, including 0 or -1, is published before the thread decides whether
            // to stop.
            const int read = decoder.Read(buffer.data(), 1000);
            std::lock_guard lock(mutex);
            last = read;
            if (read > 0) frames += read;
            if (read <= 0) finished = true;
            changed.notify_all();
            if (read <= 0) return;
        }
    });
    {
        std::unique_lock lock(mutex);
        // Most of what was sent is decoded; the reader then waits for more.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return frames >= FFileLength / 2; }));
    }
    // Abort is called from this thread while the reader is waiting inside Read.
    decoder.Abort();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }));
    }
    reader.join();
    // The waiting Read ends with -1. Aborted is then true, Error is DecodeErrorUnknown, and later
    // Reads keep giving -1.
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(decoder.Aborted());
    EXPECT_EQ(decoder.Error(), DecodeErrorUnknown);
    float out[2];
    EXPECT_EQ(decoder.Read(out, 1), -1);
}

} // namespace
