#include "platform/ini/SafeFile.h"

#include "platform/core/Errors.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <utility>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct stat StatOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QString FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EBrondalo& error) {
        return error.Message();
    }
    return {};
}

// The failures the fakes below produce; one test at a time sets them.
struct TInjected {
    // Bytes that may still be written before a write fails; negative for no limit.
    qsizetype WriteBudget = -1;
    int OpenError = 0;
    int ReadError = 0;
    // Fails the next flush once, so that the old bytes written back in
    // place reach the disk.
    int SyncError = 0;
};
TInjected Injected;

ssize_t LimitedWrite(int fd, const void* buffer, size_t count)
{
    if (Injected.WriteBudget < 0) return write(fd, buffer, count);
    if (Injected.WriteBudget == 0) {
        // The failure comes once: writing the old bytes back stays within
        // the space they held.
        Injected.WriteBudget = -1;
        errno = ENOSPC;
        return -1;
    }
    const size_t allowed = std::min(count, size_t(Injected.WriteBudget));
    const ssize_t written = write(fd, buffer, allowed);
    if (written > 0) Injected.WriteBudget -= written;
    return written;
}

int OpenUnlessInjected(const char* path, int flags, mode_t mode)
{
    if (Injected.OpenError) {
        errno = Injected.OpenError;
        return -1;
    }
    return open(path, flags, mode);
}

ssize_t ReadUnlessInjected(int fd, void* buffer, size_t count)
{
    if (Injected.ReadError) {
        errno = Injected.ReadError;
        return -1;
    }
    return read(fd, buffer, count);
}

int SyncUnlessInjected(int fd)
{
    if (Injected.SyncError) {
        errno = std::exchange(Injected.SyncError, 0);
        return -1;
    }
    return fsync(fd);
}

class SafeFileTest : public ::testing::Test {
protected:
    SafeFileTest()
    {
        Injected = {};
        TFileCalls calls = SystemFileCalls();
        calls.Open = OpenUnlessInjected;
        calls.Read = ReadUnlessInjected;
        calls.Write = LimitedWrite;
        calls.Sync = SyncUnlessInjected;
        FileCalls() = calls;
    }
    ~SafeFileTest() override
    {
        FileCalls() = SystemFileCalls();
        chmod(QFile::encodeName(FDir.Path()).constData(), 0700);
    }

