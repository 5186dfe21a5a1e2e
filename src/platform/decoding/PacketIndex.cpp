#include "platform/decoding/PacketIndex.h"

#include "platform/decoding/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr std::size_t TrimmingSize = 10;

// WMA 1 and 2 keep frames whole within a block unless the stream uses the
// bit reservoir (bit 1 of the flags in the codec's extra data), where a
// frame spans blocks and a block's count depends on the one before.
bool WmaWithoutReservoir(const AVCodecContext& codec)
{
    // Where the flags lie; extra data too short for them means none set.
    int flagsAt = 0;
    if (codec.codec_id == AV_CODEC_ID_WMAV1)
        flagsAt = 2;
    else if (codec.codec_id == AV_CODEC_ID_WMAV2)
        flagsAt = 4;
    else
        return false;
    const int flags = codec.extradata_size >= flagsAt + 2 ? AV_RL16(codec.extradata + flagsAt) : 0;
    return codec.block_align > 0 && (flags & 2) == 0;
}

// MPEG audio frames and PCM blocks decode to exactly the duration the
// demuxer states, before the trimming it asks for. Vorbis packets do too,
// the trimming already taken off by the Ogg demuxer, except the very first,
// which only primes the decoder's overlap. WMA without the bit reservoir
// decodes each block to one frame of a fixed length, the decoder's start
// swallowing whole frames: once two blocks in a row gave the same count,
// every further block and the flush at the end give it too. Every other
// codec has to be decoded to know.
TPacketIndex::TCounting CountingOf(const AVCodecContext& context)
{
    const AVCodecID codec = context.codec_id;
    if (codec == AV_CODEC_ID_VORBIS) return TPacketIndex::TCounting::VorbisDurations;
    if (WmaWithoutReservoir(context)) return TPacketIndex::TCounting::WmaFrames;
    if (codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3
        || (av_get_exact_bits_per_sample(codec) > 0 && codec >= AV_CODEC_ID_FIRST_AUDIO
            && codec < AV_CODEC_ID_ADPCM_IMA_QT))
        return TPacketIndex::TCounting::Durations;
    return TPacketIndex::TCounting::Decoding;
}

struct TPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Counts the samples the decoder hands out until it wants more input.
int ReceiveAll(AVCodecContext* codec, AVFrame* frame)
{
    int samples = 0;
    while (avcodec_receive_frame(codec, frame) >= 0) {
        samples += frame->nb_samples;
        av_frame_unref(frame);
    }
    return samples;
}

// The decoder's own trimming of one frame, as libavcodec applies it: a skip
// larger than the frame swallows it and carries on into the next, padding
// is cut only from a frame that keeps samples and holds all of it.
int TrimmedSamples(int samples, std::uint32_t discard, std::int64_t& pendingSkip)
{
    if (pendingSkip > 0) {
        if (samples <= pendingSkip) {
            pendingSkip -= samples;
            return 0;
        }
        samples -= int(pendingSkip);
        pendingSkip = 0;
    }
    if (discard > 0 && discard <= std::uint32_t(samples)) samples -= int(discard);
    return samples;
}

} // namespace

TDecodeError TPacketIndex::Build(TMediaInput& input)
{
    Begin(input);
    while (!FComplete) {
        const TDecodeError error = Extend(input, std::numeric_limits<int>::max());
        if (error != DecodeOk) return error;
    }
    return DecodeOk;
}

void TPacketIndex::Begin(const TMediaInput& input)
{
    FEntries.clear();
    FTailSamples = 0;
    FTotalSamples = 0;
    FPositionsOrdered = true;
    FCounting = CountingOf(*input.Codec());
    FComplete = false;
    FPendingSkip = 0;
    FLastBlockSamples = 0;
    FFrameSamples = 0;
}

