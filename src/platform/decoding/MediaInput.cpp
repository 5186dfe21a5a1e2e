#include "platform/decoding/MediaInput.h"

#include "platform/decoding/ContainerSniff.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

// Containers of the file formats the engine plays: MP3 and MP2 ("mp3"),
// Ogg Vorbis, WAV, AIFF and WMA ("asf").
constexpr const char* FileFormats = "mp3,ogg,wav,aiff,asf";
// Internet radio adds AAC in ADTS frames.
constexpr const char* UrlFormats = "mp3,ogg,aac,wav,aiff,asf";
constexpr const char* CaFile = "/etc/ssl/certs/ca-certificates.crt";

// Reading a live stream must not wait for seconds of audio before playing.
constexpr std::int64_t UrlAnalyzeDuration = AV_TIME_BASE / 2;
constexpr std::int64_t UrlProbeSize = 65536;
// A local file whose signature named its demuxer, whose header gives its
// length and which still needs the analysis (MPEG audio with an info
// header) learns its rate and channels from its first frame: the analysis
// stops there instead of reading seconds of it. Without a stated length it
// reads on, since the length is estimated from the bit rate it finds.
constexpr std::int64_t SniffedProbeSize = 32;
constexpr std::int64_t SniffedAnalyzeDuration = 1;

bool LengthStated(const AVStream& stream)
{
    return stream.duration != AV_NOPTS_VALUE && stream.duration > 0;
}

// Whether the file has audio and every audio stream of it passes the test.
template <typename TTest>
bool EveryAudioStream(const AVFormatContext* format, TTest passes)
{
    bool audio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream& stream = *format->streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (!passes(stream)) return false;
        audio = true;
    }
    return audio;
}

// Whether the header told the audio's codec, rate, channels and length,
// which is all a file's playing needs: the analysis would only read packets
// to learn the same (for PCM, up to 5 MB of the file). MPEG audio has no
// header that tells the rate: it is always analysed, if only briefly.
bool HeaderSuffices(const AVFormatContext* format)
{
    return !(format->ctx_flags & AVFMTCTX_NOHEADER) && EveryAudioStream(format, [](const AVStream& stream) {
        const AVCodecParameters& codec = *stream.codecpar;
        return codec.codec_id != AV_CODEC_ID_NONE && codec.sample_rate > 0 && codec.ch_layout.nb_channels > 0
               && LengthStated(stream);
    });
}

// The demuxer a local file's first bytes name, read through the context
// and left at the start; nullptr lets the probe decide.
const AVInputFormat* SniffDemuxer(AVIOContext* io)
{
    unsigned char head[16];
    unsigned char audio[4];
    const int headRead = avio_read(io, head, sizeof head);
    int audioRead = 0;
    if (headRead > 0) {
        const std::int64_t tag = Id3v2TagSize(head, std::size_t(headRead));
        if (tag > 0 && avio_seek(io, tag, SEEK_SET) == tag) audioRead = avio_read(io, audio, sizeof audio);
    }
    if (avio_seek(io, 0, SEEK_SET) != 0 || headRead <= 0) return nullptr;
    const char* name = SniffedDemuxer(head, std::size_t(headRead), audio, std::size_t(std::max(audioRead, 0)));
    return name ? av_find_input_format(name) : nullptr;
}

void SilenceFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Only "http://" and "https://" locations without control characters or
// spaces: those would let the text choose another protocol or add lines to
// the request.
bool IsHttpUrl(const QString& url)
{
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// A scheme is case-insensitive ("HTTP://host" is "http://host"), but FFmpeg
// looks its protocols up by their exact, lower-case names.
QString WithLowerCaseScheme(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    return url.left(colon).toLower() + url.mid(colon);
}

// FFmpeg's first MPEG audio layer I and II decoders work in fixed point and
// carry a dither state from frame to frame, so decoding after a seek would
// differ in the last bit from an unbroken decode. Their float twins do not,
// and their output needs no conversion for the float mix.
const AVCodec* FindDecoder(AVCodecID codec)
{
    const char* floatTwin = nullptr;
    switch (codec) {
    case AV_CODEC_ID_MP1: floatTwin = "mp1float"; break;
    case AV_CODEC_ID_MP2: floatTwin = "mp2float"; break;
    case AV_CODEC_ID_MP3: floatTwin = "mp3float"; break;
    default: break;
    }
    const AVCodec* decoder = floatTwin ? avcodec_find_decoder_by_name(floatTwin) : nullptr;
    return decoder ? decoder : avcodec_find_decoder(codec);
}

} // namespace

TMediaInput::TMediaInput()
{
    SilenceFFmpeg();
}

TMediaInput::~TMediaInput()
{
    Close();
}

void TMediaInput::Close()
{
    avcodec_free_context(&FCodec);
    // The demuxer runs on our own I/O context and leaves closing it to us.
    avformat_close_input(&FFormat);
    avio_close(FIo);
    FIo = nullptr;
    FStreamIndex = -1;
}

TDecodeError TMediaInput::OpenFile(const QString& path)
{
    // A FIFO would block the open, a device such as /dev/zero fill memory:
    // only a regular file (a link to one included) is played.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return DecodeErrorFileOpen;
    FNetwork = false;
    // "file:" makes FFmpeg read the rest as a path, colons and all.
    return Open("file:" + QFile::encodeName(path), "file", FileFormats, 0);
}

