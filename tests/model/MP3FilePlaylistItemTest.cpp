/*
 * Tests reading and writing an MP3 playlist item's tags. Test files are tagged with TagLib, read
 * back through CreateFileItem, and checked for the title, artist, end type and positions taken
 * from a Brondalo XML user text frame or a Brondalo comment. MP3ItemTags makes a fresh MP3 in a
 * temporary folder and offers helpers that read the item's frames and the bytes after the ID3v2
 * tag. MP3TagWrite swaps the write path's write, stat and copy_file_range for versions steered by
 * the shared WritePath state, so tests can inject another program's change, a full disk or a
 * failed kernel copy. The tests then check that a write either commits fully, with the audio
 * untouched, or keeps the old bytes, and that no temporary file stays.
 */
#include "model/BrondaloTools.h"
#include "model/MP3FilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "platform/ini/SafeFile.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

// Goes through UTF-8 bytes and marks the TagLib string as UTF8, so characters beyond 16 bits, as
// in the emoji cases of ReadingTable, reach the tag whole.
TagLib::String Utf8(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// The frames a test puts into a file's ID3v2 tag before the item reads it.
struct TFrames {
    // A null title adds no TIT2 frame, while an empty but non-null one adds an empty frame;
    // Comment and OtherUserText follow the same null rule.
    QString Title;
    // All names go into one TPE1 frame as separate strings; an empty list adds no frame.
    QStringList Artists;
    QString Comment;
    // Each value becomes its own TXXX frame described as Brondalo, added in list order.
    QStringList XmlValues;
    // Goes into a TXXX frame with another description, which writing the item must leave in place.
    QString OtherUserText;
};

// Opens the file without reading audio properties, adds the frames, and saves only an ID3v2 tag of
// the given version. An ASSERT_TRUE inside this void helper returns only from the helper, so the
// calling test goes on after a failure here.
void WriteFrames(const QString& path, const TFrames& frames, TagLib::ID3v2::Version version = TagLib::ID3v2::v4)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    ASSERT_TRUE(file.isValid());
    // true makes TagLib create an empty ID3v2 tag when the file has none; the frames are added to
    // whatever tag is already there.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    if (!frames.Title.isNull()) {
        // The tag takes ownership of every frame passed to addFrame, so these raw news are freed
        // with the file object.
        auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(Utf8(frames.Title));
        tag->addFrame(title);
    }
    if (!frames.Artists.isEmpty()) {
        auto* artist = new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::UTF8);
        TagLib::StringList strings;
        for (const QString& name : frames.Artists) strings.append(Utf8(name));
        artist->setText(strings);
        tag->addFrame(artist);
    }
    if (!frames.Comment.isNull()) {
        auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
        comment->setText(Utf8(frames.Comment));
        tag->addFrame(comment);
    }
    for (const QString& xml : frames.XmlValues) {
        auto* text = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        text->setDescription("Brondalo");
        text->setText(Utf8(xml));
        tag->addFrame(text);
    }
    if (!frames.OtherUserText.isNull()) {
        auto* text = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        text->setDescription("Other");
        text->setText(Utf8(frames.OtherUserText));
        tag->addFrame(text);
    }
    // StripOthers drops any other tag kinds, such as ID3v1, so the file leaves here with this
    // ID3v2 tag alone.
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version));
}

// The XML form of an MP3 item with these fields, as the tag frame holds it.
QString ItemXml(const QString& title, const QString& artist, const QString& fileName)
{
    // Uses a real item's SaveToXML rather than hand-written XML, so the reading tests follow the
    // item's own format.
    const std::shared_ptr<TFilePlaylistItem> item = TMP3FilePlaylistItem::Create();
    item->SetTitle(title);
    item->SetArtist(artist);
    item->SetFileName(fileName);
    QDomDocument document;
    document.appendChild(item->SaveToXML(document));
    return XmlText(document);
}

