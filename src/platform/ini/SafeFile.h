#pragma once

#include <QByteArray>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

// Reading a file whole with a bound, and replacing its content so that no
// failure leaves it cut: the configuration file holds a station's whole
// setup and is read by the playout program at any time.

// The largest file read into memory.
constexpr qsizetype MaxFileSize = 16 * 1024 * 1024;

// The system calls the contents pass through. Tests put failing ones in
// place to see every failure handled; everything else uses the system's.
struct TFileCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Read)(int fd, void* buffer, size_t count);
    ssize_t (*Write)(int fd, const void* buffer, size_t count);
    int (*Sync)(int fd);
    // The look at a file that decides whether a change may be committed
    // over it.
    int (*Stat)(const char* path, struct stat* st);
    ssize_t (*CopyRange)(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count, unsigned flags);
};
TFileCalls& FileCalls();
TFileCalls SystemFileCalls();

struct TFileContent {
    enum TResult { Read, Missing, Failed };
    TResult Result = Missing;
    QByteArray Bytes;
    // Why the read failed, in the system's words where it has them.
    QString Reason;
};

// The whole content of a regular file of at most MaxFileSize bytes. Only a
// file that does not exist (or an empty name) is Missing; a FIFO, a device
// or a socket fails without being opened for long, and so does every
// error of opening or reading.
TFileContent ReadWholeFile(const QString& fileName);

// Raises EBrondalo "Unable to write to %s", followed by ": " and the
// reason where there is one.
[[noreturn]] void RaiseWriteFailure(const QString& fileName, const QString& reason = QString());

// Raises EBrondalo "Unable to write to %s" unless fileName can be replaced:
// a regular file (symbolic links followed) or a missing one in an existing
// folder, which the system and the mode bits let us write, since a file the
// operator made read-only is not replaced behind their back.
void CheckReplaceable(const QString& fileName);

// Replaces the file's content with bytes. The new content goes to a
// temporary file in the same folder (mode 0600, its group, mode and
// extended attributes taken from the old file), flushed and renamed over
// the old one. Where the folder cannot take a new file, or the owner could
// not be kept (only the superuser gives a file away), the file is written
// in place instead: the new length is reserved first, the old bytes are
// kept in memory and written back on any failure. Temporary files that an
// earlier, killed save left in the folder are removed first. Failures raise
// "Unable to write to %s: <reason>"; the old content is then whole.
void ReplaceFile(const QString& fileName, const QByteArray& bytes);

// What a file was when it was read: the same file (device and inode) with
// the same size and modification time.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    struct timespec Modified {};

    static TFileIdentity Of(const struct stat& st);
    bool operator==(const TFileIdentity& other) const;
};

// A change to part of a file: from Offset on, Removed old bytes (all within
// the file) give way to Bytes, and what follows them stays as it is.
struct TFileSplice {
    qint64 Offset = 0;
    qint64 Removed = 0;
    QByteArray Bytes;
};

// Applies splice to the file that was opened as source and found to be
// read, without holding the file in memory. Bytes that keep the length
// are written in place, and only they, the old ones written back on any
// failure. Else the commit goes to a new file in the same folder, the
// unchanged bytes copied by the kernel, renamed over the old one, with
// ReplaceFile's group, mode and attributes; where the folder takes no new
// file or the owner could not be kept, the splice is refused, "Unable to
// write to %s: <reason>": writing the tail again in place would leave it
// shifted after a torn write, and the tail is what matters (the audio
// behind a tag). Just before the commit the
// file must still be the one read: otherwise "Unable to write to %s: it
// was changed after it was read", and the other writer's file stays as it
// is.
void SpliceFile(const QString& fileName, int source, const TFileIdentity& read, const TFileSplice& splice);
