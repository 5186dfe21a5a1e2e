#include "platform/ini/IniFile.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/SafeFile.h"
#include "platform/ini/TextEncoding.h"
#include "platform/text/TextUtils.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

// The file is kept as its lines, decoded in the file's own encoding, so that
// everything a call does not touch is written back byte for byte.
//
// A line ends at LF; one CR before it belongs to the line end, any other CR
// to the line. Line forms, after trimming spaces, tabs and CRs:
// - "[name]" opens a section; the name runs to the last "]", and text after
//   it is ignored;
// - "name=value" is a key of the section above it; the name runs to the
//   first "=", and must not be empty;
// - anything else (";" comments, blank lines, stray text) is kept as it is
//   but means nothing. Keys above the first section belong to no section.
//
// Where a write puts new lines: a new key goes right after the last
// non-blank line of its section (so blank lines that close a section stay
// after it), or right after the header of a section without one; a new
// section goes at the end of the file, with no blank line before it.
//
// Sections and keys are found through hash indexes, so that a save of some
// thousand keys costs time in proportion to the file, not its square.

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// The Windows functions skip CRs around names and values like spaces.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

QStringView Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

// Names compare without regard to ASCII letter case.
QString Folded(QStringView name)
{
    QString folded = name.toString();
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

// A name as the caller gives it, as the file would hold it.
QString NameOf(const QString& name)
{
    return Trimmed(name).toString();
}

bool WhollyQuoted(QStringView value)
{
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
}

QString WithoutQuotes(const QString& value)
{
    return WhollyQuoted(value) ? value.sliced(1, value.size() - 2) : value;
}

// The value as a line holds it: in quotes where reading would otherwise
// change it (trimming, or losing quotes of its own).
QString Written(const QString& value)
{
    const bool readsBack = Trimmed(value).size() == value.size() && !WhollyQuoted(value);
    return readsBack ? value : QLatin1Char('"') + value + QLatin1Char('"');
}

struct TLine {
    enum TKind { Other, Section, Key };

    QString Raw;
    TKind Kind = Other;
    QString Name;
    // The trimmed value, quotes and all.
    QString Value;

    bool Blank() const { return Trimmed(Raw).isEmpty(); }
};

TLine ParseLine(QString raw)
{
    TLine line;
    line.Raw = std::move(raw);
    const QStringView text = Trimmed(line.Raw);
    if (text.startsWith(u'[')) {
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            line.Kind = TLine::Section;
            line.Name = Trimmed(text.sliced(1, close - 1)).toString();
            return line;
        }
    }
    if (text.startsWith(u';')) return line;
    const qsizetype equals = text.indexOf(u'=');
    if (equals > 0) {
        const QStringView name = Trimmed(text.first(equals));
        if (!name.isEmpty()) {
            line.Kind = TLine::Key;
            line.Name = name.toString();
            line.Value = Trimmed(text.sliced(equals + 1)).toString();
        }
    }
    return line;
}

// A name or value that would not read back as written, or would add lines
// to the file, is refused before anything is written. A CR inside a value
// is no line end for the Windows functions, so it may stay.
void CheckEntry(const QString& section, const QString& ident, const QString& value)
{
    const auto oneLine = [](const QString& text) {
        return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    };
    const QString key = NameOf(ident);
    const bool keyReadsBack = !key.isEmpty() && !key.contains(u'=') && !key.startsWith(u';') && !key.startsWith(u'[');
    if (!oneLine(section) || !oneLine(ident) || value.contains(QLatin1Char('\n')) ||
        section.contains(QLatin1Char(']')) || !keyReadsBack)
        throw EBrondalo(QStringLiteral("Invalid INI entry [%1] %2: names and values must fit on one line").arg(section, ident));
}

// One section: its header and the lines up to the next one. The lines above
// the first section form one without a header.
struct TSection {
    TLine Header;
    QList<TLine> Lines;
    // Folded key name to the line of its first occurrence.
    QHash<QString, qsizetype> Keys;
    bool Erased = false;

    void AddKey(qsizetype index)
    {
        const QString folded = Folded(Lines[index].Name);
        if (!Keys.contains(folded)) Keys.insert(folded, index);
    }
    void Index()
    {
        Keys.clear();
        for (qsizetype i = 0; i < Lines.size(); ++i)
            if (Lines[i].Kind == TLine::Key) AddKey(i);
    }
    const TLine* Key(const QString& folded) const
    {
        const auto found = Keys.constFind(folded);
        return found == Keys.cend() ? nullptr : &Lines[*found];
    }
};

}  // namespace

