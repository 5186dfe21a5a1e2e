#include "platform/mediainfo/MpegInfo.h"

#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// How far past the tags at its start a file's first frame is looked for.
// Encoders put it right there; what junk some tools leave before it takes
// a few kilobytes.
constexpr std::int64_t MaxFrameSearch = 256 * 1024;

struct TFrameHeader {
    int Version = 0;  // raw field
    int Layer = 0;    // raw field
    int BitRate = 0;  // kbit/s
    int SampleRate = 0;
    int ChannelMode = 0;
    int SamplesPerFrame = 0;
    int Length = 0;  // bytes, padding included
};

constexpr int BitRates[2][3][15] = {
    // MPEG 1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG 2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int SampleRates[4][3] = {
    {11025, 12000, 8000},  // 2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000}, // 2
    {44100, 48000, 32000}, // 1
};

// A header's fields but the channel mode and the padding, for every value
// of the bits that give them: version, layer, bit rate and sample rate
// index. Frames are walked by the thousand, and a table spares the
// divisions. Free format, whose frame length no header gives, counts as
// invalid, as do the reserved values; an invalid entry has no sample rate.
struct TFrameKind {
    TFrameHeader Header;
    int PaddingBytes = 0;
};

constexpr std::array<TFrameKind, 1024> MakeFrameKinds()
{
    std::array<TFrameKind, 1024> kinds{};
    for (int index = 0; index < 1024; ++index) {
        TFrameHeader& h = kinds[index].Header;
        h.Version = index >> 8;
        h.Layer = (index >> 6) & 3;
        const int rateIndex = (index >> 2) & 15;
        const int sampleIndex = index & 3;
        if (h.Version == 1 || h.Layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) continue;
        const bool mpeg1 = h.Version == 3;
        const int layerIndex = 3 - h.Layer;  // 0 = layer I
        h.BitRate = BitRates[mpeg1 ? 0 : 1][layerIndex][rateIndex];
        h.SampleRate = SampleRates[h.Version][sampleIndex];
        if (layerIndex == 0) {
            h.SamplesPerFrame = 384;
            h.Length = 12 * h.BitRate * 1000 / h.SampleRate * 4;
            kinds[index].PaddingBytes = 4;
        } else {
            h.SamplesPerFrame = (layerIndex == 2 && !mpeg1) ? 576 : 1152;
            h.Length = h.SamplesPerFrame / 8 * h.BitRate * 1000 / h.SampleRate;
            kinds[index].PaddingBytes = 1;
        }
    }
    return kinds;
}

constexpr std::array<TFrameKind, 1024> FrameKinds = MakeFrameKinds();

// The header at p, when the four bytes are a valid one.
std::optional<TFrameHeader> ParseHeader(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const TFrameKind& kind = FrameKinds[((p[1] >> 1) & 0x0F) << 6 | ((p[2] >> 2) & 0x3F)];
    if (kind.Header.SampleRate == 0) return std::nullopt;
    TFrameHeader h = kind.Header;
    h.ChannelMode = p[3] >> 6;
    if (p[2] & 0x02) h.Length += kind.PaddingBytes;
    return h;
}

bool SameStream(const TFrameHeader& a, const TFrameHeader& b)
{
    return a.Version == b.Version && a.Layer == b.Layer && a.SampleRate == b.SampleRate;
}

std::optional<TFrameHeader> HeaderAt(TFileBytes& bytes, std::int64_t offset)
{
    const unsigned char* p = bytes.Get(offset, 4);
    return p ? ParseHeader(p) : std::nullopt;
}

// The bytes taken by ID3v2 tags at the start of the file.
std::int64_t SkipId3v2(TFileBytes& bytes)
{
    std::int64_t offset = 0;
    while (const unsigned char* h = bytes.Get(offset, 10)) {
        if (std::memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) break;
        const std::int64_t body = std::int64_t(h[6]) << 21 | h[7] << 14 | h[8] << 7 | h[9];
        offset += 10 + body + ((h[5] & 0x10) ? 10 : 0);
    }
    return offset;
}