TDecodeError TMediaInput::OpenUrl(const QString& url, int timeoutMs)
{
    if (!IsHttpUrl(url)) return DecodeErrorFileOpen;
    if (timeoutMs <= 0) return DecodeErrorIllParam;
    FNetwork = true;
    // A secure stream stays secure: a redirection to plain HTTP finds its
    // protocol not allowed.
    const bool secure = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // The whole open has a deadline too, so that a server trickling bytes
    // cannot hold it for ever while each read keeps within its timeout.
    FOpenDeadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    const TDecodeError opened = Open(WithLowerCaseScheme(url).toUtf8(), secure ? "https,tcp,tls" : "http,https,tcp,tls",
                                     UrlFormats, timeoutMs);
    const bool late = TClock::now() > FOpenDeadline.load();
    FOpenDeadline = TClock::time_point::max();
    return opened != DecodeOk && late && !Aborted() ? DecodeErrorTimeout : opened;
}

int TMediaInput::InterruptRequested(void* opaque)
{
    const auto* input = static_cast<TMediaInput*>(opaque);
    return input->Aborted() || TClock::now() > input->FOpenDeadline.load() ? 1 : 0;
}

TDecodeError TMediaInput::Open(const QByteArray& location, const char* protocols, const char* formats,
                               int timeoutMs)
{
    if (FFormat || FIo) return DecodeErrorUnknown;
    const AVIOInterruptCB interrupt{&TMediaInput::InterruptRequested, this};

    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", protocols, 0);
    if (FNetwork) {
        const QByteArray timeout = QByteArray::number(std::int64_t(timeoutMs) * 1000);
        av_dict_set(&ioOptions, "rw_timeout", timeout.constData(), 0);
        av_dict_set(&ioOptions, "timeout", timeout.constData(), 0);
        av_dict_set(&ioOptions, "tls_verify", "1", 0);
        if (QFileInfo::exists(QLatin1String(CaFile))) av_dict_set(&ioOptions, "ca_file", CaFile, 0);
    }
    AVIOContext* io = nullptr;
    const int opened = avio_open2(&io, location.constData(), AVIO_FLAG_READ, &interrupt, &ioOptions);
    av_dict_free(&ioOptions);
    if (opened < 0) return DecodeErrorFromInput(opened, FNetwork);
    FIo = io;
    auto failIo = [this](TDecodeError error) {
        Close();
        return error;
    };

    FFormat = avformat_alloc_context();
    if (!FFormat) return failIo(DecodeErrorMem);
    FFormat->pb = FIo;
    FFormat->interrupt_callback = interrupt;
    if (FNetwork) {
        FFormat->max_analyze_duration = UrlAnalyzeDuration;
        FFormat->probesize = UrlProbeSize;
    }
    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "format_whitelist", formats, 0);
    av_dict_set(&formatOptions, "protocol_whitelist", protocols, 0);
    // The location only lends its extension to the probe; the data come
    // from the context opened above.
    // A local file whose signature tells its demuxer is spared the probe.
    const AVInputFormat* demuxer = FNetwork ? nullptr : SniffDemuxer(FIo);
    const int demuxing = avformat_open_input(&FFormat, location.constData(), demuxer, &formatOptions);
    av_dict_free(&formatOptions);
    if (demuxing < 0) {
        // avformat_open_input frees the context on failure.
        FFormat = nullptr;
        return failIo(Aborted() || demuxing == AVERROR(ETIMEDOUT) ? DecodeErrorFromInput(demuxing, FNetwork)
                                                                  : DecodeErrorFileForm);
    }
    const bool headerSuffices = !FNetwork && HeaderSuffices(FFormat);
    if (demuxer && !headerSuffices && EveryAudioStream(FFormat, LengthStated)) {
        FFormat->probesize = SniffedProbeSize;
        FFormat->max_analyze_duration = SniffedAnalyzeDuration;
    }
    const int analysed = headerSuffices ? 0 : avformat_find_stream_info(FFormat, nullptr);
    if (analysed < 0)
        return failIo(Aborted() || analysed == AVERROR(ETIMEDOUT) ? DecodeErrorFromInput(analysed, FNetwork)
                                                                  : DecodeErrorFileForm);
    FStreamIndex = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (FStreamIndex < 0) return failIo(DecodeErrorFileForm);
    for (unsigned i = 0; i < FFormat->nb_streams; ++i)
        if (int(i) != FStreamIndex) FFormat->streams[i]->discard = AVDISCARD_ALL;

    const TDecodeError decoder = OpenDecoder();
    if (decoder != DecodeOk) return failIo(decoder);
    return DecodeOk;
}

TDecodeError TMediaInput::OpenDecoder()
{
    const AVCodecParameters* parameters = FFormat->streams[FStreamIndex]->codecpar;
    const AVCodec* codec = FindDecoder(parameters->codec_id);
    if (!codec) return DecodeErrorCodec;
    FCodec = avcodec_alloc_context3(codec);
    if (!FCodec) return DecodeErrorMem;
    if (avcodec_parameters_to_context(FCodec, parameters) < 0 || avcodec_open2(FCodec, codec, nullptr) < 0) {
        avcodec_free_context(&FCodec);
        return DecodeErrorCodec;
    }
    return DecodeOk;
}

bool TMediaInput::Seekable() const
{
    return FIo && (FIo->seekable & AVIO_SEEKABLE_NORMAL);
}

AVStream* TMediaInput::Stream() const
{
    return FFormat && FStreamIndex >= 0 ? FFormat->streams[FStreamIndex] : nullptr;
}

int TMediaInput::ReadPacket(AVPacket* packet)
{
    for (;;) {
        const int result = av_read_frame(FFormat, packet);
        if (result < 0) return result;
        if (packet->stream_index == FStreamIndex) return 0;
        av_packet_unref(packet);
    }
}