TDecodeError TPacketIndex::Extend(TMediaInput& input, int packets)
{
    if (FComplete) return DecodeOk;
    std::unique_ptr<AVPacket, TPacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, TFrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return DecodeErrorMem;
    AVCodecContext* codec = input.Codec();
    const AVStream* stream = input.Stream();
    const AVRational sampleBase{1, codec->sample_rate};
    for (int done = 0;;) {
        const int read = input.ReadPacket(packet.get());
        if (read == AVERROR_EOF) break;
        // A damaged file ends where it can no longer be read, as playing it would.
        if (read < 0) {
            if (input.Aborted()) return DecodeErrorUnknown;
            break;
        }
        int samples = 0;
        if (FCounting == TCounting::VorbisDurations) {
            if (!FEntries.empty() && packet->duration > 0)
                samples = int(av_rescale_q(packet->duration, stream->time_base, sampleBase));
        }
        else if (FCounting == TCounting::WmaFrames) {
            // A block cut short decodes to nothing.
            const int blocks = packet->size / codec->block_align;
            if (FFrameSamples > 0) {
                samples = FFrameSamples * blocks;
            } else {
                if (avcodec_send_packet(codec, packet.get()) >= 0) samples = ReceiveAll(codec, frame.get());
                const int last = std::exchange(FLastBlockSamples, blocks == 1 ? samples : 0);
                if (blocks == 1 && samples > 0 && samples == last) FFrameSamples = samples;
            }
        }
        else if (FCounting == TCounting::Decoding || packet->duration <= 0) {
            if (avcodec_send_packet(codec, packet.get()) >= 0) samples = ReceiveAll(codec, frame.get());
        }
        else {
            std::size_t size = 0;
            const std::uint8_t* trimming = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            std::uint32_t discard = 0;
            if (trimming && size >= TrimmingSize) {
                FPendingSkip = AV_RL32(trimming);
                discard = AV_RL32(trimming + 4);
            }
            samples = TrimmedSamples(int(av_rescale_q(packet->duration, stream->time_base, sampleBase)), discard,
                                     FPendingSkip);
        }
        Add(*packet, samples);
        av_packet_unref(packet.get());
        if (++done >= packets) return DecodeOk;
    }
    if (FCounting == TCounting::WmaFrames && FFrameSamples > 0)
        FTailSamples = FFrameSamples;
    else if ((FCounting == TCounting::Decoding || FCounting == TCounting::WmaFrames)
             && avcodec_send_packet(codec, nullptr) >= 0)
        FTailSamples = ReceiveAll(codec, frame.get());
    FTotalSamples += FTailSamples;
    FComplete = true;
    return DecodeOk;
}

void TPacketIndex::Add(const AVPacket& packet, int samples)
{
    TEntry entry{packet.pts, packet.pos, FTotalSamples, packet.size, samples, 0, 0};
    std::size_t size = 0;
    const std::uint8_t* trimming = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (trimming && size >= TrimmingSize) {
        entry.Skip = AV_RL32(trimming);
        entry.Discard = AV_RL32(trimming + 4);
    }
    if (packet.pos < 0 || (!FEntries.empty() && packet.pos < FEntries.back().Pos)) FPositionsOrdered = false;
    FEntries.push_back(entry);
    FTotalSamples += samples;
}

std::size_t TPacketIndex::PacketAt(std::int64_t sample) const
{
    const auto found = std::partition_point(FEntries.begin(), FEntries.end(), [sample](const TEntry& entry) {
        return entry.Start + entry.Samples <= sample;
    });
    return std::size_t(found - FEntries.begin());
}

std::size_t TPacketIndex::Find(const AVPacket& packet) const
{
    if (!FPositionsOrdered || packet.pos < 0) return npos;
    auto entry = std::lower_bound(FEntries.begin(), FEntries.end(), packet.pos,
                                  [](const TEntry& e, std::int64_t pos) { return e.Pos < pos; });
    std::size_t candidate = npos;
    int candidates = 0;
    for (; entry != FEntries.end() && entry->Pos == packet.pos; ++entry) {
        if (entry->Size != packet.size) continue;
        const std::size_t index = std::size_t(entry - FEntries.begin());
        if (entry->Pts == packet.pts) return index;
        if (candidates++ == 0) candidate = index;
    }
    return candidates == 1 ? candidate : npos;
}

void TPacketIndex::ApplyTrimming(AVPacket& packet, const TEntry& entry)
{
    std::size_t size = 0;
    std::uint8_t* trimming = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!entry.Skip && !entry.Discard) {
        // An empty entry is ignored by the decoder.
        if (trimming) av_packet_shrink_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 0);
        return;
    }
    if (!trimming || size < TrimmingSize) {
        // Replaces an entry of the same type.
        trimming = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, TrimmingSize);
        if (!trimming) return;
    }
    std::fill(trimming, trimming + TrimmingSize, std::uint8_t(0));
    AV_WL32(trimming, entry.Skip);
    AV_WL32(trimming + 4, entry.Discard);
}
