/*
 * Reads the format and data size of a RIFF or RF64 WAVE file, from a file or from bytes in memory,
 * by walking its chunks in order from byte 12. The format chunk must come before the data chunk,
 * and the walk returns at the data chunk. An RF64 ds64 chunk read before it supplies a data size
 * too large for 32 bits.
 */
#include "platform/mediainfo/WavInfo.h"

#include "platform/core/Errors.h"
#include "platform/mediainfo/FileBytes.h"

#include <cstring>
#include <limits>

namespace {

// A 32-bit size of all ones, which RF64 files write and leave to the ds64 chunk; any file with it
// gets the bytes present instead.
constexpr std::uint32_t UnknownSize = 0xFFFFFFFFu;

[[noreturn]] void Fail(const QString& name, const char* reason)
{
    throw EBrondalo(QStringLiteral("%1: %2").arg(name, QString::fromLatin1(reason)));
}

bool IsId(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

TWavInfo ReadHeader(TFileBytes& bytes)
{
    const QString& name = bytes.Name();
    const std::int64_t size = bytes.Size();
    const unsigned char* data = bytes.Get(0, 12);
    if (!data || !(IsId(data, "RIFF") || IsId(data, "RF64")) || !IsId(data + 8, "WAVE"))
        Fail(name, "not a RIFF/WAVE file");
    const bool rf64 = IsId(data, "RF64");

    TWavInfo info;
    bool haveFormat = false;
    std::uint64_t ds64DataSize = 0;
    std::int64_t offset = 12;
    while (offset + 8 <= size) {
        const unsigned char* chunk = bytes.Get(offset, 8);
        const std::uint32_t chunkSize = ReadLE32(chunk + 4);
        const std::int64_t body = offset + 8;
        const std::int64_t present = size - body;
        if (IsId(chunk, "ds64") && present >= 24) {
            // The ds64 body holds the RIFF size and then the data size, hence offset + 16; present
            // >= 24 keeps the 32 bytes read inside the file.
            ds64DataSize = ReadLE64(bytes.Get(offset, 32) + 16);
        } else if (IsId(chunk, "fmt ")) {
            if (chunkSize < 16 || present < 16) Fail(name, "the format chunk is too short");
            chunk = bytes.Get(offset, 24);
            info.FormatTag = ReadLE16(chunk + 8);
            info.Channels = ReadLE16(chunk + 10);
            info.SampleRate = int(ReadLE32(chunk + 12));
            info.ByteRate = ReadLE32(chunk + 16);
            info.BitsPerSample = ReadLE16(chunk + 22);
            haveFormat = true;
        } else if (IsId(chunk, "data")) {
            if (!haveFormat) Fail(name, "no format chunk before the data");
            std::uint64_t bytes = chunkSize;
            if (rf64 && chunkSize == UnknownSize && ds64DataSize != 0) bytes = ds64DataSize;
            // A size of 0 or all ones, or one past the end of a cut-short file, gives way to the
            // bytes present, so DataBytes never exceeds the file.
            if (bytes == 0 || bytes == UnknownSize || bytes > std::uint64_t(present))
                bytes = std::uint64_t(present);
            info.DataBytes = bytes;
            if (info.ByteRate == 0) Fail(name, "the byte rate is 0");
            return info;
        }
        // Chunks are padded to an even length.
        offset = body + std::int64_t(chunkSize) + (chunkSize & 1u);
    }
    Fail(name, haveFormat ? "no data chunk" : "no format chunk");
}

} // namespace

std::int64_t TWavInfo::DurationTicks() const
{
    if (ByteRate == 0) return 0;
    // 128 bits hold any 64-bit size times 10,000,000: 1,764,000 bytes at 176,400 bytes/s give
    // 100,000,000 ticks, 10 seconds.
    const unsigned __int128 ticks = static_cast<unsigned __int128>(DataBytes) * 10'000'000u / ByteRate;
    const auto limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(ticks > limit ? limit : ticks);
}

TWavInfo ParseWavInfo(const unsigned char* data, std::int64_t size, const QString& name)
{
    TFileBytes bytes(data, size, name);
    return ReadHeader(bytes);
}

TWavInfo ReadWavInfo(const QString& fileName)
{
    TFileBytes bytes(fileName);
    return ReadHeader(bytes);
}
