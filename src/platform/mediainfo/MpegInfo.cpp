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

// The entry of FrameKinds for the second and third header bytes.
int KindIndex(const unsigned char* p)
{
    return ((p[1] >> 1) & 0x0F) << 6 | ((p[2] >> 2) & 0x3F);
}

// The header at p, when the four bytes are a valid one.
std::optional<TFrameHeader> ParseHeader(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const TFrameKind& kind = FrameKinds[KindIndex(p)];
    if (kind.Header.SampleRate == 0) return std::nullopt;
    TFrameHeader h = kind.Header;
    h.ChannelMode = p[3] >> 6;
    if (p[2] & 0x02) h.Length += kind.PaddingBytes;
    return h;
}

// The bit rate index sits in the high four bits of the third byte.
constexpr int LowestRateIndex = 1 << 2;

// The length of the smallest frame of the header's stream: that of its
// lowest bit rate, unpadded.
int SmallestFrameLength(const unsigned char* p)
{
    return FrameKinds[(KindIndex(p) & ~0x3C) | LowestRateIndex].Header.Length;
}

// A header in free format: valid but for its bit rate index of 0, which
// leaves the frame length to the distance from the next header.
bool IsFreeFormatHeader(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || (p[2] & 0xF0) != 0) return false;
    return FrameKinds[KindIndex(p) | LowestRateIndex].Header.SampleRate != 0;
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