class MP3ItemTags : public ::testing::Test {
protected:
    // ReadingTable and ItemWithTagWritten call SetUp again by hand to write the test audio anew at
    // the same path for each case.
    void SetUp() override
    {
        Path = Dir.File(QStringLiteral("Song.mp3"));
        WriteTestAudio(Path, {TTestAudioFormat::Mp3, 44100, 2, 44100});
    }

    // Makes a new item from the file as it is on disk now, so a read after WriteTags checks what
    // was committed, not the item in memory.
    std::shared_ptr<TFilePlaylistItem> Read() const { return CreateFileItem(Path, true); }

    // Collects the first value of each TXXX frame described as Brondalo; in fieldList, [0] is the
    // description and [1] the first value. An empty result means no ID3v2 tag or no such frame.
    std::vector<QString> XmlFrameValues() const
    {
        TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
        std::vector<QString> values;
        if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false))
            for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["TXXX"]) {
                auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
                if (text && text->description() == "Brondalo")
                    values.push_back(QString::fromStdString(text->fieldList()[1].to8Bit(true)));
            }
        return values;
    }

    // The bytes after the ID3v2 tag: the audio and any tags at the end.
    QByteArray BytesAfterId3v2() const
    {
        const QByteArray bytes = ReadFileBytes(Path);
        TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
        const TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
        // completeTagSize counts header, frames, padding and any footer, so mid starts at the
        // first byte after the tag; with no tag the whole file is returned.
        const qsizetype size = tag ? qsizetype(tag->header()->completeTagSize()) : 0;
        return bytes.mid(size);
    }

    TTempDir Dir;
    QString Path;
};

} // namespace