    QString Path() const { return FDir.File("Brondalo.ini"); }
    QStringList Entries() const
    {
        return QDir(FDir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void FreezeFolder() const { ASSERT_EQ(chmod(QFile::encodeName(FDir.Path()).constData(), 0555), 0); }

    TTempDir FDir;
};

// Without a writable folder the file is overwritten in place: a write that
// fails after any number of bytes, for a longer and a shorter content,
// leaves the old file byte for byte and says why.
TEST_F(SafeFileTest, InPlaceWriteFailingAnywhereLeavesTheOldFile)
{
    const QByteArray old = "[A]\r\na=old value\r\n";
    const QByteArray contents[] = {"[A]\r\na=a much longer new value\r\nb=2\r\n", "[A]\r\na=1\r\n"};
    for (const QByteArray& content : contents) {
        for (qsizetype n = 0; n < content.size(); ++n) {
            SCOPED_TRACE(content.toStdString() + " failing after " + std::to_string(n));
            WriteFileBytes(Path(), old);
            FreezeFolder();
            Injected.WriteBudget = n;
            EXPECT_EQ(FailureOf([&] { ReplaceFile(Path(), content); }),
                      "Unable to write to " + Path() + ": No space left on device");
            ASSERT_EQ(chmod(QFile::encodeName(FDir.Path()).constData(), 0700), 0);
            EXPECT_EQ(ReadFileBytes(Path()), old);
        }
        FreezeFolder();
        ReplaceFile(Path(), content);
        EXPECT_EQ(ReadFileBytes(Path()), content);
        ASSERT_EQ(chmod(QFile::encodeName(FDir.Path()).constData(), 0700), 0);
    }
    EXPECT_EQ(Entries(), QStringList{"Brondalo.ini"});
}

TEST_F(SafeFileTest, FailedTemporaryWriteLeavesTheOldFileAndNoTemporary)
{
    WriteFileBytes(Path(), "[A]\r\na=1\r\n");
    Injected.WriteBudget = 3;
    EXPECT_EQ(FailureOf([&] { ReplaceFile(Path(), "[A]\r\na=2\r\n"); }),
              "Unable to write to " + Path() + ": No space left on device");
    EXPECT_EQ(ReadFileBytes(Path()), "[A]\r\na=1\r\n");
    EXPECT_EQ(Entries(), QStringList{"Brondalo.ini"});
}

// A flush that fails is a failed save, whichever way the file is written:
// the new content may never reach the disk.
TEST_F(SafeFileTest, FailedFlushLeavesTheOldFileAndNoTemporary)
{
    const QByteArray old = "[A]\r\na=1\r\n";
    const struct {
        const char* Name;
        bool FrozenFolder;
    } cases[] = {{"through a temporary file", false}, {"in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(Path(), old);
        if (c.FrozenFolder) FreezeFolder();
        Injected.SyncError = EIO;
        EXPECT_EQ(FailureOf([&] { ReplaceFile(Path(), "[A]\r\na=a longer value\r\n"); }),
                  "Unable to write to " + Path() + ": " + QString::fromLocal8Bit(strerror(EIO)));
        EXPECT_EQ(Injected.SyncError, 0) << "the flush was not asked for";
        ASSERT_EQ(chmod(QFile::encodeName(FDir.Path()).constData(), 0700), 0);
        EXPECT_EQ(ReadFileBytes(Path()), old);
        EXPECT_EQ(Entries(), QStringList{"Brondalo.ini"});
    }
}

// Any file name the folder takes can be saved, and what a killed save left
// behind (the whole configuration, password included) goes at the next.
TEST_F(SafeFileTest, TemporaryNamesStayShortAndLeftoversAreRemoved)
{
    const QString longName = FDir.File(QString(250, QLatin1Char('n')) + QStringLiteral(".ini"));
    ReplaceFile(longName, "[A]\r\n");
    EXPECT_EQ(ReadFileBytes(longName), "[A]\r\n");

    WriteFileBytes(FDir.File(".Brondalo-save-Ab12Cd"), "[Database]\r\nPassword=secret\r\n");
    WriteFileBytes(FDir.File(".Brondalo-save-kept.txt"), "not ours");
    ReplaceFile(Path(), "[A]\r\n");
    EXPECT_EQ(Entries(), QStringList({".Brondalo-save-kept.txt", "Brondalo.ini", QString(250, QLatin1Char('n')) + ".ini"}));
}

TEST_F(SafeFileTest, ReadsRefuseWhatIsNoRegularFileOrTooLarge)
{
    const QString fifo = FDir.File("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = FDir.File("large.ini");
    WriteFileBytes(large, "[A]\r\n");
    ASSERT_EQ(truncate(QFile::encodeName(large).constData(), MaxFileSize + 1), 0);
    const QString folder = FDir.File("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folder));

    const std::pair<QString, QString> cases[] = {
        {fifo, "it is not a regular file"},
        {QStringLiteral("/dev/zero"), "it is not a regular file"},
        {folder, "it is not a regular file"},
        {large, "it is larger than 16 MB"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.toStdString());
        const TFileContent content = ReadWholeFile(file);
        EXPECT_EQ(content.Result, TFileContent::Failed);
        EXPECT_EQ(content.Reason, reason);
        EXPECT_TRUE(content.Bytes.isEmpty());
        EXPECT_EQ(FailureOf([&] { TIniFile(file).ReadString("A", "a", "x"); }), "Unable to read " + file + ": " + reason);
        EXPECT_NE(FailureOf([&] { TIniFile(file).BeginBatch(); }), QString());
    }
    EXPECT_EQ(ReadWholeFile(FDir.File("missing.ini")).Result, TFileContent::Missing);
}

// A read that fails is no empty file: reads raise, writes are refused, and
// the file stays as it was.
TEST_F(SafeFileTest, InjectedReadFailuresAreNeverAnEmptyFile)
{
    const QByteArray old = "[A]\r\na=1\r\n";
    WriteFileBytes(Path(), old);
    const std::pair<int*, int> faults[] = {{&Injected.OpenError, EMFILE}, {&Injected.ReadError, EIO}};
    for (const auto& [fault, error] : faults) {
        SCOPED_TRACE(error);
        *fault = error;
        const QString reason = QString::fromLocal8Bit(strerror(error));
        TIniFile ini(Path());
        EXPECT_EQ(FailureOf([&] { ini.Snapshot(); }), "Unable to read " + Path() + ": " + reason);
        EXPECT_EQ(FailureOf([&] { ini.WriteString("A", "b", "2"); }), "Unable to write to " + Path() + ": " + reason);
        EXPECT_EQ(FailureOf([&] { ini.BeginBatch(); }), "Unable to write to " + Path() + ": " + reason);
        EXPECT_FALSE(ini.InBatch());
        *fault = 0;
        EXPECT_EQ(ReadFileBytes(Path()), old);
    }
}

// A file shared with the playout program through its group keeps owner,
// group and mode, whoever of the group saves it.
TEST_F(SafeFileTest, GroupSharedFileKeepsOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to create other users' files";
    const uid_t member = 4242;
    const gid_t group = 4343;
    ASSERT_EQ(chmod(QFile::encodeName(FDir.Path()).constData(), 0777), 0);
    const QString byRoot = FDir.File("root.ini");
    const QString byMember = FDir.File("member.ini");
    for (const auto& [file, owner] : {std::pair{byRoot, uid_t(0)}, std::pair{byMember, member}}) {
        WriteFileBytes(file, "[A]\r\na=1\r\n");
        const QByteArray path = QFile::encodeName(file);
        ASSERT_EQ(chown(path.constData(), owner, group), 0);
        ASSERT_EQ(chmod(path.constData(), 0660), 0);
    }
    const ino_t memberInode = StatOf(byMember).st_ino;

    // The superuser replaces the file and hands it back.
    ReplaceFile(byRoot, "[A]\r\na=root\r\n");
    EXPECT_EQ(StatOf(byRoot).st_uid, 0u);
    EXPECT_EQ(StatOf(byRoot).st_gid, group);

    // A member of the group: the file of another owner is written in place,
    // its own file replaced with the group given back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped = setgroups(1, &group) == 0 && setgid(group) == 0 && setuid(member) == 0;
        int status = dropped ? 0 : 2;
        for (const QString& file : {byRoot, byMember}) {
            try {
                ReplaceFile(file, "[A]\r\na=member\r\n");
            } catch (const EBrondalo&) {
                status = 1;
            }
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& [file, owner] : {std::pair{byRoot, uid_t(0)}, std::pair{byMember, member}}) {
        SCOPED_TRACE(file.toStdString());
        const struct stat after = StatOf(file);
        EXPECT_EQ(ReadFileBytes(file), "[A]\r\na=member\r\n");
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, group);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
    }
    EXPECT_NE(StatOf(byMember).st_ino, memberInode) << "its own file is replaced as a whole";
}

}  // namespace