// The size of the ID3v2 tag whose header is at h (10 bytes), its footer
// included; 0 where h holds no tag header.
std::int64_t Id3v2TagSize(const unsigned char* h)
{
    if (std::memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) return 0;
    const std::int64_t body = std::int64_t(h[6]) << 21 | h[7] << 14 | h[8] << 7 | h[9];
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// The bytes taken by ID3v2 tags at the start of the file.
std::int64_t SkipId3v2(TFileBytes& bytes)
{
    std::int64_t offset = 0;
    while (const unsigned char* h = bytes.Get(offset, 10)) {
        const std::int64_t tag = Id3v2TagSize(h);
        if (tag == 0) break;
        offset += tag;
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

// How far ahead of a header a search may look, in one piece of the file:
// past the longest frame a header gives (2,881 bytes: Layer II at
// 160 kbit/s and 8 kHz) and the four bytes of the header after it.
constexpr std::int64_t Lookahead = 4096;

// The size of a tag that begins at offset inside the stream, where files
// were joined end to end with their tags between them: an ID3v2 tag, an
// ID3v1 tag or an APE tag with its header. 0 where none begins there or
// where it would run past end.
std::int64_t InnerTagSize(TFileBytes& bytes, std::int64_t offset, std::int64_t end)
{
    const std::int64_t room = end - offset;
    if (room < 10) return 0;
    const unsigned char* h = bytes.Get(offset, std::min<std::int64_t>(room, 32));
    std::int64_t size = 0;
    if (h[0] == 'I') {
        size = Id3v2TagSize(h);
    } else if (h[0] == 'T') {
        if (std::memcmp(h, "TAG", 3) == 0) size = 128;
    } else if (h[0] == 'A' && room >= 32) {
        // An APE tag read from its front: the size counts all but the header.
        if (std::memcmp(h, "APETAGEX", 8) == 0 && (ReadLE32(h + 20) & 0x20000000u))
            size = 32 + std::int64_t(ReadLE32(h + 12));
    }
    return size <= room ? size : 0;
}

// Whether the header at offset, of the stream's kind, is borne out by what
// follows its frame: the end of the audio, another header of the stream,
// or, where tags may come between, a tag.
bool Confirmed(TFileBytes& bytes, std::int64_t offset, std::int64_t end, const TFrameHeader& stream, bool tagMayFollow)
{
    const unsigned char* p = bytes.Get(offset, std::min(end - offset, Lookahead));
    const auto header = ParseHeader(p);
    if (!header || !SameStream(*header, stream)) return false;
    const std::int64_t next = offset + header->Length;
    if (next == end) return true;
    if (next + 4 > end) return false;
    const auto second = ParseHeader(p + header->Length);
    if (second && SameStream(*second, stream)) return true;
    return tagMayFollow && InnerTagSize(bytes, next, end) > 0;
}

// The end of the bounded stretch after the leading tags where the first
// frame is looked for: a file without audio is refused having read no more
// than that, however large it is.
std::int64_t SearchEnd(std::int64_t start, std::int64_t end)
{
    return std::min(end, start + MaxFrameSearch);
}

// The first header that the headers of the next two frames confirm (or
// the end of the audio), within the bounded stretch. Two, since junk before
// the audio and the frames of a free-format stream hold a header the one
// after it seems to confirm now and then.
std::optional<std::int64_t> FindFirstFrame(TFileBytes& bytes, std::int64_t start, std::int64_t end)
{
    const std::int64_t searchEnd = SearchEnd(start, end);
    for (std::int64_t offset = start; offset + 4 <= searchEnd; ++offset) {
        const auto header = ParseHeader(bytes.Get(offset, 4));
        if (!header || !Confirmed(bytes, offset, end, *header, false)) continue;
        const std::int64_t next = offset + header->Length;
        if (next == end || Confirmed(bytes, next, end, *header, false)) return offset;
    }
    return std::nullopt;
}

// Where the stream goes on after damaged bytes or junk, searched from
// offset on: the first confirmed header of the stream, or the first tag.
std::optional<std::int64_t> Resynchronise(TFileBytes& bytes, std::int64_t offset, std::int64_t end,
                                          const TFrameHeader& stream)
{
    for (; offset + 4 <= end; ++offset) {
        const unsigned char first = *bytes.Get(offset, 4);
        if (first == 0xFF) {
            if (Confirmed(bytes, offset, end, stream, true)) return offset;
        } else if ((first == 'I' || first == 'T' || first == 'A') && InnerTagSize(bytes, offset, end) > 0) {
            return offset;
        }
    }
    return std::nullopt;
}

// Whether a free-format stream starts between start and searchEnd: three
// headers without a bit rate, each at the same distance from the last but
// for the padding.
bool HoldsFreeFormat(TFileBytes& bytes, std::int64_t start, std::int64_t searchEnd, std::int64_t end)
{
    // The longest free-format frame a header allows is below 4 kB.
    constexpr std::int64_t MaxLength = 4096;
    constexpr std::int64_t MaxPadding = 4;
    const auto sameKind = [](const unsigned char* a, const unsigned char* b) {
        return b[0] == a[0] && b[1] == a[1] && (b[2] & 0xFC) == (a[2] & 0xFC);
    };
    for (std::int64_t offset = start; offset + 4 <= searchEnd; ++offset) {
        const std::int64_t room = std::min(end - offset, 2 * (MaxLength + MaxPadding) + 4);
        const unsigned char* p = bytes.Get(offset, room);
        if (!IsFreeFormatHeader(p)) continue;
        for (std::int64_t length = 5; length <= MaxLength && length + 4 <= room; ++length) {
            if (!sameKind(p, p + length)) continue;
            for (std::int64_t next = 2 * length - MaxPadding; next <= 2 * length + MaxPadding; ++next)
                if (next + 4 <= room && sameKind(p, p + next)) return true;
        }
    }
    return false;
}

// The frame count of a Xing/Info or VBRI header in the first frame, with
// the bytes of the stream it counts from that frame on, where it gives them.
struct TInfoHeader {
    std::int64_t Frames = 0;
    std::optional<std::int64_t> Bytes;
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
            TInfoHeader info{ReadBE32(tag + 8), std::nullopt, std::memcmp(tag, "Xing", 4) == 0};
            if ((flags & 2u) && xing + 16 <= available && h.Length >= xing + 16)
                info.Bytes = ReadBE32(bytes.Get(start + xing + 12, 4));
            return info;
        }
    }
    constexpr std::int64_t vbri = 4 + 32;
    if (vbri + 18 <= available && h.Length >= vbri + 18) {
        const unsigned char* tag = bytes.Get(start + vbri, 18);
        if (std::memcmp(tag, "VBRI", 4) == 0) return TInfoHeader{ReadBE32(tag + 14), ReadBE32(tag + 10), true};
    }
    return std::nullopt;
}

// Whether the file bears out what its info header says: its frames fit in
// the bytes after it, the stream it counts is not cut short (an interrupted
// copy), and no more of the stream follows (files joined end to end).
bool InfoHeaderHolds(TFileBytes& bytes, std::int64_t start, const TFrameHeader& h, const TInfoHeader& info,
                     std::int64_t end)
{
    if (info.Frames <= 0) return false;
    const std::int64_t smallest = SmallestFrameLength(bytes.Get(start, 4));
    if (info.Frames > (end - start - h.Length) / smallest) return false;
    if (!info.Bytes) return true;
    if (*info.Bytes < h.Length + info.Frames * smallest || *info.Bytes > end - start) return false;
    const std::int64_t streamEnd = start + *info.Bytes;
    return streamEnd + 4 > end
           || !(Confirmed(bytes, streamEnd, end, h, true) || InnerTagSize(bytes, streamEnd, end) > 0);
}

struct TFrameWalk {
    std::int64_t Frames = 0;
    std::int64_t Bytes = 0;  // of the frames counted
    bool Vbr = false;
};

// Every frame of the stream from start, as a decoder finds them: each
// right after the last while their headers follow each other, over the
// tags between files joined end to end, and past damaged bytes and junk
// to the next header the frame after it confirms.
TFrameWalk WalkFrames(TFileBytes& bytes, std::int64_t start, std::int64_t end, const TFrameHeader& first)
{
    TFrameWalk walk;
    std::int64_t offset = start;
    while (offset + 4 <= end) {
        const auto frame = ParseHeader(bytes.Get(offset, 4));
        if (frame && SameStream(first, *frame)) {
            if (frame->BitRate != first.BitRate) walk.Vbr = true;
            walk.Bytes += std::min<std::int64_t>(end - offset, frame->Length);
            offset += frame->Length;
            ++walk.Frames;
        } else if (const std::int64_t tag = InnerTagSize(bytes, offset, end)) {
            offset += tag;
        } else if (const auto next = Resynchronise(bytes, offset + 1, end, first)) {
            offset = *next;
        } else {
            break;
        }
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
    // A free-format stream that begins before any frame whose header gives
    // its length: no length can be told, and no decoder here plays it.
    if (HoldsFreeFormat(bytes, start, first ? *first : SearchEnd(start, end), end))
        throw EBrondalo(QStringLiteral("%1: MPEG audio in free format is not supported").arg(bytes.Name()));
    if (!first) throw EBrondalo(QStringLiteral("%1: no MPEG audio frame").arg(bytes.Name()));

    const TFrameHeader header = *HeaderAt(bytes, *first);
    TMpegInfo info;
    info.VersionField = header.Version;
    info.LayerField = header.Layer;
    info.ChannelMode = header.ChannelMode;
    info.SampleRate = header.SampleRate;
    info.SamplesPerFrame = header.SamplesPerFrame;
    info.BitRate = header.BitRate;

    std::int64_t audioBytes = 0;
    const auto infoHeader = ReadInfoHeader(bytes, *first, header, end - *first);
    if (infoHeader && InfoHeaderHolds(bytes, *first, header, *infoHeader, end)) {
        info.Frames = infoHeader->Frames;
        info.Vbr = infoHeader->Vbr;
        audioBytes = end - *first - header.Length;
    } else {
        // Without a header that counts them, or with one the file belies,
        // the frames are counted as a decoder finds them; the header's
        // own frame is no audio.
        const TFrameWalk walk = WalkFrames(bytes, infoHeader ? *first + header.Length : *first, end, header);
        info.Frames = walk.Frames;
        info.Vbr = walk.Vbr || (infoHeader && infoHeader->Vbr);
        audioBytes = walk.Bytes;
    }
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
