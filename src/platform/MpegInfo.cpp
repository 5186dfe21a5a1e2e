/*
 * Reads the stream fields, frame count and bit rate of an MPEG audio file from its bytes.
 * ParseMpegInfo first cuts the tags from both ends (SkipId3v2, AudioEnd) and finds the first frame
 * whose successor confirms it. It then takes the frame count from a Xing/Info or VBRI header in
 * that frame when one is there. Otherwise it samples up to 32 headers: a changing bit rate leads
 * to a walk over the frames, and a constant one divides the audio bytes by the mean frame length.
 * ReadMpegInfo loads the file and passes its bytes on.
 */
#include "platform/MpegInfo.h"

#include "platform/Errors.h"
#include "platform/FileBytes.h"

#include <cstring>
#include <optional>

namespace {

struct TFrameHeader {
    // Also the first index into SampleRates: 3 is MPEG 1, 2 is MPEG 2, 0 is 2.5, and 1 is rejected
    // by ParseHeader.
    int Version = 0;  // raw field
    int Layer = 0;    // raw field
    int BitRate = 0;  // kbit/s
    int SampleRate = 0;
    int ChannelMode = 0;
    int SamplesPerFrame = 0;
    int Length = 0;  // bytes, padding included
};

// Indexed by [MPEG 1 or not][layer I, II, III][bit-rate index]; indexes 0 and 15 are rejected
// before the lookup.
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
// Indexed by the raw version field, then by the sample-rate index; index 3 is rejected before the
// lookup.
constexpr int SampleRates[4][3] = {
    {11025, 12000, 8000},  // 2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000}, // 2
    {44100, 48000, 32000}, // 1
};

// The header at p, when the four bytes are a valid one (free format, whose
// frame length no header gives, counts as invalid).
std::optional<TFrameHeader> ParseHeader(const unsigned char* p)
{
    // Eleven set sync bits; four bytes must be readable at p.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    TFrameHeader h;
    h.Version = (p[1] >> 3) & 3;
    h.Layer = (p[1] >> 1) & 3;
    const int rateIndex = p[2] >> 4;
    const int sampleIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (h.Version == 1 || h.Layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return std::nullopt;
    const bool mpeg1 = h.Version == 3;
    const int layerIndex = 3 - h.Layer;  // 0 = layer I
    h.BitRate = BitRates[mpeg1 ? 0 : 1][layerIndex][rateIndex];
    h.SampleRate = SampleRates[h.Version][sampleIndex];
    h.ChannelMode = p[3] >> 6;
    if (layerIndex == 0) {
        h.SamplesPerFrame = 384;
        h.Length = (12 * h.BitRate * 1000 / h.SampleRate + padding) * 4;
    } else {
        h.SamplesPerFrame = (layerIndex == 2 && !mpeg1) ? 576 : 1152;
        // Integer division truncates, e.g. MPEG 1 layer III at 128 kbit/s and 44100 Hz: 144 *
        // 128000 / 44100 = 417, plus padding.
        h.Length = h.SamplesPerFrame / 8 * h.BitRate * 1000 / h.SampleRate + padding;
    }
    return h;
}

// Bit rate and padding may change from frame to frame within one stream, so they are not compared.
bool SameStream(const TFrameHeader& a, const TFrameHeader& b)
{
    return a.Version == b.Version && a.Layer == b.Layer && a.SampleRate == b.SampleRate;
}

// The bytes taken by ID3v2 tags at the start of the file.
std::int64_t SkipId3v2(const unsigned char* data, std::int64_t size)
{
    std::int64_t offset = 0;
    while (offset + 10 <= size && std::memcmp(data + offset, "ID3", 3) == 0) {
        const unsigned char* h = data + offset;
        // The size bytes use seven bits each; a set high bit means this is no tag, and the scan
        // stops.
        if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;
        // For example 00 00 02 01 gives 2 << 7 | 1 = 257 bytes of body.
        const std::int64_t body = std::int64_t(h[6]) << 21 | h[7] << 14 | h[8] << 7 | h[9];
        // Flag 0x10 adds a ten-byte footer. An offset past the data leaves no frame to find, so
        // ParseMpegInfo throws.
        offset += 10 + body + ((h[5] & 0x10) ? 10 : 0);
    }
    return offset;
}

// The end of the audio: before an ID3v1 tag and an APE tag, where present.
std::int64_t AudioEnd(const unsigned char* data, std::int64_t size)
{
    std::int64_t end = size;
    // The ID3v1 tag is cut first because an APE tag, when present, sits before it.
    if (end >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0) end -= 128;
    if (end >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
        const unsigned char* footer = data + end - 32;
        const std::int64_t tagSize = ReadLE32(footer + 12);
        const bool hasHeader = ReadLE32(footer + 20) & 0x80000000u;
        // The size read from the footer leaves out the header, so 32 bytes are added when bit 31
        // of the flags marks one.
        const std::int64_t whole = tagSize + (hasHeader ? 32 : 0);
        // A size larger than what remains is ignored, and the end stays where it was.
        if (whole <= end) end -= whole;
    }
    return end;
}

// The first header that the header right after its frame confirms.
std::optional<std::int64_t> FindFirstFrame(const unsigned char* data, std::int64_t start, std::int64_t end)
{
    // The scan moves one byte at a time, so that a false sync in junk data is passed over.
    for (std::int64_t offset = start; offset + 4 <= end; ++offset) {
        const auto header = ParseHeader(data + offset);
        if (!header) continue;
        const std::int64_t next = offset + header->Length;
        // A frame that ends exactly at the end is taken without a second header.
        if (next == end) return offset;  // a file of one frame
        if (next + 4 > end) continue;
        const auto second = ParseHeader(data + next);
        if (second && SameStream(*header, *second)) return offset;
    }
    return std::nullopt;
}

// The frame count of a Xing/Info or VBRI header in the first frame.
struct TInfoHeader {
    std::int64_t Frames = 0;
    // True for Xing and VBRI, false for Info.
    bool Vbr = false;
};

std::optional<TInfoHeader> ReadInfoHeader(const unsigned char* frame, const TFrameHeader& h, std::int64_t available)
{
    if (h.Layer != 1) return std::nullopt;
    const bool mono = h.ChannelMode == 3;
    // The tag follows the four-byte header and the side info, e.g. at byte 36 for MPEG 1 stereo.
    const int sideInfo = h.Version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::int64_t xing = 4 + sideInfo;
    if (xing + 12 <= available && h.Length >= xing + 12
        && (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
        const std::uint32_t flags = ReadBE32(frame + xing + 4);
        // Without bit 0 no frame count follows, and the frames are counted from the headers
        // instead.
        if (!(flags & 1u)) return std::nullopt;
        return TInfoHeader{ReadBE32(frame + xing + 8), std::memcmp(frame + xing, "Xing", 4) == 0};
    }
    constexpr std::int64_t vbri = 4 + 32;
    if (vbri + 18 <= available && h.Length >= vbri + 18 && std::memcmp(frame + vbri, "VBRI", 4) == 0)
        return TInfoHeader{ReadBE32(frame + vbri + 14), true};
    return std::nullopt;
}

} // namespace

std::int64_t TMpegInfo::Seconds() const
{
    if (SampleRate <= 0) return 0;
    // Truncated, e.g. 10000 frames * 1152 / 44100 = 261 seconds.
    return Frames * SamplesPerFrame / SampleRate;
}

TMpegInfo ParseMpegInfo(const unsigned char* data, std::int64_t size, const QString& name)
{
    const std::int64_t end = AudioEnd(data, size);
    const std::int64_t start = SkipId3v2(data, size);
    const auto first = FindFirstFrame(data, start, end);
    if (!first) throw EBrondalo(QStringLiteral("%1: no MPEG audio frame").arg(name));

    // FindFirstFrame returns only offsets whose header parses, so the optional holds a value.
    const TFrameHeader header = *ParseHeader(data + *first);
    TMpegInfo info;
    info.VersionField = header.Version;
    info.LayerField = header.Layer;
    info.ChannelMode = header.ChannelMode;
    info.SampleRate = header.SampleRate;
    info.SamplesPerFrame = header.SamplesPerFrame;
    info.BitRate = header.BitRate;

    std::int64_t audioStart = *first;
    std::int64_t audioBytes = end - audioStart;
    if (const auto infoHeader = ReadInfoHeader(data + *first, header, end - *first)) {
        info.Frames = infoHeader->Frames;
        info.Vbr = infoHeader->Vbr;
        // The info frame carries no audio, so its bytes are left out of the later bit rate.
        audioStart += header.Length;
        audioBytes = end - audioStart;
    } else {
        // Without a header that counts the frames: a constant rate gives the
        // count from the length; a varying one needs every header walked.
        int checked = 0;
        std::int64_t offset = audioStart;
        while (checked < 32 && offset + 4 <= end) {
            const auto frame = ParseHeader(data + offset);
            // The walk stops at the first frame that does not parse or that belongs to another
            // stream.
            if (!frame || !SameStream(header, *frame)) break;
            if (frame->BitRate != header.BitRate) info.Vbr = true;
            offset += frame->Length;
            ++checked;
        }
        if (info.Vbr) {
            offset = audioStart;
            std::int64_t frames = 0;
            while (offset + 4 <= end) {
                const auto frame = ParseHeader(data + offset);
                if (!frame || !SameStream(header, *frame)) break;
                offset += frame->Length;
                ++frames;
            }
            info.Frames = frames;
        } else {
            const double meanLength =
                double(header.SamplesPerFrame) / 8.0 * header.BitRate * 1000.0 / header.SampleRate;
            // For example 4,000,000 bytes / 417.96 gives 9570 frames.
            info.Frames = std::int64_t(double(audioBytes) / meanLength);
        }
    }
    if (info.Vbr && info.Frames > 0) {
        const double seconds = double(info.Frames) * info.SamplesPerFrame / info.SampleRate;
        // The mean bit rate follows from the audio bytes and the duration the frame count gives.
        info.BitRate = int(double(audioBytes) * 8.0 / seconds / 1000.0);
    }
    return info;
}

TMpegInfo ReadMpegInfo(const QString& fileName)
{
    const TFileBytes bytes(fileName);
    return ParseMpegInfo(bytes.Data(), bytes.Size(), fileName);
}