TEST_F(MP3ItemTags, ReadingTable)
{
    struct Case {
        const char* name;
        TFrames frames;
        QString title;
        QString artist;
        // Each expected position with its value; the count check below also rules out any further
        // position.
        std::vector<std::pair<TPlaybackPositionType, std::int64_t>> positions;
        // Left empty where no end type is expected, since GetEndType must then compare equal to an
        // empty string.
        QString endType;
    };
    // In the first case the XML frame's title and artist win over TIT2 and TPE1, its comment
    // positions are dropped, and its file name /elsewhere/x.mp3 gives way to the real path. In the
    // third, "Brondalo cue=500000 fadeout=900000 endtype=2" gives cue-in 500000, fade-out 900000
    // and end type "2", and only "Band" of the two artist strings is kept. Without a title frame
    // the title is the file name, Song.mp3.
    const Case cases[] = {
        {"xml frame wins and keeps the file name",
         {QStringLiteral("Tag title"), {QStringLiteral("Tag artist")}, QStringLiteral("Brondalo cue=500"),
          {ItemXml(QStringLiteral("Xml title"), QStringLiteral("Xml artist"), QStringLiteral("/elsewhere/x.mp3"))},
          {}},
         QStringLiteral("Xml title"),
         QStringLiteral("Xml artist"),
         {},
         {}},
        {"two xml frames apply in order",
         {{}, {}, {}, {ItemXml(QStringLiteral("One"), QStringLiteral("A"), {}), ItemXml(QStringLiteral("Two"), QStringLiteral("B"), {})}, {}},
         QStringLiteral("Two"),
         QStringLiteral("B"),
         {},
         {}},
        {"title, first artist string and the comment's values",
         {QStringLiteral("Song"), {QStringLiteral("Band"), QStringLiteral("Guest")},
          QStringLiteral("Brondalo cue=500000 fadeout=900000 endtype=2"), {}, {}},
         QStringLiteral("Song"),
         QStringLiteral("Band"),
         {{ptCueIn, 500000}, {ptFadeOut, 900000}},
         QStringLiteral("2")},
        {"a zero value is no position",
         {{}, {}, QStringLiteral("Brondalo cue=0 ramp=100"), {}, {}},
         QStringLiteral("Song.mp3"),
         {},
         {{ptRamp, 100}},
         {}},
        {"the word in lower case is no convention",
         {{}, {}, QStringLiteral("brondalo cue=500 endtype=3"), {}, {}},
         QStringLiteral("Song.mp3"),
         {},
         {},
         {}},
        {"a textual end type is kept",
         {{}, {}, QStringLiteral("Brondalo outro=70 endtype=fade"), {}, {}},
         QStringLiteral("Song.mp3"),
         {},
         {{ptOutro, 70}},
         QStringLiteral("fade")},
        {"digits beyond 64 bits are no value",
         {{}, {}, QStringLiteral("Brondalo cue=1234567890123456789012345 ramp=5"), {}, {}},
         QStringLiteral("Song.mp3"),
         {},
         {{ptRamp, 5}},
         {}},
        {"texts beyond ASCII and beyond 16 bits",
         {QStringLiteral("Caf\u00E9 \U0001F600"), {QStringLiteral("\u00DCnal")}, {}, {}, {}},
         QStringLiteral("Caf\u00E9 \U0001F600"),
         QStringLiteral("\u00DCnal"),
         {},
         {}},
        {"an xml frame beyond ASCII and beyond 16 bits",
         {{}, {}, {}, {ItemXml(QStringLiteral("Lied \U0001F3B5"), QStringLiteral("\u00C4rzte"), {})}, {}},
         QStringLiteral("Lied \U0001F3B5"),
         QStringLiteral("\u00C4rzte"),
         {},
         {}},
        {"an empty title keeps the file name",
         {QStringLiteral(""), {}, QStringLiteral("Brondalo cue=9"), {}, {}},
         QStringLiteral("Song.mp3"),
         {},
         {{ptCueIn, 9}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called once per case so each case's frames go onto freshly written audio at Path.
        SetUp();
        WriteFrames(Path, c.frames);
        const std::shared_ptr<TFilePlaylistItem> item = Read();
        EXPECT_FALSE(item->GetHasError());
        EXPECT_EQ(item->GetFileName(), Path);
        EXPECT_EQ(item->GetTitle(), c.title);
        EXPECT_EQ(item->GetArtist(), c.artist);
        EXPECT_EQ(item->GetEndType(), c.endType);
        TPlaybackPositionList& positions = item->GetPositions();
        // ASSERT here ends the whole test, not only this case, so later cases do not run after a
        // count mismatch.
        ASSERT_EQ(positions.Count(), int(c.positions.size()));
        for (const auto& [kind, value] : c.positions) {
            EXPECT_TRUE(positions.HasPosition(kind));
            EXPECT_EQ(positions.GetPositionValue(kind), value);
        }
    }
}

TEST_F(MP3ItemTags, BrokenXmlFrameSetsHasError)
{
    // An unterminated XML frame: the item is still made, carries the error flag, and keeps the
    // real path as file name.
    WriteFrames(Path, {{}, {}, {}, {QStringLiteral("<MP3File><Title>x")}, {}});
    const std::shared_ptr<TFilePlaylistItem> item = Read();
    EXPECT_TRUE(item->GetHasError());
    EXPECT_EQ(item->GetFileName(), Path);
}

// The second write must replace the item's Brondalo frame rather than add one, keep TIT2, TPE1 and
// the other TXXX frame, keep version 2.4, add no ID3v1 tag and leave the audio unchanged.
TEST_F(MP3ItemTags, WritingTwiceKeepsOneFrameAndEverythingElse)
{
    WriteFrames(Path, {QStringLiteral("Song"), {QStringLiteral("Band")}, {}, {}, QStringLiteral("kept")});
    const QByteArray audio = BytesAfterId3v2();
    const std::shared_ptr<TFilePlaylistItem> item = Read();
    item->SetTitle(QStringLiteral("First"));
    item->WriteTags();
    item->SetTitle(QStringLiteral("Second"));
    // Add returns a reference to the new position, which is filled in place before the second
    // write.
    TPlaybackPosition& cue = item->GetPositions().Add();
    cue.SetPositionType(ptCueIn);
    cue.SetValue(1234);
    item->WriteTags();

    const std::vector<QString> values = XmlFrameValues();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].contains(QLatin1String("Second")));
    TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
    EXPECT_FALSE(file.hasID3v1Tag());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->header()->majorVersion(), 4u);
    // TIT2 still says Song although the item's title is Second: the title is written only into the
    // item's XML frame, and the fresh read below takes it from there.
    EXPECT_EQ(tag->title(), "Song");
    EXPECT_EQ(tag->artist(), "Band");
    bool otherKept = false;
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["TXXX"])
        if (auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
            otherKept = otherKept || (text->description() == "Other" && text->fieldList()[1] == "kept");
    EXPECT_TRUE(otherKept);
    EXPECT_EQ(BytesAfterId3v2(), audio);

    const std::shared_ptr<TFilePlaylistItem> fresh = Read();
    EXPECT_EQ(fresh->GetTitle(), QStringLiteral("Second"));
    EXPECT_EQ(fresh->GetArtist(), QStringLiteral("Band"));
    EXPECT_EQ(fresh->GetPositions().GetPositionValue(ptCueIn), 1234);
    EXPECT_EQ(fresh->GetFileName(), Path);
}