struct TIniFile::Document {
    TTextEncoding Encoding = TTextEncoding::Utf8;
    // The bytes read, so that a result with the same bytes writes nothing.
    QByteArray Original;
    // Whether a change was made since the content was read: a batch
    // without one writes nothing, not even the line ends made CRLF.
    bool Changed = false;
    std::vector<TSection> Sections = std::vector<TSection>(1);
    // Folded section name to its sections, in file order.
    QHash<QString, std::vector<size_t>> ByName;

    static Document Parse(QByteArray bytes)
    {
        Document document;
        TDecodedText decoded = DecodeText(bytes);
        document.Encoding = decoded.Encoding;
        document.Original = std::move(bytes);
        QList<QString> raws = decoded.Text.split(QLatin1Char('\n'));
        if (raws.back().isEmpty()) raws.removeLast();
        for (QString& raw : raws) {
            if (raw.endsWith(u'\r')) raw.chop(1);
            TLine line = ParseLine(std::move(raw));
            if (line.Kind == TLine::Section) {
                document.AddSection(std::move(line));
            } else {
                TSection& section = document.Sections.back();
                section.Lines.append(std::move(line));
                if (section.Lines.back().Kind == TLine::Key) section.AddKey(section.Lines.size() - 1);
            }
        }
        return document;
    }

    QByteArray Bytes() const
    {
        QString text;
        qsizetype size = 0;
        ForEachLine([&](const TLine& line) { size += line.Raw.size() + LineEnd.size(); });
        text.reserve(size);
        ForEachLine([&](const TLine& line) { text += line.Raw + LineEnd; });
        return EncodeText(text, Encoding);
    }

    // The first section of that name, or null.
    const TSection* Find(const QString& section) const
    {
        const auto found = ByName.constFind(Folded(NameOf(section)));
        return found == ByName.cend() ? nullptr : &Sections[found->front()];
    }

    std::optional<QString> Value(const QString& section, const QString& ident) const
    {
        const TSection* found = Find(section);
        const TLine* line = found ? found->Key(Folded(NameOf(ident))) : nullptr;
        if (!line) return std::nullopt;
        return line->Value;
    }

    bool Set(const QString& section, const QString& ident, const QString& value)
    {
        CheckEncoding(section, ident, value);
        const QString sectionName = NameOf(section);
        const QString keyName = NameOf(ident);
        const QString folded = Folded(keyName);
        const auto found = ByName.constFind(Folded(sectionName));
        if (found == ByName.cend()) {
            AddSection(ParseLine(QLatin1Char('[') + sectionName + QLatin1Char(']')));
            Sections.back().Lines.append(ParseLine(keyName + QLatin1Char('=') + Written(value)));
            Sections.back().AddKey(0);
            return true;
        }
        TSection& target = Sections[found->front()];
        const auto existing = target.Keys.constFind(folded);
        if (existing != target.Keys.cend()) {
            TLine& line = target.Lines[*existing];
            // A line that reads as the value already keeps its bytes.
            if (WithoutQuotes(line.Value) == value) return false;
            // The key keeps its spelling in the file.
            line = ParseLine(line.Name + QLatin1Char('=') + Written(value));
            return true;
        }
        qsizetype insertAt = target.Lines.size();
        while (insertAt > 0 && target.Lines[insertAt - 1].Blank()) --insertAt;
        // Only blank lines follow, so the indexed lines keep their places.
        target.Lines.insert(insertAt, ParseLine(keyName + QLatin1Char('=') + Written(value)));
        target.AddKey(insertAt);
        return true;
    }

    bool EraseSection(const QString& section)
    {
        const auto found = ByName.constFind(Folded(NameOf(section)));
        if (found == ByName.cend()) return false;
        for (const size_t index : *found) {
            Sections[index].Erased = true;
            Sections[index].Lines.clear();
            Sections[index].Keys.clear();
        }
        ByName.erase(found);
        return true;
    }

    bool DeleteKey(const QString& section, const QString& ident)
    {
        const auto found = ByName.constFind(Folded(NameOf(section)));
        if (found == ByName.cend()) return false;
        TSection& target = Sections[found->front()];
        const QString folded = Folded(NameOf(ident));
        const qsizetype removed = target.Lines.removeIf(
            [&](const TLine& line) { return line.Kind == TLine::Key && Folded(line.Name) == folded; });
        if (removed > 0) target.Index();
        return removed > 0;
    }

