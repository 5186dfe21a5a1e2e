#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <sys/stat.h>

// A file from outside opened for reading, without blocking, and refused at
// once when it is not a regular file (a FIFO would block, a device would
// never end). The caller closes Fd. Raises EBrondalo naming the file and the
// reason.
struct TRegularFile {
    int Fd = -1;
    struct stat Status {};
};
TRegularFile OpenRegularFile(const QString& fileName);

// The bytes of a file from outside (a playlist, a tag, the database) for the
// header readers: opened with OpenRegularFile, and read piece by
// piece where the reader looks. A header lives at the head and the tail of
// a file: reading those alone costs far less than mapping the whole file,
// whose unmapping flushes the TLB of every core the program runs on.
class TFileBytes {
public:
    // Raises EBrondalo naming the file and the reason when it cannot be read.
    explicit TFileBytes(const QString& fileName);
    // Bytes already in memory, which must outlive this; name is only for
    // the messages.
    TFileBytes(const unsigned char* data, std::int64_t size, const QString& name);
    ~TFileBytes();
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    const QString& Name() const { return FName; }
    std::int64_t Size() const { return FSize; }
    // The open file and what it was when it was opened, for a writer that
    // builds on what was read; -1 and zeros for bytes in memory.
    int Descriptor() const { return FFd; }
    const struct stat& Status() const { return FStatus; }
    // The length bytes from offset, valid until the next call; nullptr where
    // they reach past the end. Raises EBrondalo when reading fails.
    const unsigned char* Get(std::int64_t offset, std::int64_t length)
    {
        // Inline for a reader walking the frames of a file within the window.
        if (length >= 0 && FWindow.Holds(offset, length))
            return reinterpret_cast<const unsigned char*>(FWindow.Bytes.constData()) + (offset - FWindow.Offset);
        return Fetch(offset, length);
    }

private:
    struct TPiece {
        std::int64_t Offset = 0;
        QByteArray Bytes;
        bool Holds(std::int64_t offset, std::int64_t length) const
        {
            return offset >= Offset && offset + length <= Offset + Bytes.size();
        }
    };
    const unsigned char* Fetch(std::int64_t offset, std::int64_t length);
    void Read(TPiece& piece, std::int64_t offset, std::int64_t length);

    QString FName;
    int FFd = -1;
    struct stat FStatus {};
    const unsigned char* FMemory = nullptr;
    std::int64_t FSize = 0;
    // The head stays, since readers come back to it; every other place
    // goes through one moving window.
    TPiece FHead;
    TPiece FWindow;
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
