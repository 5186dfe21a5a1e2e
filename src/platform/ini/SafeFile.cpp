#include "platform/ini/SafeFile.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Our temporary files: the name does not grow with the file's name, so any
// file name that fits the folder can be saved.
const QByteArray TemporaryPrefix = QByteArrayLiteral(".Brondalo-save-");
const QByteArray TemporaryPattern = TemporaryPrefix + "XXXXXX";

int SystemOpen(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

int SystemStat(const char* path, struct stat* st)
{
    return stat(path, st);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString TooLarge()
{
    return Format(_("it is larger than %d MB"), {MaxFileSize / (1024 * 1024)});
}

// Reads from fd's position to its end, or only wanted bytes where wanted is
// not negative; at most MaxFileSize bytes.
std::optional<QString> ReadToEnd(int fd, QByteArray& bytes, qint64 wanted = -1)
{
    char buffer[65536];
    for (;;) {
        const qint64 ask = wanted < 0 ? qint64(sizeof buffer) : std::min(qint64(sizeof buffer), wanted - bytes.size());
        if (ask == 0) return std::nullopt;
        const ssize_t count = FileCalls().Read(fd, buffer, size_t(ask));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return SystemReason(errno);
        if (count == 0) return std::nullopt;
        if (bytes.size() + count > MaxFileSize) return TooLarge();
        bytes.append(buffer, count);
    }
}

bool WriteAll(int fd, QByteArrayView bytes, int& error)
{
    while (!bytes.isEmpty()) {
        const ssize_t count = FileCalls().Write(fd, bytes.data(), size_t(bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            return false;
        }
        bytes = bytes.sliced(count);
    }
    return true;
}

// Copies count bytes of source from offset on through memory, for file
// systems whose kernel cannot copy between files.
bool CopyThroughMemory(int source, qint64 offset, qint64 count, int to, int& error)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (count > 0) {
        const ssize_t length = pread(source, buffer.data(), size_t(std::min(count, qint64(buffer.size()))), offset);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0) {
            error = errno;
            return false;
        }
        if (length == 0) return true;
        if (!WriteAll(to, QByteArrayView(buffer.constData(), length), error)) return false;
        offset += length;
        count -= length;
    }
    return true;
}

// Copies count bytes of source from offset on to the position of to, by the
// kernel, so that the bytes never pass through the program. A source that
// ends early is no failure here: the check before the commit finds the
// file changed.
bool CopyRange(int source, qint64 offset, qint64 count, int to, int& error)
{
    off64_t from = offset;
    while (count > 0) {
        const ssize_t copied = FileCalls().CopyRange(source, &from, to, nullptr, size_t(count), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return CopyThroughMemory(source, from, count, to, error);
        if (copied < 0) {
            error = errno;
            return false;
        }
        if (copied == 0) return true;
        count -= copied;
    }
    return true;
}

// An in-place splice's Removed where everything from Offset on gives way.
constexpr qint64 WholeRest = -1;

// What a commit writes: the whole new content into a new file, and the
// change to the old content where it is written in place.
struct TCommit {
    std::function<bool(int fd, int& error)> WriteNew;
    TFileSplice InPlace;
    // The file the content was made from, which the commit must still find;
    // none where the content stands alone.
    const TFileIdentity* Read = nullptr;
    // Whether a change of length may be written in place where no new file
    // can take it: the bytes after it are then written again, and a write
    // torn by a power failure leaves them shifted.
    bool TailInPlace = true;
};

// Whether the file at path, and the one open as fd where there is one, is
// still the one read.
bool StillTheFileRead(const QByteArray& path, int fd, const TFileIdentity& read)
{
    struct stat st {};
    if (FileCalls().Stat(path.constData(), &st) != 0 || !(TFileIdentity::Of(st) == read)) return false;
    return fd < 0 || (fstat(fd, &st) == 0 && TFileIdentity::Of(st) == read);
}

[[noreturn]] void RaiseChanged(const QString& fileName)
{
    RaiseWriteFailure(fileName, _("it was changed after it was read"));
}

// A descriptor closed when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Closes now, for the result that tells whether the data got out.
    int Close()
    {
        const int fd = FFd;
        FFd = -1;
        return close(fd);
    }

private:
    int FFd;
};

// The file itself, symbolic links followed, and how it may be written.
struct TTarget {
    QByteArray Path;
    QByteArray Folder;
    bool Exists = false;
    struct stat Stat {};
    // False where the folder cannot take a new file.
    bool FolderWritable = false;
};

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.first(slash);
}

