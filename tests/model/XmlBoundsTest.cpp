/*
 * Tests the XML depth and size bounds checked by CheckXmlBounds. They are checked on raw text
 * before parsing, on DOM trees built without the check, on XML carried in an MP3's ID3v2 user text
 * frame, and on a playlist's XML. Outcomes are compared as error texts through ErrorText, with
 * Fits as the text for no error.
 */
#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "model/XmlBounds.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/NestedXml.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {

const QString TooDeep = QStringLiteral("The XML is nested deeper than 64 levels.");
const QString TooLarge = QStringLiteral("The XML is larger than 16 MB.");
const QString Fits = QStringLiteral("(no error)");

QString TextOfSize(qsizetype size)
{
    return QString(size, u'a');
}

} // namespace

TEST(XmlBounds, TextIsScannedBeforeItIsParsed)
{
    const struct {
        const char* Name;
        QString Text;
        QString Outcome;
    } cases[] = {
        {"64 levels", NestedXml(64, QStringLiteral("text")), Fits},
        {"65 levels", NestedXml(65), TooDeep},
        {"60,000 levels", NestedXml(60'000), TooDeep},
        {"65 levels in sequence, never more than 2 deep", QStringLiteral("<a>") + NestedXml(1).repeated(65) + "</a>",
         Fits},
        {"levels inside a comment or CDATA are text",
         QStringLiteral("<a><!--") + NestedXml(70) + "--><![CDATA[" + NestedXml(70) + "]]></a>", Fits},
        {"not well-formed: left to the parser", QStringLiteral("<a><b></a>"), Fits},
        {"65 levels after a surrogate pair cut between two pieces",
         "<a>" + TextOfSize(16 * 1024 - 4) + QStringLiteral("\U0001F600") + NestedXml(64) + "</a>", TooDeep},
        {"as long as the bound", "<a>" + TextOfSize(MaxXmlSize - 7) + "</a>", Fits},
        {"one character longer", "<a>" + TextOfSize(MaxXmlSize - 6) + "</a>", TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorText([&] { CheckXmlBounds(c.Text); }), c.Outcome);
    }
    // ParseXml applies the same depth check to the text it is given.
    EXPECT_EQ(ErrorText([] { ParseXml(NestedXml(65)); }), TooDeep);
}

TEST(XmlBounds, TreesBuiltElsewhereAreWalkedFromTheirNode)
{
    QDomDocument large;
    QDomElement holder = large.createElement(QStringLiteral("a"));
    large.appendChild(holder);
    // Half the bound as element text plus half as an attribute value, so the size counts attribute
    // text too.
    holder.appendChild(large.createTextNode(TextOfSize(MaxXmlSize / 2)));
    holder.setAttribute(QStringLiteral("b"), TextOfSize(MaxXmlSize / 2));
    const struct {
        const char* Name;
        QDomNode Node;
        QString Outcome;
    } cases[] = {
        {"64 levels", UncheckedDocument(NestedXml(64, QStringLiteral("text"))).documentElement(), Fits},
        {"65 levels", UncheckedDocument(NestedXml(65)).documentElement(), TooDeep},
        {"the 65th level after a text beside it",
         UncheckedDocument(NestedXml(64, QStringLiteral("text<Deep/>"))).documentElement(), TooDeep},
        {"counted from the node given", UncheckedDocument(NestedXml(65)).documentElement().firstChild(), Fits},
        {"65 levels in sequence",
         UncheckedDocument(QStringLiteral("<a>") + NestedXml(1).repeated(65) + "</a>").documentElement(), Fits},
        {"a text and an attribute larger together than the bound", holder, TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorText([&] { CheckXmlBounds(c.Node); }), c.Outcome);
    }
}

TEST(XmlBounds, AnItemFrameOutOfBoundsReadsAsAnItemWithoutItsXml)
{
    TTempDir dir;
    const QString audio = dir.File(QStringLiteral("audio.mp3"));
    WriteTestAudio(audio, {TTestAudioFormat::Mp3, 44100, 2, 44100 * 2});
    const auto itemXml = [](const QString& inside) {
        return QStringLiteral("<MP3File><Title>From the tag</Title>") + inside + QStringLiteral("</MP3File>");
    };
    const struct {
        const char* Name;
        QString Xml;
        bool Fits;
    } cases[] = {
        {"64 levels", itemXml(NestedXml(63)), true},
        {"65 levels", itemXml(NestedXml(64)), false},
        {"60,000 levels", itemXml(NestedXml(60'000)), false},
        {"larger than the bound", itemXml("<Comment>" + TextOfSize(MaxXmlSize) + "</Comment>"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.File(QStringLiteral("song%1.mp3").arg(n++));
        ASSERT_TRUE(QFile::copy(audio, path));
        {
            // Closing this scope destroys the TagLib file before CreateFileItem opens the copy.
            TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
            auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            frame->setDescription("Brondalo");
            frame->setText(TagLib::String(c.Xml.toUtf8().constData(), TagLib::String::UTF8));
            file.ID3v2Tag(true)->addFrame(frame);
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        }
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
        // Out-of-bounds XML flags the item with an error and leaves the file name as its title.
        // The duration still comes from the audio.
        EXPECT_EQ(item->GetHasError(), !c.Fits);
        EXPECT_EQ(item->GetTitle(), c.Fits ? QStringLiteral("From the tag") : QFileInfo(path).fileName());
        EXPECT_EQ(item->GetDuration(), 2 * TicksPerSecond);
    }
}

TEST(XmlBounds, APlaylistOutOfBoundsKeepsItsItems)
{
    QDomDocument large = UncheckedDocument(QStringLiteral("<Playlist><File><Comment/></File></Playlist>"));
    large.documentElement().firstChildElement().firstChildElement().appendChild(
        large.createTextNode(TextOfSize(MaxXmlSize)));
    const struct {
        const char* Name;
        QDomDocument Document;
        QString Outcome;
    } cases[] = {
        {"64 levels", UncheckedDocument("<Playlist><File>" + NestedXml(62) + "</File></Playlist>"), Fits},
        {"65 levels", UncheckedDocument("<Playlist><File>" + NestedXml(63) + "</File></Playlist>"), TooDeep},
        {"larger than the bound", large, TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlaylist playlist;
        playlist.Add(TFilePlaylistItem::Create());
        playlist.GetItem(0)->SetTitle(QStringLiteral("Kept"));
        EXPECT_EQ(ErrorText([&] { playlist.LoadFromXML(c.Document.documentElement(), false); }), c.Outcome);
        ASSERT_EQ(playlist.GetCount(), 1);
        // The existing item keeps its title only when loading is refused, so a refused document
        // leaves the playlist unchanged.
        EXPECT_EQ(playlist.GetItem(0)->GetTitle() == QStringLiteral("Kept"), c.Outcome != Fits);
    }
}
