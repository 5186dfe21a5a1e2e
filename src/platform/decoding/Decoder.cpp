#include "platform/decoding/Decoder.h"

#include "platform/decoding/MpegGapless.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Packets decoded and thrown away before the one a seek lands in, so the
// decoder's state (MPEG audio's bit reservoir of up to 511 bytes, the
// overlap of transform codecs, WMA frames spanning packets) is that of an
// unbroken decode when the wanted samples come.
constexpr std::size_t WarmupPackets = 8;
constexpr std::int64_t WarmupBytes = 4096;
// Packets read after a demuxer seek to recognise where it landed.
constexpr int PacketsToRecognise = 32;
constexpr int SeekAttempts = 5;

constexpr int MaxOutputRate = 384000;
// Packets a step of measuring reads: a few milliseconds of work even where
// the packets have to be decoded to be counted.
constexpr int IndexStepPackets = 256;

void FreePacket(AVPacket* packet)
{
    av_packet_free(&packet);
}

void FreeFrame(AVFrame* frame)
{
    av_frame_free(&frame);
}

bool SamePacket(const AVPacket& packet, const TPacketIndex::TEntry& entry)
{
    return packet.pos == entry.Pos && packet.size == entry.Size;
}

// The length the container states, in source samples, 0 when it states
// none. It is what FFmpeg counts from the container: for Ogg the last page's
// granule position less the start, for MPEG audio without an info header
// an estimate from the bit rate, for ASF the header's play time less the
// preroll. An info header with its encoder tag tells an MP3 file's exactly.
std::int64_t ContainerSamples(const TMediaInput& input, const QString& path, bool mpegAudio)
{
    if (mpegAudio) {
        const std::int64_t gapless = MpegGaplessSamples(path);
        if (gapless > 0) return gapless;
    }
    const AVStream* stream = input.Stream();
    const AVRational sampleBase{1, input.Codec()->sample_rate};
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        std::int64_t duration = stream->duration;
        if (stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0) duration -= stream->start_time;
        return std::max<std::int64_t>(0, av_rescale_q(duration, stream->time_base, sampleBase));
    }
    const std::int64_t duration = input.Format()->duration;
    return duration > 0 ? av_rescale_q(duration, AV_TIME_BASE_Q, sampleBase) : 0;
}

} // namespace

TDecoder::TDecoder(int outputRate, int measureAtOpenMs)
    : FConverter(outputRate), FPacket(av_packet_alloc(), &FreePacket), FFrame(av_frame_alloc(), &FreeFrame),
      FOutputRate(outputRate), FMeasureAtOpenMs(measureAtOpenMs)
{
}

TDecoder::~TDecoder() = default;

TDecodeError TDecoder::OpenFile(const QString& path)
{
    if (FOpen || FInput.Format()) return DecodeErrorUnknown;
    if (FOutputRate <= 0 || FOutputRate > MaxOutputRate) return DecodeErrorIllParam;
    if (!FPacket || !FFrame) return DecodeErrorMem;
    TDecodeError result = FInput.OpenFile(path);
    if (result != DecodeOk) return result;
    FIndexed = true;
    FMpegAudio = std::strcmp(FInput.Format()->iformat->name, "mp3") == 0;
    const int rate = FInput.Codec()->sample_rate;
    FStatedSamples = ContainerSamples(FInput, path, FMpegAudio);
    if (rate > 0 && FStatedSamples > std::int64_t(rate) * FMeasureAtOpenMs / 1000) {
        // Measured by a second reading of its own, while this one plays.
        FPath = path;
        FIndex.Begin(FInput);
        return Opened();
    }
    result = FIndex.Build(FInput);
    if (result != DecodeOk) return result;
    return Opened();
}

TDecodeError TDecoder::OpenUrl(const QString& url, int timeoutMs)
{
    if (FOpen || FInput.Format()) return DecodeErrorUnknown;
    if (FOutputRate <= 0 || FOutputRate > MaxOutputRate) return DecodeErrorIllParam;
    if (!FPacket || !FFrame) return DecodeErrorMem;
    const TDecodeError result = FInput.OpenUrl(url, timeoutMs);
    if (result != DecodeOk) return result;
    FIndexed = false;
    return Opened();
}

