#include "platform/IniFile.h"

#include "platform/Errors.h"
#include "platform/TextUtils.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// The file is kept as its raw lines, so that everything a call does not touch
// is written back byte for byte, whatever its encoding.
//
// Line forms, after trimming spaces and tabs:
// - "[name]" opens a section; the name runs to the last "]", and text after
//   it is ignored;
// - "name=value" is a key of the section above it; the name runs to the
//   first "=", and must not be empty;
// - anything else (";" comments, blank lines, stray text) is kept as it is
//   but means nothing. Keys above the first section belong to no section.
//
// Where a write puts new lines: a new key goes right after the last key line
// of its section (so comments and blank lines that close a section stay
// after it), or right after the header of a section without keys; a new
// section goes at the end of the file, with no blank line before it.

namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray Trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin).toByteArray();
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// A name as the caller gives it, in the file's bytes.
QByteArray NameBytes(const QString& name)
{
    return Trimmed(name.toUtf8());
}

QString WithoutQuotes(const QByteArray& value)
{
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return QString::fromUtf8(quoted ? value.sliced(1, value.size() - 2) : value);
}

struct TLine {
    enum TKind { Other, Section, Key };

    QByteArray Raw;
    TKind Kind = Other;
    QByteArray Name;
    QByteArray Value;
};

TLine ParseLine(const QByteArray& raw)
{
    TLine line;
    line.Raw = raw;
    const QByteArray text = Trimmed(raw);
    if (text.startsWith('[')) {
        const qsizetype close = text.lastIndexOf(']');
        if (close > 0) {
            line.Kind = TLine::Section;
            line.Name = Trimmed(QByteArrayView(text).sliced(1, close - 1));
            return line;
        }
    }
    if (text.startsWith(';')) return line;
    const qsizetype equals = text.indexOf('=');
    if (equals > 0) {
        QByteArray name = Trimmed(QByteArrayView(text).first(equals));
        if (!name.isEmpty()) {
            line.Kind = TLine::Key;
            line.Name = std::move(name);
            line.Value = Trimmed(QByteArrayView(text).sliced(equals + 1));
        }
    }
    return line;
}

[[noreturn]] void FailWrite(const QString& fileName)
{
    throw EBrondalo(QStringLiteral("Unable to write to %1").arg(fileName));
}

// A name or value that would not read back as written, or would add lines
// to the file, is refused before anything is written.
void CheckEntry(const QString& section, const QString& ident, const QString& value)
{
    const auto oneLine = [](const QString& text) {
        return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    };
    const QByteArray key = NameBytes(ident);
    const bool keyReadsBack = !key.isEmpty() && !key.contains('=') && !key.startsWith(';') &&
                              !key.startsWith('[');
    if (!oneLine(section) || !oneLine(ident) || !oneLine(value) ||
        section.contains(QLatin1Char(']')) || !keyReadsBack)
        throw EBrondalo(QStringLiteral("Invalid INI entry [%1] %2: names and values must fit on one line").arg(section, ident));
}

}  // namespace

struct TIniFile::Document {
    bool HasBom = false;
    QList<TLine> Lines;
    // Whether a change was made since the content was read.
    bool Changed = false;

    static Document Parse(QByteArray bytes)
    {
        Document document;
        document.HasBom = bytes.startsWith(Utf8Bom);
        if (document.HasBom) bytes.remove(0, Utf8Bom.size());
        QList<QByteArray> raws = bytes.split('\n');
        if (raws.back().isEmpty()) raws.removeLast();
        document.Lines.reserve(raws.size());
        for (QByteArray& raw : raws) {
            if (raw.endsWith('\r')) raw.chop(1);
            document.Lines.append(ParseLine(raw));
        }
        return document;
    }

    QByteArray Bytes() const
    {
        QByteArray bytes = HasBom ? Utf8Bom : QByteArray();
        for (const TLine& line : Lines) bytes += line.Raw + LineEnd;
        return bytes;
    }

