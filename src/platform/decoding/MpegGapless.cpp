#include "platform/decoding/MpegGapless.h"

#include "platform/decoding/ContainerSniff.h"

#include <QFile>

#include <array>
#include <cstring>

namespace {

// The first frame lies within this far of the end of an ID3v2 tag.
constexpr qint64 FrameSearchBytes = 4096;
// The info header and its encoder tag lie within the first frame.
constexpr qint64 FrameBytes = 2048;
constexpr int DelayPaddingOffset = 9 + 1 + 1 + 8 + 1 + 1;  // encoder, method, lowpass, gains, flags, bit rate

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Where the audio starts: after an ID3v2 tag, with its footer if any.
qint64 AudioStart(QFile& file)
{
    std::array<unsigned char, 10> tag{};
    const qint64 read = file.read(reinterpret_cast<char*>(tag.data()), tag.size());
    return read > 0 ? Id3v2TagSize(tag.data(), std::size_t(read)) : 0;
}

// A layer III frame header: its samples and where its side information ends.
bool LayerThreeHeader(const unsigned char* p, std::size_t size, int& samplesPerFrame, int& infoOffset)
{
    if (!IsMpegAudioFrameHeader(p, size)) return false;
    const int version = (p[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (p[1] >> 1) & 3;    // 1: layer III
    if (layer != 1) return false;
    const bool mono = (p[3] >> 6) == 3;
    const bool first = version == 3;
    samplesPerFrame = first ? 1152 : 576;
    infoOffset = 4 + (first ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return true;
}

} // namespace

std::int64_t MpegGaplessSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 start = AudioStart(file);
    if (!file.seek(start)) return 0;
    const QByteArray bytes = file.read(FrameSearchBytes + FrameBytes);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    for (qint64 at = 0; at + 4 <= size && at < FrameSearchBytes; ++at) {
        int samplesPerFrame = 0;
        int infoOffset = 0;
        if (!LayerThreeHeader(data + at, std::size_t(size - at), samplesPerFrame, infoOffset)) continue;
        const unsigned char* info = data + at + infoOffset;
        const qint64 left = size - (at + infoOffset);
        if (left < 8 || (std::memcmp(info, "Xing", 4) != 0 && std::memcmp(info, "Info", 4) != 0)) return 0;
        const std::uint32_t flags = BigEndian32(info + 4);
        if (!(flags & 1)) return 0;
        qint64 offset = 8;
        if (left < offset + 4) return 0;
        const std::int64_t frames = BigEndian32(info + offset);
        offset += 4;
        if (flags & 2) offset += 4;
        if (flags & 4) offset += 100;
        if (flags & 8) offset += 4;
        if (left < offset + DelayPaddingOffset + 3) return 0;
        const unsigned char* encoder = info + offset;
        if (std::memcmp(encoder, "LAME", 4) != 0 && std::memcmp(encoder, "Lavf", 4) != 0
            && std::memcmp(encoder, "Lavc", 4) != 0)
            return 0;
        const unsigned char* gaps = encoder + DelayPaddingOffset;
        const int delay = gaps[0] << 4 | gaps[1] >> 4;
        const int padding = (gaps[1] & 0x0f) << 8 | gaps[2];
        const std::int64_t samples = frames * samplesPerFrame - delay - padding;
        return samples > 0 ? samples : 0;
    }
    return 0;
}