TDecodeError TDecoder::Opened()
{
    const AVCodecContext* codec = FInput.Codec();
    FSourceRate = codec->sample_rate;
    FSourceChannels = codec->ch_layout.nb_channels;
    if (FSourceRate <= 0 || FSourceChannels <= 0) return DecodeErrorFileForm;
    if (FIndexed) {
        const std::int64_t samples = FIndex.Complete() ? FIndex.TotalSamples() : FStatedSamples;
        FLength = av_rescale_rnd(samples, FOutputRate, FSourceRate, AV_ROUND_UP);
    }
    else {
        // A download of known size has an estimated length; a live stream none.
        const std::int64_t duration = FInput.Format()->duration;
        FLength = FInput.Seekable() && duration > 0
                      ? av_rescale_rnd(duration, FOutputRate, AV_TIME_BASE, AV_ROUND_DOWN)
                      : 0;
    }
    FOpen = true;
    // Unmeasured, the input still stands at its first packet.
    if (!FIndexed || !FIndex.Complete()) return DecodeOk;
    const TDecodeError positioned = Seek(0);
    if (positioned != DecodeOk) FOpen = false;
    return positioned;
}

TDecodeError TDecoder::Seek(std::int64_t frame)
{
    if (!FOpen) return DecodeErrorUnknown;
    if (!FIndexed) return DecodeErrorNotAvail;
    if (frame < 0) return DecodeErrorPosition;
    if (!FIndex.Complete()) {
        // The index must reach the packet holding the frame, which tells
        // whether the file is as long as that; the container may be wrong.
        const TDecodeError indexed = IndexUpTo(av_rescale_rnd(frame, FSourceRate, FOutputRate, AV_ROUND_UP));
        if (indexed != DecodeOk) return indexed;
    }
    if (FIndex.Complete() && frame > FLength) return DecodeErrorPosition;
    FConverter.Reset();
    FError = DecodeOk;
    FFailure = DecodeOk;
    FPosition = frame;
    FHavePacket = false;
    if (FIndex.Complete() && frame == FLength) {
        FInputEnded = true;
        FDiscardOutput = 0;
        return DecodeOk;
    }

    // Resampled output can only restart on a source sample that falls
    // exactly on an output frame, a little ahead so the filter has history.
    std::int64_t feedFrom = frame;
    std::int64_t outputFrom = frame;
    if (FSourceRate != FOutputRate) {
        std::int64_t sourceBlock = 0;
        std::int64_t outputBlock = 0;
        TSampleConverter::Blocks(FSourceRate, FOutputRate, sourceBlock, outputBlock);
        const std::int64_t leadBlocks = (TSampleConverter::LeadSamples + sourceBlock - 1) / sourceBlock;
        const std::int64_t block = std::max<std::int64_t>(0, frame / outputBlock - leadBlocks);
        feedFrom = block * sourceBlock;
        outputFrom = block * outputBlock;
    }
    FFeedFrom = feedFrom;
    FDiscardOutput = frame - outputFrom;

    const std::size_t target = FIndex.PacketAt(feedFrom);
    const std::int64_t targetPos = FIndex[std::min(target, FIndex.Size() - 1)].Pos;
    std::size_t first = target;
    while (first > 0 && (target - first < WarmupPackets || targetPos - FIndex[first].Pos < WarmupBytes)) --first;
    return PositionInput(first);
}

TDecodeError TDecoder::PositionInput(std::size_t packet)
{
    AVFormatContext* format = FInput.Format();
    const int stream = FInput.Stream()->index;
    FInputEnded = false;
    for (int attempt = 0; attempt < SeekAttempts; ++attempt) {
        // Each failed attempt starts further back; the last one at the start.
        std::size_t from = attempt == SeekAttempts - 1 ? 0 : packet - std::min(packet, (std::size_t(8) << attempt) - 8);
        while (from > 0 && FIndex[from].Pts == AV_NOPTS_VALUE) --from;
        // MPEG audio demuxers guess timestamps in VBR files but land exactly
        // on a byte position; all others seek by their own timestamps.
        const int sought = FMpegAudio && attempt == 0
                               ? av_seek_frame(format, -1, FIndex[from].Pos, AVSEEK_FLAG_BYTE)
                               : av_seek_frame(format, stream, FIndex[from].Pts, AVSEEK_FLAG_BACKWARD);
        if (sought < 0) continue;
        avcodec_flush_buffers(FInput.Codec());

        std::size_t landed = TPacketIndex::npos;
        for (int read = 0; read < PacketsToRecognise && landed == TPacketIndex::npos; ++read) {
            av_packet_unref(FPacket.get());
            if (FInput.ReadPacket(FPacket.get()) < 0) break;
            landed = FIndex.Find(*FPacket);
        }
        if (landed == TPacketIndex::npos || landed > packet) continue;
        // Landed early: pass over whole packets without decoding them.
        while (landed < packet) {
            av_packet_unref(FPacket.get());
            if (FInput.ReadPacket(FPacket.get()) < 0) break;
            landed = SamePacket(*FPacket, FIndex[landed + 1]) ? landed + 1 : FIndex.Find(*FPacket);
            if (landed == TPacketIndex::npos) break;
        }
        if (landed != packet) continue;
        FHavePacket = true;
        FNextPacket = packet;
        FSourcePosition = FIndex[packet].Start;
        return DecodeOk;
    }
    av_packet_unref(FPacket.get());
    FFailure = DecodeErrorUnknown;
    return FFailure;
}

