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

TRegularFile OpenRegularFile(const QString& fileName)
{
    // Without blocking: opening a FIFO would wait for a writer for good.
    const int fd = open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) Fail(fileName, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        Fail(fileName, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        throw EBrondalo(QStringLiteral("%1: not a regular file").arg(fileName));
    }
    return {fd, st};
}

TFileBytes::TFileBytes(const QString& fileName) : FName(fileName)
{
    const TRegularFile file = OpenRegularFile(fileName);
    FFd = file.Fd;
    FStatus = file.Status;
    FSize = file.Status.st_size;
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
