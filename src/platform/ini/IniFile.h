#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// An INI file with the semantics of the Windows private-profile functions,
// since the playout program reads the same file. The object holds only the
// file name: outside a batch, every read parses the file as it is on disk
// and every write rewrites it, so a missing file reads as empty and is
// created by the first write.
//
// Names match case-insensitively (ASCII), the first duplicate wins, names
// and values are trimmed, ";" lines are comments and survive rewrites, a
// value wholly in matching quotes loses them (a value that would not read
// back as it stands is written in quotes). Writing an existing key replaces
// it in place, unless it reads as the new value already; a new key goes
// after the last non-blank line of its section, a new section at the end
// of the file. The file keeps its encoding: UTF-8 with or without its
// mark, UTF-16LE with its mark, or Windows-1252 for a file that is not
// valid UTF-8; new files are UTF-8. A line ends at LF, a CR elsewhere is
// part of the line; lines are written with CRLF.
//
// A file that exists but cannot be read (not a regular file, larger than
// 16 MB, an error of the system) raises EBrondalo "Unable to read %s: ..."
// at every read, and fails every write: it is never taken for an empty one.
// A write that fails raises EBrondalo "Unable to write to %s" with the file
// name and, where the system gave one, its reason; an empty file name reads
// as empty and fails every write so. A name holding CR or LF, or a value
// holding LF, is refused with EBrondalo, since it would add lines or
// sections to the file; so are names that would not read back (a section
// name holding "]", a key name that is empty, holds "=" or starts with ";"
// or "["), and text the file's encoding cannot hold. A change that leaves
// the file's bytes as they are writes nothing.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& ident, const QString& Default) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal or "$"/"0x" hexadecimal; any other text, an empty value or a
    // missing key gives Default.
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t Default) const;
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    // True for exactly "on", as the system writes switches.
    bool ReadSwitch(const QString& section, const QString& ident, bool Default) const;
    void WriteSwitch(const QString& section, const QString& ident, bool value);

    // True when the section's header is in the file, even without keys.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // Key names of a section, in file order, each name once.
    QStringList ReadSection(const QString& section) const;
    // Section names, in file order, each name once.
    QStringList ReadSections() const;
    // Removes the section's header and every line up to the next section,
    // for each section of that name, so that afterwards none is left.
    void EraseSection(const QString& section);
    // Removes the key (every line of that name in the section).
    void DeleteKey(const QString& section, const QString& ident);

    // Batch mode: BeginBatch checks that the file can be replaced (raising
    // "Unable to write to %s" otherwise) and takes the file's current
    // content into memory; reads and writes then work on that copy with the
    // same results as the single calls. CommitBatch replaces the file's
    // content as ReplaceFile (platform/ini/SafeFile.h) does, so a failed commit
    // leaves the old file whole and raises. CancelBatch drops the changes.
    // New files get mode 0600. Batches do not nest: BeginBatch during a
    // batch keeps it as it is. CommitBatch ends the batch whether or not
    // the write succeeds, and writes nothing when the bytes are the same.
    void BeginBatch();
    void CommitBatch();
    void CancelBatch();
    bool InBatch() const;

    // A copy of the content as it is now (the batch's, or the file's), for
    // reading many keys at once: the file is parsed once instead of at every
    // read. The copy has no file name, so its writes stay in memory and
    // committing them fails like any write without a file name. Raises like
    // a read when the file cannot be read.
    std::unique_ptr<TIniFile> Snapshot() const;

private:
    struct Document;
    // The content a read works on: the batch, or the file as it is now,
    // parsed into holder.
    const Document& Current(std::unique_ptr<Document>& holder) const;
    // Applies a change (which says whether it changed anything) to the
    // batch, or to the file, which is rewritten when it did.
    void Change(const std::function<bool(Document&)>& change);

    QString FFileName;
    std::unique_ptr<Document> FBatch;
};