int TDecoder::Read(float* out, int frames)
{
    if (!FOpen) return Fail(DecodeErrorUnknown);
    if (frames < 0 || (frames > 0 && !out)) return Fail(DecodeErrorIllParam);
    // A failed input stays failed; only a seek of a file tries again.
    if (FFailure != DecodeOk) return Fail(FFailure);
    int done = 0;
    while (done < frames) {
        if (FIndexed && FIndex.Complete() && FPosition >= FLength) break;
        const std::int64_t available = FConverter.Available();
        if (available > 0 && FDiscardOutput > 0) {
            FDiscardOutput -= FConverter.Discard(int(std::min<std::int64_t>(FDiscardOutput, available)));
            continue;
        }
        if (available > 0) {
            std::int64_t wanted = frames - done;
            if (FIndexed && FIndex.Complete()) wanted = std::min(wanted, FLength - FPosition);
            const int taken = FConverter.Take(out + std::ptrdiff_t(done) * Channels, int(wanted));
            done += taken;
            FPosition += taken;
            continue;
        }
        if (FInputEnded) {
            // A file ends at its length even where the decoder gave less.
            if (!FIndexed || FPosition >= FLength) break;
            const int silence = int(std::min<std::int64_t>(frames - done, FLength - FPosition));
            std::fill_n(out + std::ptrdiff_t(done) * Channels, std::size_t(silence) * Channels, 0.0f);
            done += silence;
            FPosition += silence;
            continue;
        }
        // Converted straight into out where it fits, unless the seek's
        // lead is still to be thrown away.
        if (FDiscardOutput == 0) FConverter.SetTarget(out + std::ptrdiff_t(done) * Channels, frames - done);
        const TDecodeError decoded = DecodeMore();
        int direct = FConverter.TakeTarget();
        // Nothing past the length, which the measuring may have found meanwhile.
        if (FIndexed && FIndex.Complete()) direct = int(std::clamp<std::int64_t>(FLength - FPosition, 0, direct));
        done += direct;
        FPosition += direct;
        if (decoded != DecodeOk) {
            FFailure = decoded;
            FError = decoded;
            // What was decoded before the failure still counts.
            return done > 0 ? done : -1;
        }
    }
    return done;
}

int TDecoder::Fail(TDecodeError error)
{
    FError = error;
    return -1;
}

TDecodeError TDecoder::DecodeMore()
{
    if (!FHavePacket) {
        const int read = FInput.ReadPacket(FPacket.get());
        if (read == AVERROR_EOF) return FinishInput();
        if (read < 0) {
            if (FInput.Aborted()) return DecodeErrorUnknown;
            if (read == AVERROR(ETIMEDOUT)) return DecodeErrorTimeout;
            // A damaged file plays up to where it can be read. A stream
            // whose server closes the connection reports an I/O error
            // rather than its end when it had no length: it is over either way.
            return FinishInput();
        }
    }
    FHavePacket = false;
    return DecodePacket(FPacket.get());
}