TEST_F(MP3ItemTags, Version23StaysAndAnId3v1TagStaysByteEqual)
{
    WriteFrames(Path, {QStringLiteral("Song"), {}, {}, {}, {}}, TagLib::ID3v2::v3);
    {
        TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
        file.ID3v1Tag(true)->setTitle("Old title");
        // StripNone keeps the existing ID3v2 tag while the ID3v1 tag is added.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone));
    }
    const QByteArray before = ReadFileBytes(Path);
    // An ID3v1 tag is the last 128 bytes of the file and starts with TAG.
    const QByteArray id3v1 = before.right(128);
    ASSERT_TRUE(id3v1.startsWith("TAG"));
    // Taken after the ID3v1 tag was added, so these bytes include it.
    const QByteArray audio = BytesAfterId3v2();

    const std::shared_ptr<TFilePlaylistItem> item = Read();
    item->SetArtist(QStringLiteral("Café"));
    item->WriteTags();

    EXPECT_EQ(ReadFileBytes(Path).right(128), id3v1);
    EXPECT_EQ(BytesAfterId3v2(), audio);
    TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
    ASSERT_NE(file.ID3v2Tag(false), nullptr);
    EXPECT_EQ(file.ID3v2Tag(false)->header()->majorVersion(), 3u);
    EXPECT_EQ(Read()->GetArtist(), QStringLiteral("Café"));
}