// The path with every symbolic link resolved, up to the file or the first
// missing part; nothing when the links loop.
std::optional<QByteArray> FollowLinks(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = readlink(path.constData(), target.data(), target.size());
        if (length < 0 || length >= target.size()) return std::nullopt;
        target.truncate(length);
        path = target.startsWith('/') ? target : FolderOf(path) + '/' + target;
    }
    return std::nullopt;
}

// The system allows the write, and the mode bits do too: the superuser
// passes every access check, so only the bits show that the operator made
// the file or folder read-only.
bool OperatorAllowsWriting(const QByteArray& path, const struct stat& st, int accessMode)
{
    if (faccessat(AT_FDCWD, path.constData(), accessMode, AT_EACCESS) != 0) return false;
    const mode_t bits = st.st_uid == geteuid() ? S_IWUSR : (S_IWUSR | S_IWGRP | S_IWOTH);
    return (st.st_mode & bits) != 0;
}

TTarget ReplaceableTarget(const QString& fileName)
{
    if (fileName.isEmpty()) RaiseWriteFailure(fileName);
    const std::optional<QByteArray> path = FollowLinks(QFile::encodeName(fileName));
    if (!path) RaiseWriteFailure(fileName, SystemReason(ELOOP));
    TTarget target;
    target.Path = *path;
    target.Folder = FolderOf(target.Path);
    if (stat(target.Path.constData(), &target.Stat) == 0) {
        target.Exists = true;
        if (!S_ISREG(target.Stat.st_mode)) RaiseWriteFailure(fileName, _("it is not a regular file"));
        if (!OperatorAllowsWriting(target.Path, target.Stat, W_OK)) RaiseWriteFailure(fileName);
    } else if (errno != ENOENT) {
        RaiseWriteFailure(fileName, SystemReason(errno));
    }
    struct stat folder {};
    target.FolderWritable = stat(target.Folder.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                            OperatorAllowsWriting(target.Folder, folder, W_OK | X_OK);
    if (!target.Exists && !target.FolderWritable) RaiseWriteFailure(fileName);
    return target;
}

void SyncFolder(const QByteArray& folder)
{
    const TFd fd(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) fsync(fd.Get());
}

// Temporary files of ours that a killed save left behind hold the whole
// configuration, database password included.
void RemoveLeftovers(const QByteArray& folder)
{
    DIR* dir = opendir(folder.constData());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() != TemporaryPattern.size() || !name.startsWith(TemporaryPrefix)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Copies the extended attributes (access lists, labels) of the old file;
// one that the file system or our rights do not allow is left out.
bool CopyAttributes(const QByteArray& from, int to)
{
    const ssize_t size = listxattr(from.constData(), nullptr, 0);
    if (size <= 0) return true;
    QByteArray names(size, Qt::Uninitialized);
    const ssize_t length = listxattr(from.constData(), names.data(), names.size());
    if (length < 0) return true;
    for (const QByteArray& name : names.first(length).split('\0')) {
        if (name.isEmpty()) continue;
        const ssize_t valueSize = getxattr(from.constData(), name.constData(), nullptr, 0);
        if (valueSize < 0) continue;
        QByteArray value(valueSize, Qt::Uninitialized);
        const ssize_t read = getxattr(from.constData(), name.constData(), value.data(), value.size());
        if (read < 0) continue;
        if (fsetxattr(to, name.constData(), value.constData(), size_t(read), 0) != 0 && errno != EPERM &&
            errno != ENOTSUP)
            return false;
    }
    return true;
}

enum class TTemporaryResult { Done, OwnerNotKept, Failed, Changed };

// A temporary file that is removed unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const TTarget& target) : FPath(target.Folder + '/' + TemporaryPattern)
    {
        const int fd = mkostemp(FPath.data(), O_CLOEXEC);
        FCreated = fd >= 0;
        FError = errno;
        FFd = std::make_unique<TFd>(fd);
    }
    ~TTemporaryFile()
    {
        FFd.reset();
        if (FCreated && !FRenamed) unlink(FPath.constData());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    TTemporaryResult Replace(const TTarget& target, const TCommit& commit)
    {
        if (!FCreated) return TTemporaryResult::Failed;
        const int fd = FFd->Get();
        if (target.Exists && geteuid() != 0 && target.Stat.st_uid != geteuid()) return TTemporaryResult::OwnerNotKept;
        if (target.Exists) {
            // The group first: the playout program may read the file as
            // another member of it. Changing the owner needs the superuser.
            const uid_t owner = geteuid() == 0 ? target.Stat.st_uid : uid_t(-1);
            if (fchown(fd, owner, target.Stat.st_gid) != 0) {
                if (errno == EPERM) return TTemporaryResult::OwnerNotKept;
                return Failed(errno);
            }
            if (fchmod(fd, target.Stat.st_mode & 07777) != 0) return Failed(errno);
            if (!CopyAttributes(target.Path, fd)) return Failed(errno);
        }
        if (!commit.WriteNew(fd, FError)) return TTemporaryResult::Failed;
        if (FileCalls().Sync(fd) != 0 || FFd->Close() != 0) return Failed(errno);
        if (commit.Read && !StillTheFileRead(target.Path, -1, *commit.Read)) return TTemporaryResult::Changed;
        if (rename(FPath.constData(), target.Path.constData()) != 0) return Failed(errno);
        FRenamed = true;
        SyncFolder(target.Folder);
        return TTemporaryResult::Done;
    }

    QString Reason() const { return SystemReason(FError); }

private:
    TTemporaryResult Failed(int error)
    {
        FError = error;
        return TTemporaryResult::Failed;
    }

    QByteArray FPath;
    std::unique_ptr<TFd> FFd;
    bool FCreated = false;
    bool FRenamed = false;
    int FError = 0;
};

// Writes bytes over the file from offset on and makes it length long.
bool Overwrite(int fd, qint64 offset, const QByteArray& bytes, qint64 length, int& error)
{
    if (lseek(fd, offset, SEEK_SET) != offset || !WriteAll(fd, bytes, error)) {
        if (error == 0) error = errno;
        return false;
    }
    if (ftruncate(fd, length) != 0 || FileCalls().Sync(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

void WriteInPlace(const QString& fileName, const TTarget& target, const TCommit& commit)
{
    TFd fd(FileCalls().Open(target.Path.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0));
    if (fd.Get() < 0) RaiseWriteFailure(fileName, SystemReason(errno));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) RaiseWriteFailure(fileName, SystemReason(errno));
    if (!S_ISREG(st.st_mode)) RaiseWriteFailure(fileName, _("it is not a regular file"));
    if (commit.Read && !StillTheFileRead(target.Path, fd.Get(), *commit.Read)) RaiseChanged(fileName);
    // Where the length stays, only the spliced bytes are read and written;
    // otherwise everything after them moves and is written again.
    const TFileSplice& splice = commit.InPlace;
    const bool tailMoves = splice.Removed != splice.Bytes.size();
    QByteArray old;
    if (lseek(fd.Get(), splice.Offset, SEEK_SET) != splice.Offset) RaiseWriteFailure(fileName, SystemReason(errno));
    if (const std::optional<QString> reason = ReadToEnd(fd.Get(), old, tailMoves ? -1 : splice.Removed))
        RaiseWriteFailure(fileName, *reason);
    const qint64 removed = splice.Removed == WholeRest ? old.size() : splice.Removed;
    if (old.size() < removed) RaiseChanged(fileName);
    const QByteArray bytes = splice.Bytes + old.sliced(removed);
    if (old == bytes) return;
    const qint64 oldLength = tailMoves ? splice.Offset + old.size() : qint64(st.st_size);
    const qint64 newLength = oldLength - old.size() + bytes.size();
    // The space is reserved beyond the end, so that readers never see the
    // file grown with zeros.
    if (bytes.size() > old.size() && fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, splice.Offset, bytes.size()) != 0) {
        const int error = errno;
        if (error == EOPNOTSUPP)
            RaiseWriteFailure(fileName, _("the file system cannot reserve the space for the longer content"));
        RaiseWriteFailure(fileName, SystemReason(error));
    }
    int error = 0;
    if (Overwrite(fd.Get(), splice.Offset, bytes, newLength, error)) return;
    const QString reason = SystemReason(error);
    int restoreError = 0;
    if (!Overwrite(fd.Get(), splice.Offset, old, oldLength, restoreError))
        RaiseWriteFailure(fileName, reason + QStringLiteral("; ") + _("the old content could not be written back"));
    RaiseWriteFailure(fileName, reason);
}

void Commit(const QString& fileName, const TCommit& commit)
{
    const TTarget target = ReplaceableTarget(fileName);
    // Bytes that keep their length are written where they stand: nothing
    // else of the file changes, so nothing else is written again.
    const bool keepsLength = commit.InPlace.Removed == commit.InPlace.Bytes.size();
    if (!keepsLength && !target.FolderWritable && !commit.TailInPlace)
        RaiseWriteFailure(fileName, _("the new content does not fit in place, and the folder takes no new file"));
    if (target.FolderWritable && !keepsLength) {
        RemoveLeftovers(target.Folder);
        TTemporaryFile temporary(target);
        switch (temporary.Replace(target, commit)) {
        case TTemporaryResult::Done: return;
        case TTemporaryResult::Failed: RaiseWriteFailure(fileName, temporary.Reason());
        case TTemporaryResult::Changed: RaiseChanged(fileName);
        case TTemporaryResult::OwnerNotKept:
            if (!commit.TailInPlace)
                RaiseWriteFailure(fileName,
                                  _("the new content does not fit in place, and a new file would not keep the owner"));
            break;
        }
    }
    WriteInPlace(fileName, target, commit);
}

}  // namespace

TFileCalls& FileCalls()
{
    static TFileCalls calls = SystemFileCalls();
    return calls;
}

TFileCalls SystemFileCalls()
{
    return {SystemOpen, read, write, fsync, SystemStat, copy_file_range};
}

TFileIdentity TFileIdentity::Of(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool TFileIdentity::operator==(const TFileIdentity& other) const
{
    return Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
}

TFileContent ReadWholeFile(const QString& fileName)
{
    TFileContent content;
    if (fileName.isEmpty()) return content;
    // Without blocking: opening a FIFO would wait for a writer for good.
    const TFd fd(FileCalls().Open(QFile::encodeName(fileName).constData(),
                                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return content;
        content.Result = TFileContent::Failed;
        content.Reason = SystemReason(errno);
        return content;
    }
    content.Result = TFileContent::Failed;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        content.Reason = SystemReason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        content.Reason = _("it is not a regular file");
    } else if (st.st_size > MaxFileSize) {
        content.Reason = TooLarge();
    } else if (const std::optional<QString> reason = ReadToEnd(fd.Get(), content.Bytes)) {
        content.Reason = *reason;
    } else {
        content.Result = TFileContent::Read;
    }
    if (content.Result == TFileContent::Failed) content.Bytes.clear();
    return content;
}

void RaiseWriteFailure(const QString& fileName, const QString& reason)
{
    QString message = QStringLiteral("Unable to write to %1").arg(fileName);
    if (!reason.isEmpty()) message += QStringLiteral(": ") + reason;
    throw EBrondalo(message);
}

void CheckReplaceable(const QString& fileName)
{
    ReplaceableTarget(fileName);
}

void ReplaceFile(const QString& fileName, const QByteArray& bytes)
{
    Commit(fileName, {[&](int fd, int& error) { return WriteAll(fd, bytes, error); }, {0, WholeRest, bytes}});
}

void SpliceFile(const QString& fileName, int source, const TFileIdentity& read, const TFileSplice& splice)
{
    const qint64 rest = splice.Offset + splice.Removed;
    Commit(fileName, {[&](int fd, int& error) {
                          return CopyRange(source, 0, splice.Offset, fd, error) && WriteAll(fd, splice.Bytes, error) &&
                                 CopyRange(source, rest, read.Size - rest, fd, error);
                      },
                      splice, &read, false});
}
