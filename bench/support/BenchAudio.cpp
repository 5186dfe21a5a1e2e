/*
 * Writes the decoding benchmarks' audio files into one temporary folder and decodes them with
 * FFmpeg alone. TPlainDecode's constructor opens the file, picks its best audio stream and sets up
 * that stream's decoder, and a resampler only when a different output rate is asked for. Seek and
 * Decode then work on that state, and Decode passes each decoded frame to Resample when the
 * resampler exists. A file that cannot be opened, or has no audio stream, leaves FCodec null, and
 * Seek, Decode and SourceRate then do nothing and return 0.
 */
#include "support/BenchAudio.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QTemporaryDir>

namespace {

// A function-local static, so the folder is made on first use and removed at program exit; every
// path BenchFilePath gives lies in it.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

void WriteBenchFiles()
{
    // Each table entry becomes one stereo file of BenchFileFrames frames, which is 20 s at 44100
    // Hz.
    for (const TBenchFile& file : BenchFiles)
        WriteTestAudio(BenchFilePath(file), {file.Format, BenchRate, 2, BenchFileFrames});
}

QString BenchFilePath(const TBenchFile& file)
{
    return Folder().filePath(QString::fromLatin1(file.Name) + TestAudioExtension(file.Format));
}

TPlainDecode::TPlainDecode(const QString& path, int outputRate)
{
    // The "file:" prefix makes FFmpeg read the name through its file protocol, so a path that
    // contains a colon is not taken for another protocol.
    const QByteArray location = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&FFormat, location.constData(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(FFormat, nullptr);
    FIndex = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (FIndex < 0) return;
    const AVCodecParameters* parameters = FFormat->streams[FIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    FCodec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(FCodec, parameters);
    avcodec_open2(FCodec, codec, nullptr);
    FPacket = av_packet_alloc();
    FFrame = av_frame_alloc();
    // With no rate asked for, or the file's own rate, FResampler stays null and Decode never calls
    // Resample.
    if (outputRate <= 0 || outputRate == FCodec->sample_rate) return;
    FOutputRate = outputRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&FResampler, &stereo, AV_SAMPLE_FMT_FLT, FOutputRate, &FCodec->ch_layout, FCodec->sample_fmt,
                        FCodec->sample_rate, 0, nullptr);
    swr_init(FResampler);
}

TPlainDecode::~TPlainDecode()
{
    // Each of these frees accepts a null pointer, so the destructor also works after the
    // constructor returned early.
    swr_free(&FResampler);
    av_frame_free(&FFrame);
    av_packet_free(&FPacket);
    avcodec_free_context(&FCodec);
    avformat_close_input(&FFormat);
}

void TPlainDecode::Seek(std::int64_t frame)
{
    if (!FCodec) return;
    const AVStream* stream = FFormat->streams[FIndex];
    // The frame number is rescaled from 1/sample_rate to the stream's time base: frame 441000 at
    // 44100 Hz with a time base of 1/1000 gives 10000. AVSEEK_FLAG_BACKWARD lands on a point at or
    // before it.
    av_seek_frame(FFormat, FIndex, av_rescale_q(frame, AVRational{1, FCodec->sample_rate}, stream->time_base),
                  AVSEEK_FLAG_BACKWARD);
    // Flushing drops frames still buffered from before the seek.
    avcodec_flush_buffers(FCodec);
}

std::int64_t TPlainDecode::Decode(std::int64_t frames)
{
    std::int64_t decoded = 0;
    if (!FCodec) return decoded;
    // One packet may yield no frame or several, so this drains every frame the decoder has ready.
    const auto receive = [&] {
        while (avcodec_receive_frame(FCodec, FFrame) >= 0) {
            decoded += FFrame->nb_samples;
            if (FResampler) Resample();
            benchmark::DoNotOptimize(FFrame->extended_data[0][0]);
        }
    };
    // The count can overshoot `frames` by the rest of the last packet's output.
    while (decoded < frames) {
        if (av_read_frame(FFormat, FPacket) < 0) {
            // At the end the decoder gives what it still holds.
            if (avcodec_send_packet(FCodec, nullptr) >= 0) receive();
            break;
        }
        // Packets of other streams are skipped, but every packet is unreferenced before the next
        // read.
        if (FPacket->stream_index == FIndex && avcodec_send_packet(FCodec, FPacket) >= 0) receive();
        av_packet_unref(FPacket);
    }
    return decoded;
}

int TPlainDecode::SourceRate() const
{
    return FCodec ? FCodec->sample_rate : 0;
}

void TPlainDecode::Resample()
{
    // This is an upper bound on output frames, including samples the resampler still holds; times
    // two gives room for stereo floats.
    const int room = swr_get_out_samples(FResampler, FFrame->nb_samples);
    FResampled.resize(std::size_t(room) * 2);
    auto* output = reinterpret_cast<std::uint8_t*>(FResampled.data());
    swr_convert(FResampler, &output, room, const_cast<const std::uint8_t**>(FFrame->extended_data),
                FFrame->nb_samples);
    benchmark::DoNotOptimize(FResampled.data());
}
