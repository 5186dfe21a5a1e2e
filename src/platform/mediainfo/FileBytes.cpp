#include "platform/mediainfo/FileBytes.h"

#include "platform/core/Errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The head: big enough for a tag and the first frames in one read.
constexpr std::int64_t HeadSize = 64 * 1024;
// The window: few reads for a walk over every frame, while what a read
// brings in still stays in the cache.
constexpr std::int64_t WindowSize = 256 * 1024;

[[noreturn]] void Fail(const QString& name, int error)
{
    throw EBrondalo(QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

TFileBytes::TFileBytes(const QString& fileName) : FName(fileName)
{
    // Without blocking: opening a FIFO would wait for a writer for good.
    FFd = open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (FFd < 0) Fail(fileName, errno);
    if (fstat(FFd, &FStatus) != 0) {
        const int error = errno;
        close(FFd);
        Fail(fileName, error);
    }
    if (!S_ISREG(FStatus.st_mode)) {
        close(FFd);
        throw EBrondalo(QStringLiteral("%1: not a regular file").arg(fileName));
    }
    FSize = FStatus.st_size;
}

TFileBytes::TFileBytes(const unsigned char* data, std::int64_t size, const QString& name)
    : FName(name), FMemory(data), FSize(size)
{
}

TFileBytes::~TFileBytes()
{
    if (FFd >= 0) close(FFd);
}

const unsigned char* TFileBytes::Fetch(std::int64_t offset, std::int64_t length)
{
    if (offset < 0 || length < 0 || offset > FSize || length > FSize - offset) return nullptr;
    if (FMemory) return FMemory + offset;
    if (offset + length <= HeadSize) {
        if (FHead.Bytes.isEmpty()) Read(FHead, 0, std::min(FSize, HeadSize));
        return reinterpret_cast<const unsigned char*>(FHead.Bytes.constData()) + offset;
    }
    if (!FWindow.Holds(offset, length)) Read(FWindow, offset, std::min(FSize - offset, std::max(length, WindowSize)));
    return reinterpret_cast<const unsigned char*>(FWindow.Bytes.constData()) + (offset - FWindow.Offset);
}

void TFileBytes::Read(TPiece& piece, std::int64_t offset, std::int64_t length)
{
    piece.Offset = offset;
    piece.Bytes.resize(length);
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t count = pread(FFd, piece.Bytes.data() + done, size_t(length - done), offset + done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            piece.Bytes.clear();
            // A file cut while it is read ends early: no silent zeros.
            Fail(FName, count < 0 ? errno : EIO);
        }
        done += count;
    }
}