TDecodeError TDecoder::DecodePacket(AVPacket* packet)
{
    int expected = -1;
    if (FIndexed) {
        const TDecodeError indexed = IndexPacket(*packet);
        if (indexed != DecodeOk) {
            av_packet_unref(packet);
            return indexed;
        }
        std::size_t entry = FNextPacket;
        if (entry >= FIndex.Size() || !SamePacket(*packet, FIndex[entry])) {
            entry = FIndex.Find(*packet);
            if (entry == TPacketIndex::npos) {
                av_packet_unref(packet);
                return DecodeOk;
            }
        }
        TPacketIndex::ApplyTrimming(*packet, FIndex[entry]);
        FNextPacket = entry + 1;
        FSourcePosition = FIndex[entry].Start;
        expected = FIndex[entry].Samples;
    }
    const int sent = avcodec_send_packet(FInput.Codec(), packet);
    av_packet_unref(packet);
    // A packet the decoder refuses becomes silence of its length.
    if (sent < 0) return expected > 0 ? DeliverSilence(expected) : DecodeOk;
    return ReceiveFrames(expected);
}

TDecodeError TDecoder::FinishInput()
{
    // The tail and the silence up to the length need the whole index.
    if (FIndexed) {
        const TDecodeError indexed = IndexUpTo(std::numeric_limits<std::int64_t>::max());
        if (indexed != DecodeOk) return indexed;
    }
    FInputEnded = true;
    if (avcodec_send_packet(FInput.Codec(), nullptr) >= 0) {
        const TDecodeError received = ReceiveFrames(FIndexed ? FIndex.TailSamples() : -1);
        if (received != DecodeOk) return received;
    }
    return FConverter.Drain();
}

TDecodeError TDecoder::ReceiveFrames(int expected)
{
    AVCodecContext* codec = FInput.Codec();
    int produced = 0;
    while (avcodec_receive_frame(codec, FFrame.get()) >= 0) {
        int count = FFrame->nb_samples;
        // An indexed packet gives exactly what it gave when it was counted.
        if (expected >= 0) count = std::min(count, expected - produced);
        const TDecodeError delivered = Deliver(*FFrame, count);
        av_frame_unref(FFrame.get());
        if (delivered != DecodeOk) return delivered;
        produced += count;
    }
    if (expected > produced) return DeliverSilence(expected - produced);
    return DecodeOk;
}

TDecodeError TDecoder::Deliver(const AVFrame& frame, int count)
{
    if (count <= 0) return DecodeOk;
    const int skipped = int(std::clamp<std::int64_t>(FFeedFrom - FSourcePosition, 0, count));
    FSourcePosition += count;
    return FConverter.Feed(frame, skipped, count - skipped);
}

TDecodeError TDecoder::DeliverSilence(int count)
{
    if (count <= 0) return DecodeOk;
    const int skipped = int(std::clamp<std::int64_t>(FFeedFrom - FSourcePosition, 0, count));
    FSourcePosition += count;
    return FConverter.FeedSilence(count - skipped);
}

bool TDecoder::IndexStep()
{
    if (LengthKnown() || FIndexError != DecodeOk) return false;
    return ExtendIndex() == DecodeOk && !LengthKnown();
}

TDecodeError TDecoder::ExtendIndex()
{
    if (FIndexError != DecodeOk) return FIndexError;
    if (!FScanInput.Format()) {
        FIndexError = FScanInput.OpenFile(FPath);
        if (FIndexError != DecodeOk) return FIndexError;
    }
    FIndexError = FIndex.Extend(FScanInput, IndexStepPackets);
    if (FIndexError == DecodeOk && FIndex.Complete()) {
        FLength = av_rescale_rnd(FIndex.TotalSamples(), FOutputRate, FSourceRate, AV_ROUND_UP);
        // Its demuxer and decoder are of no more use.
        FScanInput.Close();
    }
    return FIndexError;
}

TDecodeError TDecoder::IndexUpTo(std::int64_t sample)
{
    while (!FIndex.Complete() && FIndex.TotalSamples() <= sample) {
        const TDecodeError extended = ExtendIndex();
        if (extended != DecodeOk) return extended;
    }
    return DecodeOk;
}

TDecodeError TDecoder::IndexPacket(const AVPacket& packet)
{
    // Played from the start, the packets come in the order the index has
    // them; the measuring stays ahead of them, past every packet that
    // shares the byte position (an Ogg page) of the one to decode.
    while (!FIndex.Complete() && (FNextPacket >= FIndex.Size() || FIndex[FIndex.Size() - 1].Pos <= packet.pos)) {
        const TDecodeError extended = ExtendIndex();
        if (extended != DecodeOk) return extended;
    }
    return DecodeOk;
}
