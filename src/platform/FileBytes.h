#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

// The bytes of a file from outside (a playlist, a tag, the database) for the
// header readers: opened as a plain file, refused when it is not a regular
// file (a FIFO would block, a device would never end), and mapped rather
// than read, so an hour-long file costs no copy.
class TFileBytes {
public:
    // Raises EBrondalo naming the file and the reason when it cannot be read.
    explicit TFileBytes(const QString& fileName);
    ~TFileBytes();
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    const unsigned char* Data() const { return FData; }
    std::int64_t Size() const { return FSize; }

private:
    QFile FFile;
    const unsigned char* FData = nullptr;
    std::int64_t FSize = 0;
};

// Little- and big-endian reads at an offset the caller has checked.
inline std::uint32_t ReadLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t ReadLE16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint64_t ReadLE64(const unsigned char* p)
{
    return std::uint64_t(ReadLE32(p)) | std::uint64_t(ReadLE32(p + 4)) << 32;
}
inline std::uint32_t ReadBE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