    // The header line of the first section of that name, or -1.
    qsizetype SectionStart(QByteArrayView name, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < Lines.size(); ++i)
            if (Lines[i].Kind == TLine::Section && SameName(Lines[i].Name, name)) return i;
        return -1;
    }

    // The line after the last line of the section that starts at start.
    qsizetype SectionEnd(qsizetype start) const
    {
        qsizetype end = start + 1;
        while (end < Lines.size() && Lines[end].Kind != TLine::Section) ++end;
        return end;
    }

    // The first line of the key in the first section of that name, or -1.
    qsizetype KeyLine(QByteArrayView section, QByteArrayView key) const
    {
        const qsizetype start = SectionStart(section);
        if (start < 0) return -1;
        const qsizetype end = SectionEnd(start);
        for (qsizetype i = start + 1; i < end; ++i)
            if (Lines[i].Kind == TLine::Key && SameName(Lines[i].Name, key)) return i;
        return -1;
    }

    std::optional<QByteArray> Value(const QString& section, const QString& ident) const
    {
        const qsizetype line = KeyLine(NameBytes(section), NameBytes(ident));
        if (line < 0) return std::nullopt;
        return Lines[line].Value;
    }

    bool Set(const QString& section, const QString& ident, const QString& value)
    {
        const QByteArray sectionName = NameBytes(section);
        const QByteArray keyName = NameBytes(ident);
        const qsizetype existing = KeyLine(sectionName, keyName);
        if (existing >= 0) {
            // The key keeps its spelling in the file.
            const QByteArray raw = Lines[existing].Name + '=' + value.toUtf8();
            if (raw == Lines[existing].Raw) return false;
            Lines[existing] = ParseLine(raw);
            return MarkChanged();
        }
        const TLine keyLine = ParseLine(keyName + '=' + value.toUtf8());
        const qsizetype start = SectionStart(sectionName);
        if (start < 0) {
            Lines.append(ParseLine('[' + sectionName + ']'));
            Lines.append(keyLine);
            return MarkChanged();
        }
        qsizetype insertAt = start + 1;
        const qsizetype end = SectionEnd(start);
        for (qsizetype i = start + 1; i < end; ++i)
            if (Lines[i].Kind == TLine::Key) insertAt = i + 1;
        Lines.insert(insertAt, keyLine);
        return MarkChanged();
    }

    bool EraseSection(const QString& section)
    {
        const QByteArray name = NameBytes(section);
        bool erased = false;
        for (qsizetype start = SectionStart(name); start >= 0; start = SectionStart(name, start)) {
            Lines.remove(start, SectionEnd(start) - start);
            erased = true;
        }
        return erased && MarkChanged();
    }

    bool DeleteKey(const QString& section, const QString& ident)
    {
        const QByteArray key = NameBytes(ident);
        const qsizetype start = SectionStart(NameBytes(section));
        if (start < 0) return false;
        bool deleted = false;
        for (qsizetype i = SectionEnd(start) - 1; i > start; --i) {
            if (Lines[i].Kind == TLine::Key && SameName(Lines[i].Name, key)) {
                Lines.remove(i);
                deleted = true;
            }
        }
        return deleted && MarkChanged();
    }

    QStringList Keys(const QString& section) const
    {
        const qsizetype start = SectionStart(NameBytes(section));
        if (start < 0) return {};
        return UniqueNames(start + 1, SectionEnd(start), TLine::Key);
    }

    QStringList Sections() const
    {
        return UniqueNames(0, Lines.size(), TLine::Section);
    }

private:
    bool MarkChanged()
    {
        Changed = true;
        return true;
    }

    QStringList UniqueNames(qsizetype begin, qsizetype end, TLine::TKind kind) const
    {
        QList<QByteArray> seen;
        QStringList names;
        for (qsizetype i = begin; i < end; ++i) {
            const TLine& line = Lines[i];
            if (line.Kind != kind) continue;
            const bool known = std::any_of(seen.cbegin(), seen.cend(),
                                           [&](const QByteArray& name) { return SameName(name, line.Name); });
            if (known) continue;
            seen.append(line.Name);
            names.append(QString::fromUtf8(line.Name));
        }
        return names;
    }
};

namespace {

// How the file is written, decided before anything is written.
struct TTarget {
    // The file itself, symbolic links followed.
    QByteArray Path;
    QByteArray Folder;
    bool Exists = false;
    struct stat Stat {};
    // False where the folder cannot take a new file: the file is then
    // written in place.
    bool FolderWritable = false;
};

enum class TRead { Ok, Missing, Failed };

TRead ReadWhole(const QString& fileName, QByteArray& bytes)
{
    if (fileName.isEmpty()) return TRead::Missing;
    const int fd = open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? TRead::Missing : TRead::Failed;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            close(fd);
            return count == 0 ? TRead::Ok : TRead::Failed;
        }
        bytes.append(buffer, count);
    }
}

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

