#include "model/BrondaloTools.h"
#include "model/MP3FilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "support/AudioFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

TagLib::String Utf8(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// The frames a test puts into a file's ID3v2 tag before the item reads it.
struct TFrames {
    QString Title;
    QStringList Artists;
    QString Comment;
    QStringList XmlValues;
    QString OtherUserText;
};

void WriteFrames(const QString& path, const TFrames& frames, TagLib::ID3v2::Version version = TagLib::ID3v2::v4)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    ASSERT_TRUE(file.isValid());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    if (!frames.Title.isNull()) {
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
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version));
}

// The XML form of an MP3 item with these fields, as the tag frame holds it.
QString ItemXml(const QString& title, const QString& artist, const QString& fileName)
{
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
    void SetUp() override
    {
        Path = Dir.File(QStringLiteral("Song.mp3"));
        WriteTestAudio(Path, {TTestAudioFormat::Mp3, 44100, 2, 44100});
    }

    std::shared_ptr<TFilePlaylistItem> Read() const { return CreateFileItem(Path, true); }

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
        std::vector<std::pair<TPlaybackPositionType, std::int64_t>> positions;
        QString endType;
    };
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
        SetUp();
        WriteFrames(Path, c.frames);
        const std::shared_ptr<TFilePlaylistItem> item = Read();
        EXPECT_FALSE(item->GetHasError());
        EXPECT_EQ(item->GetFileName(), Path);
        EXPECT_EQ(item->GetTitle(), c.title);
        EXPECT_EQ(item->GetArtist(), c.artist);
        EXPECT_EQ(item->GetEndType(), c.endType);
        TPlaybackPositionList& positions = item->GetPositions();
        ASSERT_EQ(positions.Count(), int(c.positions.size()));
        for (const auto& [kind, value] : c.positions) {
            EXPECT_TRUE(positions.HasPosition(kind));
            EXPECT_EQ(positions.GetPositionValue(kind), value);
        }
    }
}

TEST_F(MP3ItemTags, BrokenXmlFrameSetsHasError)
{
    WriteFrames(Path, {{}, {}, {}, {QStringLiteral("<MP3File><Title>x")}, {}});
    const std::shared_ptr<TFilePlaylistItem> item = Read();
    EXPECT_TRUE(item->GetHasError());
    EXPECT_EQ(item->GetFileName(), Path);
}

TEST_F(MP3ItemTags, WritingTwiceKeepsOneFrameAndEverythingElse)
{
    WriteFrames(Path, {QStringLiteral("Song"), {QStringLiteral("Band")}, {}, {}, QStringLiteral("kept")});
    const QByteArray audio = BytesAfterId3v2();
    const std::shared_ptr<TFilePlaylistItem> item = Read();
    item->SetTitle(QStringLiteral("First"));
    item->WriteTags();
    item->SetTitle(QStringLiteral("Second"));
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
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone));
    }
    const QByteArray before = ReadFileBytes(Path);
    const QByteArray id3v1 = before.right(128);
    ASSERT_TRUE(id3v1.startsWith("TAG"));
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
    const QByteArray bytes = QByteArray("This is no audio at all.\n").repeated(200);
    WriteFileBytes(fake, bytes);
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(fake, true);
    EXPECT_TRUE(item->GetHasError());
    EXPECT_THROW(item->WriteTags(), EBrondalo);
    EXPECT_EQ(ReadFileBytes(fake), bytes);
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