TEST_F(MP3ItemTags, AFileWithoutMpegFramesIsRefusedAndUntouched)
{
    const QString fake = Dir.File(QStringLiteral("Fake.mp3"));
    // Text repeated 200 times holds no MPEG frames, so the item must refuse it both when reading
    // and when writing.
    const QByteArray bytes = QByteArray("This is no audio at all.\n").repeated(200);
    WriteFileBytes(fake, bytes);
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(fake, true);
    EXPECT_TRUE(item->GetHasError());
    EXPECT_THROW(item->WriteTags(), EBrondalo);
    EXPECT_EQ(ReadFileBytes(fake), bytes);
    // Two files: the Song.mp3 that SetUp made and Fake.mp3, so the refused write left no temporary
    // file.
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

namespace {

// What tests put into the system calls of the write path: another
// program's change just before the look that decides the commit, and
// failures of writing and of the kernel's copy.
struct TWritePath {
    // Runs once.
    std::function<void()> OtherWriter;
    // Bytes that may still be written before a write fails with ENOSPC;
    // negative for no limit.
    qint64 WriteBudget = -1;
    // Bytes the kernel may still copy before it fails with CopyError.
    qint64 CopyBudget = -1;
    // errno given once CopyBudget reaches zero; unlike the write failure, it repeats on every
    // later copy until the budget changes.
    int CopyError = 0;
    // Bytes really written through BudgetedWrite, counted whether or not a budget is set.
    qint64 Written = 0;
};
// Shared by the replaced calls and the tests; MP3TagWrite's constructor clears it and each case
// sets the fields it needs.
TWritePath WritePath;

int StatAfterOtherWriter(const char* path, struct stat* st)
{
    // std::exchange clears the writer before calling it, so a stat made during the change itself
    // does not run it a second time; the stat then sees the change.
    if (WritePath.OtherWriter) std::exchange(WritePath.OtherWriter, nullptr)();
    return stat(path, st);
}

ssize_t BudgetedWrite(int fd, const void* buffer, size_t count)
{
    if (WritePath.WriteBudget == 0) {
        // The failure comes once: writing the old bytes back succeeds.
        WritePath.WriteBudget = -1;
        errno = ENOSPC;
        return -1;
    }
    // With 600 bytes left and a write of 1000, only 600 are written and the caller sees a short
    // write; the budget is then 0 and the next write fails.
    const size_t allowed = WritePath.WriteBudget < 0 ? count : std::min(count, size_t(WritePath.WriteBudget));
    const ssize_t written = write(fd, buffer, allowed);
    if (written > 0) {
        WritePath.Written += written;
        if (WritePath.WriteBudget > 0) WritePath.WriteBudget -= written;
    }
    return written;
}

ssize_t BudgetedCopy(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count, unsigned flags)
{
    // A budget of 0 with ENOSYS or EXDEV makes the very first copy fail, which the tests use to
    // force the copy through memory.
    if (WritePath.CopyBudget == 0) {
        errno = WritePath.CopyError;
        return -1;
    }
    const size_t allowed = WritePath.CopyBudget < 0 ? count : std::min(count, size_t(WritePath.CopyBudget));
    const ssize_t copied = copy_file_range(in, inOffset, out, outOffset, allowed, flags);
    // The copy budget goes down only by bytes really copied, so a copy that crosses it comes back
    // short before the next one fails.
    if (copied > 0 && WritePath.CopyBudget > 0) WritePath.CopyBudget -= copied;
    return copied;
}

// Runs a tool that makes or tags the test's files; it must be installed
// (scripts/setup does).
void RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // waitForStarted fails when the program cannot be found, which the message reports; -1 waits
    // without a time limit.
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted(-1)) << program.toStdString() << " is missing: run scripts/setup";
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

class MP3TagWrite : public MP3ItemTags {
protected:
    MP3TagWrite()
    {
        // No other writer, no budgets and no copy error until a test sets them.
        WritePath = {};
        // Starts from the system calls and replaces only write, stat and copy_file_range, so every
        // other file call stays real.
        TFileCalls calls = SystemFileCalls();
        calls.Write = BudgetedWrite;
        calls.Stat = StatAfterOtherWriter;
        calls.CopyRange = BudgetedCopy;
        FileCalls() = calls;
    }
    ~MP3TagWrite() override
    {
        // Restores the real calls and makes the folder writable again, so a test that failed while
        // frozen does not leave it read-only.
        FileCalls() = SystemFileCalls();
        Thaw();
    }

    // A folder that takes no new file, so the file is written in place.
    void Freeze() const { ASSERT_EQ(chmod(QFile::encodeName(Dir.Path()).constData(), 0555), 0); }
    // Mode 0700 gives writing back; ItemWithTagWritten thaws first so SetUp can write again after
    // a frozen case.
    void Thaw() const { ASSERT_EQ(chmod(QFile::encodeName(Dir.Path()).constData(), 0700), 0); }

    QStringList Entries() const
    {
        // Lists every entry, hidden and system ones included, so a leftover temporary file of any
        // name shows up.
        return QDir(Dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Comparing inodes before and after a write shows whether the file was written in place or
    // replaced by a renamed new file.
    ino_t Inode() const
    {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(Path).constData(), &st), 0);
        return st.st_ino;
    }

    // A fresh file whose item has written its tag once, so that the tag
    // has room to grow, with the title of the next write set: one that
    // fits that room, or one far too long for it.
    std::shared_ptr<TFilePlaylistItem> ItemWithTagWritten(bool nextFits, bool large = false)
    {
        Thaw();
        SetUp();
        if (large) {
            // More of the file's own frames, beyond what is held in memory.
            const QByteArray audio = BytesAfterId3v2();
            QByteArray bytes = ReadFileBytes(Path);
            while (bytes.size() <= MaxFileSize) bytes += audio;
            WriteFileBytes(Path, bytes);
        }
        const std::shared_ptr<TFilePlaylistItem> item = Read();
        item->SetTitle(QStringLiteral("First"));
        item->WriteTags();
        item->SetTitle(NextTitle(nextFits));
        return item;
    }
    // "Second" is one character longer than "First" and fits the room the first write left; 4000
    // characters cannot.
    static QString NextTitle(bool fits) { return fits ? QStringLiteral("Second") : QString(4000, QLatin1Char('x')); }

    // A write's outcome: the failure a case expects with the old bytes
    // kept, or else the next title read back and the audio as it was; true
    // where the write was to succeed. No temporary file stays either way.
    bool ExpectOutcome(const QString& failure, const QString& expected, const QByteArray& before,
                       const QByteArray& audio, bool fits) const
    {
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("Song.mp3")});
        // A non-empty expected failure means the write had to fail: the message starts with
        // "Unable to write to" and the path, and the file must equal its old bytes exactly.
        if (!expected.isEmpty()) {
            EXPECT_EQ(failure, "Unable to write to " + Path + ": " + expected);
            EXPECT_EQ(ReadFileBytes(Path), before);
            return false;
        }
        // ErrorText is expected to give "(no error)" when WriteTags throws nothing.
        EXPECT_EQ(failure, QStringLiteral("(no error)"));
        EXPECT_EQ(BytesAfterId3v2(), audio);
        EXPECT_EQ(Read()->GetTitle(), NextTitle(fits));
        return true;
    }

    // Every frame of the tag but the item's own, as identifier and text.
    QStringList OtherFrames() const
    {
        TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
        QStringList frames;
        if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false))
            for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
                auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
                if (text && text->description() == "Brondalo") continue;
                // Each frame becomes "ID=text", in tag order, so a comparison of two lists also
                // checks that order is kept.
                frames << QString::fromLatin1(frame->frameID().data(), frame->frameID().size()) + QLatin1Char('=') +
                              QString::fromStdString(frame->toString().to8Bit(true));
            }
        return frames;
    }
    unsigned TagVersion() const
    {
        TagLib::MPEG::File file(QFile::encodeName(Path).constData(), false);
        // 0 means the file has no ID3v2 tag.
        return file.ID3v2Tag(false) ? file.ID3v2Tag(false)->header()->majorVersion() : 0;
    }
};

} // namespace