std::optional<TTarget> ReplaceableTarget(const QString& fileName)
{
    if (fileName.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> path = FollowLinks(QFile::encodeName(fileName));
    if (!path) return std::nullopt;
    TTarget target;
    target.Path = *path;
    target.Folder = FolderOf(target.Path);
    if (stat(target.Path.constData(), &target.Stat) == 0) {
        target.Exists = true;
        if (!S_ISREG(target.Stat.st_mode) || !OperatorAllowsWriting(target.Path, target.Stat, W_OK))
            return std::nullopt;
    } else if (errno != ENOENT) {
        return std::nullopt;
    }
    struct stat folder {};
    target.FolderWritable = stat(target.Folder.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                            OperatorAllowsWriting(target.Folder, folder, W_OK | X_OK);
    if (!target.Exists && !target.FolderWritable) return std::nullopt;
    return target;
}

bool WriteAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t count = write(fd, bytes.data(), size_t(bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes = bytes.sliced(count);
    }
    return true;
}

void SyncFolder(const QByteArray& folder)
{
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A temporary file that is removed unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const TTarget& target)
        : FPath(target.Folder + "/." + target.Path.sliced(target.Path.lastIndexOf('/') + 1) + ".XXXXXX")
    {
        FFd = mkostemp(FPath.data(), O_CLOEXEC);
        FCreated = FFd >= 0;
    }
    ~TTemporaryFile()
    {
        if (FFd >= 0) close(FFd);
        if (FCreated && !FRenamed) unlink(FPath.constData());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    bool Write(const TTarget& target, const QByteArray& bytes)
    {
        if (FFd < 0 || !WriteAll(FFd, bytes) || fsync(FFd) != 0) return false;
        if (target.Exists) {
            // Only the superuser may give a file away; anyone else keeps
            // their own ownership.
            if (fchown(FFd, target.Stat.st_uid, target.Stat.st_gid) != 0 && errno != EPERM) return false;
            if (fchmod(FFd, target.Stat.st_mode & 07777) != 0) return false;
        } else if (fchmod(FFd, S_IRUSR | S_IWUSR) != 0) {
            return false;
        }
        const int fd = FFd;
        FFd = -1;
        return close(fd) == 0;
    }

    bool RenameOver(const TTarget& target)
    {
        FRenamed = rename(FPath.constData(), target.Path.constData()) == 0;
        return FRenamed;
    }

private:
    QByteArray FPath;
    int FFd = -1;
    bool FCreated = false;
    bool FRenamed = false;
};

bool WriteThroughTemporary(const TTarget& target, const QByteArray& bytes)
{
    TTemporaryFile temporary(target);
    if (!temporary.Write(target, bytes) || !temporary.RenameOver(target)) return false;
    SyncFolder(target.Folder);
    return true;
}

// Without a writable folder the only way is to overwrite the file itself;
// it is cut to size after the new content is written, not before.
bool WriteInPlace(const TTarget& target, const QByteArray& bytes)
{
    const int fd = open(target.Path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes) && ftruncate(fd, bytes.size()) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

void Replace(const QString& fileName, const QByteArray& bytes)
{
    const std::optional<TTarget> target = ReplaceableTarget(fileName);
    if (!target) FailWrite(fileName);
    const bool written = target->FolderWritable ? WriteThroughTemporary(*target, bytes) : WriteInPlace(*target, bytes);
    if (!written) FailWrite(fileName);
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

TIniFile::~TIniFile() = default;

TIniFile::Document TIniFile::Current() const
{
    if (FBatch) return *FBatch;
    QByteArray bytes;
    if (ReadWhole(FFileName, bytes) != TRead::Ok) return {};
    return Document::Parse(std::move(bytes));
}

namespace {

// The content a change starts from: a missing file is empty, but a file that
// exists and cannot be read fails the write, since writing would lose it.
QByteArray BytesToChange(const QString& fileName)
{
    QByteArray bytes;
    if (fileName.isEmpty() || ReadWhole(fileName, bytes) == TRead::Failed) FailWrite(fileName);
    return bytes;
}

}  // namespace

void TIniFile::Change(const std::function<bool(Document&)>& change)
{
    if (FBatch) {
        change(*FBatch);
        return;
    }
    Document document = Document::Parse(BytesToChange(FFileName));
    if (change(document)) Replace(FFileName, document.Bytes());
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& Default) const
{
    const std::optional<QByteArray> value = Current().Value(section, ident);
    return value ? WithoutQuotes(*value) : Default;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    CheckEntry(section, ident, value);
    Change([&](Document& document) { return document.Set(section, ident, value); });
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& ident, int32_t Default) const
{
    return StrToIntDef(ReadString(section, ident, QString()), Default);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadSwitch(const QString& section, const QString& ident, bool Default) const
{
    const QString fallback = Default ? QStringLiteral("on") : QStringLiteral("off");
    return ReadString(section, ident, fallback) == QLatin1String("on");
}

void TIniFile::WriteSwitch(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("on") : QStringLiteral("off"));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return Current().SectionStart(NameBytes(section)) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Current().Value(section, ident).has_value();
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    return Current().Keys(section);
}

QStringList TIniFile::ReadSections() const
{
    return Current().Sections();
}

void TIniFile::EraseSection(const QString& section)
{
    Change([&](Document& document) { return document.EraseSection(section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    Change([&](Document& document) { return document.DeleteKey(section, ident); });
}

void TIniFile::BeginBatch()
{
    if (FBatch) return;
    if (!ReplaceableTarget(FFileName)) FailWrite(FFileName);
    FBatch = std::make_unique<Document>(Document::Parse(BytesToChange(FFileName)));
}

void TIniFile::CommitBatch()
{
    const std::unique_ptr<Document> batch = std::move(FBatch);
    if (batch && batch->Changed) Replace(FFileName, batch->Bytes());
}

void TIniFile::CancelBatch()
{
    FBatch.reset();
}

bool TIniFile::InBatch() const
{
    return FBatch != nullptr;
}

std::unique_ptr<TIniFile> TIniFile::Snapshot() const
{
    auto copy = std::make_unique<TIniFile>(QString());
    copy->FBatch = std::make_unique<Document>(Current());
    return copy;
}
