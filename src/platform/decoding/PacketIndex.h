#pragma once

#include "platform/decoding/DecodeError.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TMediaInput;
struct AVPacket;

// Where a file's packets are and how many samples each one decodes to,
// measured once by reading the whole file from its start, at once or in
// steps while the file already plays from its start. It makes the
// length exact where containers only estimate it, and it lets a seek find
// out where the demuxer really landed, since demuxers guess timestamps after
// a seek in files without an index.
//
// Sample counts are what the decoder yields after the trimming the demuxer
// asks for (encoder delay and padding). Codecs whose packets always decode
// to their stated duration are counted from the packets alone, and so is
// WMA whose blocks each decode to one frame once the first ones have
// shown its length; all others are decoded once.
class TPacketIndex {
public:
    enum class TCounting { Durations, VorbisDurations, WmaFrames, Decoding };

    struct TEntry {
        std::int64_t Pts;    // the demuxer's timestamp (stream time base) when read from the start
        std::int64_t Pos;    // byte position the demuxer reports
        std::int64_t Start;  // decoded sample position of the packet's first sample
        std::int32_t Size;
        std::int32_t Samples;  // samples the packet decodes to
        std::uint32_t Skip;    // trimming the demuxer attached: samples skipped at the start
        std::uint32_t Discard; // and samples discarded at the end
    };

    // Reads the input from its current position (its start) to the end.
    // Leaves the input at its end and the decoder to be flushed.
    TDecodeError Build(TMediaInput& input);
    // The same in steps: Begin, then Extend until Complete(). Until then the
    // entries are those of the first packets and TotalSamples() their sum.
    void Begin(const TMediaInput& input);
    TDecodeError Extend(TMediaInput& input, int packets);
    bool Complete() const { return FComplete; }

    std::size_t Size() const { return FEntries.size(); }
    const TEntry& operator[](std::size_t i) const { return FEntries[i]; }
    // Samples the decoder still gives when flushed after the last packet.
    int TailSamples() const { return FTailSamples; }
    std::int64_t TotalSamples() const { return FTotalSamples; }

    // The packet whose samples include the sample position: the index of an
    // entry, or Size() for positions in the tail or at the very end.
    std::size_t PacketAt(std::int64_t sample) const;
    // The entry that a packet read after a seek is, or npos when it is none
    // of them. Byte position and size identify it; the timestamp decides
    // only between packets that share both, since demuxers may number
    // packets anew after a seek.
    std::size_t Find(const AVPacket& packet) const;
    static constexpr std::size_t npos = std::size_t(-1);

    // Puts the trimming recorded for an entry on a packet read again, so the
    // decoder trims exactly as it did when the samples were counted.
    static void ApplyTrimming(AVPacket& packet, const TEntry& entry);

private:
    void Add(const AVPacket& packet, int samples);

    std::vector<TEntry> FEntries;
    int FTailSamples = 0;
    std::int64_t FTotalSamples = 0;
    bool FPositionsOrdered = true;
    TCounting FCounting = TCounting::Durations;
    bool FComplete = false;
    // Skipping asked for by a packet and not yet used up by the samples.
    std::int64_t FPendingSkip = 0;
    // WMA: the samples the last block decoded to, and its frame length once
    // two blocks in a row gave the same.
    int FLastBlockSamples = 0;
    int FFrameSamples = 0;
};