// A tag at the end of a file is not audio. Tag writers stack them: an APE
// tag or Lyrics3 block before an ID3v1 tag, an ID3v2 tag with its footer
// appended. Returns the size of the one ending at end, 0 when none does.
std::int64_t TrailingTagSize(TFileBytes& bytes, std::int64_t end)
{
    if (end >= 128 && std::memcmp(bytes.Get(end - 128, 3), "TAG", 3) == 0) return 128;
    if (end >= 32) {
        const unsigned char* footer = bytes.Get(end - 32, 32);
        if (std::memcmp(footer, "APETAGEX", 8) == 0) {
            const std::int64_t tagSize = ReadLE32(footer + 12);
            const bool hasHeader = ReadLE32(footer + 20) & 0x80000000u;
            return tagSize + (hasHeader ? 32 : 0);
        }
    }
    // Lyrics3 version 2: six decimal digits of the size before "LYRICS200".
    if (end >= 15) {
        const unsigned char* footer = bytes.Get(end - 15, 15);
        if (std::memcmp(footer + 6, "LYRICS200", 9) == 0
            && std::all_of(footer, footer + 6, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
            std::int64_t size = 0;
            for (int i = 0; i < 6; ++i) size = size * 10 + (footer[i] - '0');
            return size + 15;
        }
    }
    if (end >= 10) {
        const unsigned char* footer = bytes.Get(end - 10, 10);
        if (std::memcmp(footer, "3DI", 3) == 0 && !((footer[6] | footer[7] | footer[8] | footer[9]) & 0x80))
            return 20 + (std::int64_t(footer[6]) << 21 | footer[7] << 14 | footer[8] << 7 | footer[9]);
    }
    return 0;
}

// The end of the audio: before every tag at the end of the file. A tag
// there cannot begin before start, where the tags at the file's start end:
// one that claims more is no tag, whatever the size of those before it.
std::int64_t AudioEnd(TFileBytes& bytes, std::int64_t start)
{
    std::int64_t end = bytes.Size();
    while (const std::int64_t tag = TrailingTagSize(bytes, end)) {
        if (tag > end - start) break;
        end -= tag;
    }
    return end;
}

// The first header that the header right after its frame confirms, within
// a bounded stretch: a file without audio is refused having read no more
// than that, however large it is.
std::optional<std::int64_t> FindFirstFrame(TFileBytes& bytes, std::int64_t start, std::int64_t end)
{
    const std::int64_t searchEnd = std::min(end, start + MaxFrameSearch);
    for (std::int64_t offset = start; offset + 4 <= searchEnd; ++offset) {
        const auto header = HeaderAt(bytes, offset);
        if (!header) continue;
        const std::int64_t next = offset + header->Length;
        if (next == end) return offset;  // a file of one frame
        if (next + 4 > end) continue;
        const auto second = HeaderAt(bytes, next);
        if (second && SameStream(*header, *second)) return offset;
    }
    return std::nullopt;
}

// The frame count of a Xing/Info or VBRI header in the first frame.
struct TInfoHeader {
    std::int64_t Frames = 0;
    bool Vbr = false;
};

std::optional<TInfoHeader> ReadInfoHeader(TFileBytes& bytes, std::int64_t start, const TFrameHeader& h,
                                          std::int64_t available)
{
    if (h.Layer != 1) return std::nullopt;
    const bool mono = h.ChannelMode == 3;
    const int sideInfo = h.Version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::int64_t xing = 4 + sideInfo;
    if (xing + 12 <= available && h.Length >= xing + 12) {
        const unsigned char* tag = bytes.Get(start + xing, 12);
        if (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0) {
            const std::uint32_t flags = ReadBE32(tag + 4);
            if (!(flags & 1u)) return std::nullopt;
            return TInfoHeader{ReadBE32(tag + 8), std::memcmp(tag, "Xing", 4) == 0};
        }
    }
    constexpr std::int64_t vbri = 4 + 32;
    if (vbri + 18 <= available && h.Length >= vbri + 18) {
        const unsigned char* tag = bytes.Get(start + vbri, 18);
        if (std::memcmp(tag, "VBRI", 4) == 0) return TInfoHeader{ReadBE32(tag + 14), true};
    }
    return std::nullopt;
}

struct TFrameWalk {
    std::int64_t Frames = 0;
    std::int64_t End = 0;
    bool Vbr = false;
};

// The frames of one stream from start, one right after the other.
TFrameWalk WalkFrames(TFileBytes& bytes, std::int64_t start, std::int64_t end, const TFrameHeader& first)
{
    TFrameWalk walk;
    walk.End = start;
    while (walk.End + 4 <= end) {
        const auto frame = HeaderAt(bytes, walk.End);
        if (!frame || !SameStream(first, *frame)) break;
        if (frame->BitRate != first.BitRate) walk.Vbr = true;
        walk.End = std::min(end, walk.End + frame->Length);
        ++walk.Frames;
    }
    return walk;
}

} // namespace

std::int64_t TMpegInfo::Seconds() const
{
    if (SampleRate <= 0) return 0;
    return Frames * SamplesPerFrame / SampleRate;
}

TMpegInfo ReadMpegInfo(TFileBytes& bytes)
{
    const std::int64_t start = SkipId3v2(bytes);
    const std::int64_t end = AudioEnd(bytes, start);
    const auto first = FindFirstFrame(bytes, start, end);
    if (!first) throw EBrondalo(QStringLiteral("%1: no MPEG audio frame").arg(bytes.Name()));

    const TFrameHeader header = *HeaderAt(bytes, *first);
    TMpegInfo info;
    info.VersionField = header.Version;
    info.LayerField = header.Layer;
    info.ChannelMode = header.ChannelMode;
    info.SampleRate = header.SampleRate;
    info.SamplesPerFrame = header.SamplesPerFrame;
    info.BitRate = header.BitRate;

    std::int64_t audioStart = *first;
    std::int64_t audioEnd = end;
    if (const auto infoHeader = ReadInfoHeader(bytes, *first, header, end - *first)) {
        info.Frames = infoHeader->Frames;
        info.Vbr = infoHeader->Vbr;
        audioStart += header.Length;
    } else {
        // Without a header that counts them, the frames are counted while
        // they follow each other: what follows the last one (a tag, zeros)
        // is not audio, however much of it there is.
        const TFrameWalk walk = WalkFrames(bytes, audioStart, end, header);
        info.Frames = walk.Frames;
        info.Vbr = walk.Vbr;
        audioEnd = walk.End;
    }
    const std::int64_t audioBytes = audioEnd - audioStart;
    if (info.Vbr && info.Frames > 0) {
        const double seconds = double(info.Frames) * info.SamplesPerFrame / info.SampleRate;
        info.BitRate = int(double(audioBytes) * 8.0 / seconds / 1000.0);
    }
    return info;
}

std::optional<std::int64_t> FirstMpegFrame(TFileBytes& bytes)
{
    const std::int64_t start = SkipId3v2(bytes);
    return FindFirstFrame(bytes, start, AudioEnd(bytes, start));
}

TMpegInfo ReadMpegInfo(const QString& fileName)
{
    TFileBytes bytes(fileName);
    return ReadMpegInfo(bytes);
}

TMpegInfo ParseMpegInfo(const unsigned char* data, std::int64_t size, const QString& name)
{
    TFileBytes bytes(data, size, name);
    return ReadMpegInfo(bytes);
}