    QStringList Keys(const QString& section) const
    {
        const TSection* found = Find(section);
        if (!found) return {};
        QStringList names;
        for (qsizetype i = 0; i < found->Lines.size(); ++i) {
            const TLine& line = found->Lines[i];
            if (line.Kind == TLine::Key && found->Keys.value(Folded(line.Name)) == i) names << line.Name;
        }
        return names;
    }

    QStringList SectionNames() const
    {
        QSet<QString> seen;
        QStringList names;
        for (size_t i = 1; i < Sections.size(); ++i) {
            const TSection& section = Sections[i];
            if (section.Erased) continue;
            const QString folded = Folded(section.Header.Name);
            if (seen.contains(folded)) continue;
            seen.insert(folded);
            names << section.Header.Name;
        }
        return names;
    }

private:
    void AddSection(TLine header)
    {
        ByName[Folded(header.Name)].push_back(Sections.size());
        Sections.push_back({std::move(header), {}, {}, false});
    }

    template <typename Visit>
    void ForEachLine(Visit visit) const
    {
        for (size_t i = 0; i < Sections.size(); ++i) {
            const TSection& section = Sections[i];
            if (section.Erased) continue;
            if (i > 0) visit(section.Header);
            for (const TLine& line : section.Lines) visit(line);
        }
    }

    // The operator's text must survive in the file's own encoding.
    void CheckEncoding(const QString& section, const QString& ident, const QString& value) const
    {
        if (CanEncode(section, Encoding) && CanEncode(ident, Encoding) && CanEncode(value, Encoding)) return;
        throw EBrondalo(Format(_("The value of %s in section [%s] holds a character that the configuration "
                                 "file's encoding (%s) cannot store."),
                               {NameOf(ident), NameOf(section), EncodingName(Encoding)}));
    }
};

namespace {

// The content a change starts from: a missing file is empty, but a file that
// exists and cannot be read fails the write, since writing would lose it.
QByteArray BytesToChange(const QString& fileName)
{
    if (fileName.isEmpty()) RaiseWriteFailure(fileName);
    TFileContent content = ReadWholeFile(fileName);
    if (content.Result == TFileContent::Failed) RaiseWriteFailure(fileName, content.Reason);
    return std::move(content.Bytes);
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

TIniFile::~TIniFile() = default;

const TIniFile::Document& TIniFile::Current(std::unique_ptr<Document>& holder) const
{
    if (FBatch) return *FBatch;
    TFileContent content = ReadWholeFile(FFileName);
    if (content.Result == TFileContent::Failed)
        throw EBrondalo(Format(_("Unable to read %s: %s"), {FFileName, content.Reason}));
    holder = std::make_unique<Document>(Document::Parse(std::move(content.Bytes)));
    return *holder;
}

void TIniFile::Change(const std::function<bool(Document&)>& change)
{
    if (FBatch) {
        if (change(*FBatch)) FBatch->Changed = true;
        return;
    }
    Document document = Document::Parse(BytesToChange(FFileName));
    if (!change(document)) return;
    const QByteArray bytes = document.Bytes();
    if (bytes != document.Original) ReplaceFile(FFileName, bytes);
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& Default) const
{
    std::unique_ptr<Document> holder;
    const std::optional<QString> value = Current(holder).Value(section, ident);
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
    std::unique_ptr<Document> holder;
    return Current(holder).Find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    std::unique_ptr<Document> holder;
    return Current(holder).Value(section, ident).has_value();
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    std::unique_ptr<Document> holder;
    return Current(holder).Keys(section);
}

QStringList TIniFile::ReadSections() const
{
    std::unique_ptr<Document> holder;
    return Current(holder).SectionNames();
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
    CheckReplaceable(FFileName);
    FBatch = std::make_unique<Document>(Document::Parse(BytesToChange(FFileName)));
}

void TIniFile::CommitBatch()
{
    const std::unique_ptr<Document> batch = std::move(FBatch);
    if (!batch || !batch->Changed) return;
    const QByteArray bytes = batch->Bytes();
    if (bytes != batch->Original) ReplaceFile(FFileName, bytes);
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
    std::unique_ptr<Document> holder;
    const Document& current = Current(holder);
    copy->FBatch = holder ? std::move(holder) : std::make_unique<Document>(current);
    return copy;
}