// Another program changes the file between the read and the commit: the
// write is refused, the file stays as that program left it, and no
// temporary file stays behind, on each way the commit can go.
TEST_F(MP3TagWrite, AChangeBetweenReadAndCommitIsRefused)
{
    const QByteArray path = QFile::encodeName(Path);
    const struct {
        const char* Name;
        std::function<void()> Make;
    } changes[] = {
        {"cut", [&] { ASSERT_EQ(truncate(path.constData(), 1000), 0); }},
        {"replaced by another file",
         [&] {
             const QString other = Dir.File(QStringLiteral("Other.mp3"));
             WriteFileBytes(other, "another file");
             ASSERT_EQ(rename(QFile::encodeName(other).constData(), path.constData()), 0);
         }},
        {"grown",
         [&] {
             QFile file(Path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_EQ(file.write("more"), 4);
         }},
        {"touched, its bytes the same",
         [&] {
             // UTIME_OMIT leaves the access time alone; the modification time is set to a fixed
             // second.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         }},
    };
    const struct {
        const char* Name;
        bool Frozen;
        bool Fits;
    } commits[] = {
        {"the tag in its room", false, true},
        {"a new file renamed over it", false, false},
        {"the tag in its room, a folder without new files", true, true},
    };
    for (const auto& commit : commits) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(commit.Name) + ", " + change.Name);
            const std::shared_ptr<TFilePlaylistItem> item = ItemWithTagWritten(commit.Fits);
            if (commit.Frozen) Freeze();
            QByteArray left;
            // Thaws so the change can be made, freezes again for the frozen commit, and records
            // what the file then holds, which the refused write must leave as is.
            WritePath.OtherWriter = [&] {
                Thaw();
                change.Make();
                if (commit.Frozen) Freeze();
                left = ReadFileBytes(Path);
            };
            EXPECT_EQ(ErrorText([&] { item->WriteTags(); }),
                      "Unable to write to " + Path + ": it was changed after it was read");
            EXPECT_FALSE(left.isEmpty()) << "the other program's change was made";
            EXPECT_EQ(ReadFileBytes(Path), left);
            EXPECT_EQ(Entries(), QStringList{QStringLiteral("Song.mp3")});
        }
    }
}

// A tag that fits its old room is written in place, and only it, in any
// folder and for files of any size. One that does not fit goes into a new
// file that replaces the old one; where the folder takes no new file, the
// write is refused: the audio after the tag would have to be written again
// in place, and a torn write would leave it shifted.
TEST_F(MP3TagWrite, OnlyTheTagIsWrittenWhereItFits)
{
    const QString noNewFile = QStringLiteral("the new content does not fit in place, and the folder takes no new file");
    const struct {
        const char* Name;
        bool Frozen;
        bool Fits;
        bool Large;
        bool SameFile;
        QString Failure;
    } cases[] = {
        {"fits", false, true, false, true, {}},
        {"fits, larger than 16 MB", false, true, true, true, {}},
        {"fits, a folder without new files", true, true, true, true, {}},
        {"does not fit", false, false, true, false, {}},
        {"does not fit, a folder without new files", true, false, false, true, noNewFile},
        {"does not fit, a folder without new files, larger than 16 MB", true, false, true, true, noNewFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::shared_ptr<TFilePlaylistItem> item = ItemWithTagWritten(c.Fits, c.Large);
        const QByteArray before = ReadFileBytes(Path);
        const QByteArray audio = BytesAfterId3v2();
        const ino_t inode = Inode();
        if (c.Frozen) Freeze();
        // Counted from zero here, so the first write made by ItemWithTagWritten is not included.
        WritePath.Written = 0;
        const QString failure = ErrorText([&] { item->WriteTags(); });
        Thaw();
        EXPECT_EQ(Inode() == inode, c.SameFile);
        // Where the tag fits, the bytes written must equal the old tag's complete size, the file
        // size minus the bytes after the tag, so no audio byte was written.
        if (ExpectOutcome(failure, c.Failure, before, audio, c.Fits) && c.Fits) {
            EXPECT_EQ(WritePath.Written, before.size() - audio.size()) << "only the tag is written";
        }
    }
}

// A write or a copy that fails halfway leaves the old bytes and no
// temporary file; where the kernel cannot copy between the files, the
// bytes go through memory.
TEST_F(MP3TagWrite, FailuresHalfwayLeaveTheOldBytes)
{
    const QString full = QStringLiteral("No space left on device");
    const struct {
        const char* Name;
        bool Frozen;
        bool Fits;
        qint64 WriteBudget;
        qint64 CopyBudget;
        int CopyError;
        QString Failure;
    } cases[] = {
        {"the tag in its room, at its first byte", false, true, 0, -1, 0, full},
        {"the tag in its room, in its middle", false, true, 600, -1, 0, full},
        {"a tag that does not fit, a folder without new files", true, false, 0, -1, 0,
         QStringLiteral("the new content does not fit in place, and the folder takes no new file")},
        {"a new file, in the tag", false, false, 100, -1, 0, full},
        {"a new file, the audio's copy halfway", false, false, -1, 5000, ENOSPC, full},
        {"a new file, a kernel that cannot copy", false, false, -1, 0, ENOSYS, {}},
        {"a new file, a copy the file system refuses", false, false, -1, 0, EXDEV, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::shared_ptr<TFilePlaylistItem> item = ItemWithTagWritten(c.Fits);
        const QByteArray before = ReadFileBytes(Path);
        const QByteArray audio = BytesAfterId3v2();
        if (c.Frozen) Freeze();
        WritePath.WriteBudget = c.WriteBudget;
        WritePath.CopyBudget = c.CopyBudget;
        WritePath.CopyError = c.CopyError;
        const QString failure = ErrorText([&] { item->WriteTags(); });
        // Cleared before checking, so no budget or copy error is left for the reads that follow or
        // the next case.
        WritePath = {};
        Thaw();
        ExpectOutcome(failure, c.Failure, before, audio, c.Fits);
    }
}

// Files made and tagged by other tools: the tag keeps its version and the
// tools' frames, what follows it stays byte for byte (an ID3v1 tag
// included), and TagLib reads the item's frame back.
TEST_F(MP3TagWrite, FilesOfOtherToolsKeepTheirFrames)
{
    const QString wav = Dir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 44100});
    const struct {
        const char* Name;
        QStringList LameTags;
        QString Tagger;
        QStringList TaggerArguments;
        // The ID3v2 major version the tag must still have after the item's write.
        unsigned Version;
    } cases[] = {
        {"lame's own tag, without room",
         {"--tt", "Lame title", "--ta", "Lame artist", "--tc", "Brondalo cue=500000"},
         {},
         {},
         3},
        {"id3v2, with an ID3v1 tag as well",
         {},
         QStringLiteral("id3v2"),
         {"-t", "Id3 title", "-a", "Id3 artist", "-A", "Album", "-c", "a note"},
         3},
        {"eyeD3, version 2.4",
         {},
         QStringLiteral("eyeD3"),
         {"--quiet", "--to-v2.4", "-t", "Eye title", "--user-text-frame", "Other:kept", "-c", "Brondalo cue=7"},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QFile::remove(Path));
        // Path is removed first and lame encodes the WAV into it with the case's tags; a tagger,
        // where named, then adds its own frames.
        RunTool(QStringLiteral("lame"), QStringList{"--quiet", "-b", "128"} + c.LameTags + QStringList{wav, Path});
        if (!c.Tagger.isEmpty()) RunTool(c.Tagger, c.TaggerArguments + QStringList{Path});
        const QStringList frames = OtherFrames();
        // The file must carry frames from the other tools, or the comparison after the write would
        // prove nothing.
        ASSERT_FALSE(frames.isEmpty());
        const QByteArray after = BytesAfterId3v2();

        const std::shared_ptr<TFilePlaylistItem> item = Read();
        item->SetTitle(QStringLiteral("Ours"));
        item->WriteTags();

        EXPECT_EQ(TagVersion(), c.Version);
        // The item's write may replace only its own Brondalo frame; every other frame must come
        // back unchanged and in the same order.
        EXPECT_EQ(OtherFrames(), frames);
        EXPECT_EQ(BytesAfterId3v2(), after);
        const std::vector<QString> values = XmlFrameValues();
        ASSERT_EQ(values.size(), 1u);
        EXPECT_TRUE(values[0].contains(QLatin1String("<Title>Ours</Title>")));
        EXPECT_EQ(Read()->GetTitle(), QStringLiteral("Ours"));
    }
}
