/*
 * Tests file playlist items: how CreateFileItem picks a kind and title from a file name, how it
 * handles files it must not block on, which registered kind wins for an extension, the fade-out
 * read from a name suffix, building sources through an audio interface, and saving, loading,
 * cloning and property lists for file, stream, Ogg and rotation items. TRecordingInterface is a
 * fake output that records each location it is asked to open and always fails, so a test can see
 * the exact location an item builds. TTestKindItem stands in for registered kinds, and ErrorOf
 * turns a raised error into its message.
 */
#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "model/OggFilePlaylistItem.h"
#include "model/Playlist.h"
#include "model/RotationFilePlaylistItem.h"
#include "model/StreamPlaylistItem.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "support/AudioFiles.h"
#include "support/FakeAudioInterface.h"
#include "support/FileItemClassesScope.h"
#include "support/HttpTestServer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ticks per second, matching TicksPerSecond.
constexpr std::int64_t Second = 10'000'000;
// Output device text for the silent playback device; the part before "::" names the interface.
const QString Device0 = QStringLiteral("BASS::\"0\"::\"Silent\"::0::44100");

// Returns the message of an EBrondalo raised by the action, or an empty string when nothing is
// raised; other exception types still propagate.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EBrondalo& error) {
        return error.Message();
    }
    return QString();
}

// An audio interface that records what it was asked to open and fails.
class TRecordingInterface : public TFakeAudioInterface {
public:
    explicit TRecordingInterface(QString name)
        : TFakeAudioInterface(std::move(name), QStringLiteral("Recording"), {{QStringLiteral("Out"), 1}}, 0, {})
    {
    }
    // Records the location and always raises, so the test can compare both the location and how
    // the message is passed on.
    TBrondaloSourcePtr CreateSource(const TOutputDevice&, const QString& location) const override
    {
        Locations << location;
        throw EBrondalo(QStringLiteral("cannot open ") + location);
    }
    // Mutable so the const CreateSource can record into it.
    mutable QStringList Locations;
};

// A kind that takes one extension, to see which registered kind wins.
template <int N>
class TTestKindItem : public TFilePlaylistItem {
public:
    // Built through MakeItem; the constructor is protected, so items come only from Create.
    static std::shared_ptr<TFilePlaylistItem> Create() { return MakeItem<TTestKindItem>(); }
    QString GetTypeName() const override { return QStringLiteral("Kind%1").arg(N); }

protected:
    TTestKindItem() = default;
    // Clone uses this, which is why a clone keeps the test kind.
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override { return Create(); }
};

} // namespace

TEST(FileItemFactory, KindTitleAndErrorByName)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("Intro.Wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 44100 * 3});
    const QString m3u = dir.File(QStringLiteral("Empty.M3u"));
    WriteFileBytes(m3u, "#EXTM3U\n");
    struct Case {
        QString name;
        bool readInfo;
        const char* type;
        const char* title;
        bool hasError;
        std::int64_t duration;
    };
    // Extensions match regardless of case, and .wav goes to the generic "File" kind. A missing
    // file raises no error when readInfo is false but sets HasError when it is true. A dot in a
    // folder name, as in "/a.b/c", is not an extension. The WAV's 3 × 44,100 frames at 44,100 Hz
    // last 3 s.
    const Case cases[] = {
        {QStringLiteral("/music/Song.MP3"), false, "MP3File", "Song.MP3", false, 0},
        {QStringLiteral("/music/Song.mp3"), true, "MP3File", "Song.mp3", true, 0},  // no such file
        {QStringLiteral("/music/a.Ogg"), false, "OggFile", "a.Ogg", false, 0},
        {QStringLiteral("/music/list.rotation"), false, "RotationFile", "list.rotation", false, 0},
        {m3u, true, "Playlist", "Empty.M3u", false, 0},
        {QStringLiteral("/music/noext"), true, "File", "noext", false, 0},
        {QStringLiteral("/a.b/c"), true, "File", "c", false, 0},
        {QStringLiteral("/music/Artist: Song.flac"), true, "File", "Artist: Song.flac", false, 0},
        {wav, true, "File", "Intro.Wav", false, 3 * Second},
        {dir.File(QStringLiteral("missing.wav")), true, "File", "missing.wav", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(c.name, c.readInfo);
        EXPECT_EQ(item->GetTypeName(), QLatin1String(c.type));
        EXPECT_EQ(item->GetTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(item->GetFileName(), c.name);
        EXPECT_EQ(item->GetHasError(), c.hasError);
        EXPECT_EQ(item->GetDuration(), c.duration);
    }
}

TEST(FileItemFactory, HostileFilesAreRefusedAtOnce)
{
    // What a list, a drop or a script may name: none of it may block the
    // main thread or be read without end. Lists refuse with their message;
    // the other kinds are items whose information could not be read (an
    // Ogg item reads none without an error).
    TTempDir dir;
    // Each maker produces something that reading could block on or never finish: a FIFO, an
    // endless device, a 2 GiB file with no content, a folder.
    const struct {
        const char* Name;
        std::function<void(const QString& path)> Make;
    } makers[] = {
        {"a FIFO", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
        {"2 GB without a frame or a line end",
         [](const QString& path) {
             WriteFileBytes(path, {});
             // 2LL << 30 is 2 GiB; truncate extends the empty file to that size without writing
             // data.
             ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 2LL << 30), 0);
         }},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
    };
    const struct {
        const char* Extension;
        bool List;
        bool HasError;
    } kinds[] = {{".m3u", true, false}, {".M3U8", true, false}, {".mp3", false, true},
                 {".wav", false, true}, {".ogg", false, false}};
    int n = 0;
    for (const auto& maker : makers) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(maker.Name) + " named " + kind.Extension);
            // Each pairing gets its own numbered path, since makers such as mkfifo fail on a name
            // that already exists.
            const QString path = dir.File(QStringLiteral("hostile%1").arg(n++) + QLatin1String(kind.Extension));
            maker.Make(path);
            if (kind.List) {
                const QString refused = QStringLiteral("Error loading ") + path;
                EXPECT_EQ(ErrorOf([&] { CreateFileItem(path, true); }), refused);
                TPlaylist playlist;
                playlist.Add(TFilePlaylistItem::Create());
                EXPECT_EQ(ErrorOf([&] { playlist.LoadFromM3U(path, true); }), refused);
                // The refused load raises the same message and leaves the item already in the
                // playlist in place.
                EXPECT_EQ(playlist.GetCount(), 1);
            } else {
                const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
                EXPECT_EQ(item->GetHasError(), kind.HasError);
                EXPECT_EQ(item->GetDuration(), 0);
                // Reading the tags again finds none and raises nothing.
                item->ReadTags();
                // With no tags read, the title falls back to the file name.
                EXPECT_EQ(item->GetTitle(), QFileInfo(path).fileName());
            }
        }
    }
}

TEST(FileItemFactory, TheLastRegisteredKindThatTakesTheExtensionWins)
{
    const TFileItemKind<TTestKindItem<1>> first("Kind1", "XYZ");
    const TFileItemKind<TTestKindItem<2>> second("Kind2", "XYZ");
    const TFileItemKind<TTestKindItem<3>> other("Kind3", "ABC");
    // While the scope is active these three kinds stand in for the registered ones; "a.xyz"
    // matches "XYZ" and the later one, Kind2, wins.
    const TFileItemClassesScope scope({&first, &second, &other});
    EXPECT_EQ(CreateFileItem(QStringLiteral("a.xyz"), false)->GetTypeName(), QStringLiteral("Kind2"));
    EXPECT_EQ(CreateFileItem(QStringLiteral("a.abc"), false)->GetTypeName(), QStringLiteral("Kind3"));
    // MP3 is not among the scope's kinds, so it falls back to the generic "File" kind instead of
    // "MP3File".
    EXPECT_EQ(CreateFileItem(QStringLiteral("a.mp3"), false)->GetTypeName(), QStringLiteral("File"));
    // A clone keeps both the kind and the file name.
    const std::shared_ptr<IPlaylistItem> clone = CreateFileItem(QStringLiteral("/x/a.xyz"), false)->Clone();
    EXPECT_EQ(clone->GetTypeName(), QStringLiteral("Kind2"));
    EXPECT_EQ(Supports<IFilePlaylistItem>(clone.get())->GetFileName(), QStringLiteral("/x/a.xyz"));
}

TEST(FileItemFadeOut, SuffixOfTheNameCountsBackFromTheDuration)
{
    struct Case {
        const char* name;
        std::int64_t duration;
        std::int64_t fadeOut;  // -1: no FadeOut position
    };
    // A "~seconds" suffix before the extension sets FadeOut at duration minus that time: 30 s
    // minus 2.5 s is 275,000,000 ticks, and 0.0000001 s is one tick. An unknown duration, a fade
    // longer than the file, a tilde only in the folder, a trailing newline, a hyphen or an .mpeg4
    // name give no fade-out.
    const Case cases[] = {
        {"/jingles/Intro~2.5.wav", 30 * Second, 275'000'000},
        {"/jingles/Jingle~7.5.mp3", 30 * Second, 225'000'000},
        {"/music/Song~10.flac", 30 * Second, 200'000'000},
        {"/music/Song~10.mpeg4", 30 * Second, -1},
        {"/music/Song-10.mp3", 30 * Second, -1},
        {"/a~b/Song.wav", 30 * Second, -1},
        {"/music/Song~10.mp3\n", 30 * Second, -1},
        {"/music/Song~0.0000001.mp3", 30 * Second, 30 * Second - 1},
        {"/music/Song~10.flac", 0, -1},       // duration unknown
        {"/music/Song~40.flac", 30 * Second, -1},  // longer than the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
        item->SetFileName(QString::fromUtf8(c.name));
        item->SetDuration(c.duration);
        item->ApplyFileNameFadeOut();
        const TPlaybackPositionList& positions = item->GetPositions();
        EXPECT_EQ(positions.HasPosition(ptFadeOut), c.fadeOut >= 0);
        if (c.fadeOut >= 0) {
            EXPECT_EQ(positions.GetPositionValue(ptFadeOut), c.fadeOut);
        }
    }

    const std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
    item->SetFileName(QStringLiteral("/jingles/Intro~2.5.wav"));
    item->SetDuration(30 * Second);
    // A FadeOut already present before the suffix is applied.
    TPlaybackPosition& earlier = item->GetPositions().Add();
    earlier.SetPositionType(ptFadeOut);
    earlier.SetValue(Second);
    item->ApplyFileNameFadeOut();
    EXPECT_EQ(item->GetPositions().Count(), 2);
    EXPECT_EQ(item->GetPositions().GetPositionValue(ptFadeOut), Second);  // the first stays the default
}

TEST(FileItemBuildSource, UnknownAndFailingInterfacesRaiseTheirMessages)
{
    UseLanguage(QStringLiteral("C"));
    const TRecordingInterface failing(QStringLiteral("REC"));
    const TAudioRegistryScope registry({&failing});
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(QStringLiteral("/music/a b#1?.mp3"), false);

    // An unknown interface name raises with its name, and since no source was opened LastError
    // stays empty.
    EXPECT_EQ(ErrorOf([&] { item->BuildSource(QStringLiteral("NONE::\"0\"::\"x\"::0::44100")); }),
              QStringLiteral("BuildSource: No such Interface: NONE"));
    EXPECT_TRUE(item->GetLastError().isEmpty());
    EXPECT_EQ(ErrorOf([&] { item->BuildSource(QStringLiteral("garbage")); }),
              QStringLiteral("Invalid OutputDevice Text format"));

    EXPECT_EQ(ErrorOf([&] { item->BuildSource(QStringLiteral("REC::\"0\"::\"x\"::0::44100")); }),
              QStringLiteral("BuildSorce: cannot open file:///music/a b#1?.mp3"));
    EXPECT_EQ(failing.Locations, QStringList{QStringLiteral("file:///music/a b#1?.mp3")});
    // LastError keeps the interface's message without the prefix, and the info lines show it as
    // "Last error".
    EXPECT_EQ(item->GetLastError(), QStringLiteral("cannot open file:///music/a b#1?.mp3"));
    EXPECT_TRUE(item->GetInfoLines().contains(QStringLiteral("Last error: cannot open file:///music/a b#1?.mp3")));

    const std::shared_ptr<TStreamPlaylistItem> stream = TStreamPlaylistItem::Create();
    stream->SetURL(QStringLiteral("http://radio.example/live?x=1"));
    // A stream item passes its URL to the interface unchanged.
    EXPECT_EQ(ErrorOf([&] { stream->BuildSource(QStringLiteral("REC::\"0\"::\"x\"::0::44100")); }),
              QStringLiteral("BuildSorce: cannot open http://radio.example/live?x=1"));
    EXPECT_EQ(stream->GetLastError(), QStringLiteral("cannot open http://radio.example/live?x=1"));
}

TEST(FileItemBuildSource, AWavWithUrlLikeCharactersPlaysOnDevice0)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("a%20b #1?.wav"));
    // 88,200 frames at 44,100 Hz last 2 s; a name that looks escaped must still open as a plain
    // file.
    WriteTestAudio(path, {TTestAudioFormat::Wav, 44100, 2, 44100 * 2});
    TSilentPlayback silent(44100);
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
    EXPECT_EQ(item->GetDuration(), 2 * Second);
    const TBrondaloSourcePtr source = item->BuildSource(Device0);
    EXPECT_EQ(source->GetLength(), 2 * Second);
    source->Play();
    silent.Play(44100 / 2);
    // Playing 22,050 frames on the silent device moves the position to half a second, 5,000,000
    // ticks.
    EXPECT_EQ(source->GetPosition(), Second / 2);
}

TEST(FileItemBuildSource, AStreamItemPlaysFromAServer)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("stream.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, 44100, 2, 44100});
    THttpTestServer::TAnswer answer;
    answer.ContentType = "audio/wav";
    answer.Body = ReadFileBytes(path);
    THttpTestServer server(answer);
    TSilentPlayback silent(44100);

    const std::shared_ptr<TStreamPlaylistItem> item = TStreamPlaylistItem::Create();
    item->SetURL(QString::fromUtf8(server.Url()));
    const TBrondaloSourcePtr source = item->BuildSource(Device0);
    EXPECT_EQ(source->GetLength(), Second);
    source->Play();
    silent.Play(44100 / 4);
    // 11,025 of the stream's 44,100 frames are a quarter second.
    EXPECT_EQ(source->GetPosition(), Second / 4);
}

TEST(StreamItem, UrlInXmlPropertiesAndClone)
{
    const std::shared_ptr<TStreamPlaylistItem> item = TStreamPlaylistItem::Create();
    item->SetTitle(QStringLiteral("Morning Show"));
    // '&' and '<' in the URL must survive the XML round trip.
    item->SetURL(QStringLiteral("http://radio.example/a?b=1&c=<2>"));
    QDomDocument document;
    const QDomElement element = item->SaveToXML(document);
    EXPECT_EQ(element.tagName(), QStringLiteral("Stream"));
    // The URL is written after the common elements, as the last child.
    EXPECT_EQ(element.lastChildElement().tagName(), QStringLiteral("URL"));

    const std::shared_ptr<TStreamPlaylistItem> read = TStreamPlaylistItem::Create();
    read->LoadFromXML(element);
    EXPECT_EQ(read->GetURL(), item->GetURL());
    EXPECT_EQ(read->GetTitle(), QStringLiteral("Morning Show"));

    const std::shared_ptr<IPlaylistItem> clone = item->Clone();
    EXPECT_EQ(dynamic_cast<TStreamPlaylistItem&>(*clone).GetURL(), item->GetURL());
    EXPECT_EQ(clone->GetTitle(), QStringLiteral("Morning Show"));

    UseLanguage(QStringLiteral("C"));
    // The property list is read by key, and "URL" sets the address.
    item->SetPropertyList({QStringLiteral("Title=T"), QStringLiteral("Artist=A"), QStringLiteral("URL=http://x/")});
    EXPECT_EQ(item->GetTitle(), QStringLiteral("T"));
    EXPECT_EQ(item->GetArtist(), QStringLiteral("A"));
    EXPECT_EQ(item->GetURL(), QStringLiteral("http://x/"));
    EXPECT_TRUE(item->GetInfoLines().contains(QStringLiteral("URL: http://x/")));
}

TEST(FileItem, XmlPropertiesAndCloneCarryTheFileName)
{
    UseLanguage(QStringLiteral("C"));
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(QStringLiteral("/music/a.wav"), false);
    QDomDocument document;
    const QDomElement element = item->SaveToXML(document);
    EXPECT_EQ(element.tagName(), QStringLiteral("File"));
    EXPECT_EQ(element.lastChildElement().tagName(), QStringLiteral("Filename"));
    EXPECT_EQ(element.lastChildElement().text(), QStringLiteral("/music/a.wav"));

    // Element names are case-sensitive, so "filename" is ignored, and of the two "Filename"
    // elements the later one wins.
    QDomDocument other = ParseXml(QStringLiteral(
        "<File><Title>x</Title><Filename>/one.wav</Filename><filename>/no.wav</filename><Filename>/two.wav</Filename></File>"));
    item->LoadFromXML(other.documentElement());
    EXPECT_EQ(item->GetFileName(), QStringLiteral("/two.wav"));
    EXPECT_EQ(item->Clone()->GetTitle(), QStringLiteral("x"));
    EXPECT_EQ(Supports<IFilePlaylistItem>(item->Clone().get())->GetFileName(), QStringLiteral("/two.wav"));
    // The file name appears in the property list as "File name=".
    EXPECT_TRUE(item->GetPropertyList().contains(QStringLiteral("File name=/two.wav")));
    item->SetPropertyList({QStringLiteral("Title=y"), QStringLiteral("File name=/three.wav")});
    EXPECT_EQ(item->GetFileName(), QStringLiteral("/three.wav"));
    EXPECT_TRUE(item->GetInfoLines().contains(QStringLiteral("File name: /three.wav")));
    // The generic file kind cannot write tags and raises instead.
    EXPECT_EQ(ErrorOf([&] { item->WriteTags(); }), QStringLiteral("Abstract Error"));
}

TEST(OggItem, InfoTitleAndArtistFromTheComments)
{
    UseLanguage(QStringLiteral("C"));
    TTempDir dir;
    const QString tagged = dir.File(QStringLiteral("tagged.ogg"));
    // Vorbis comments TITLE, ARTIST and TRACKNUMBER fill the title, artist and "Track" line.
    WriteTestAudio(tagged, {TTestAudioFormat::OggVorbis, 44100, 2, 44100 * 2},
                   {{QStringLiteral("TITLE"), QStringLiteral("Song")}, {QStringLiteral("ARTIST"), QStringLiteral("Band")},
                    {QStringLiteral("TRACKNUMBER"), QStringLiteral("4")}});
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(tagged, true);
    EXPECT_EQ(item->GetTypeName(), QStringLiteral("OggFile"));
    EXPECT_FALSE(item->GetHasError());
    EXPECT_EQ(item->GetTitle(), QStringLiteral("Song"));
    EXPECT_EQ(item->GetArtist(), QStringLiteral("Band"));
    EXPECT_EQ(item->GetDuration(), 2 * Second);
    const QStringList lines = item->GetInfoLines();
    // Album and genre are listed even when empty.
    for (const char* line : {"Format: OggVorbis", "Audio format: 44100 Hz, Stereo", "Title: Song", "Artist: Band",
                             "Album: ", "Track: 4", "Genre: "})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // The vendor line must carry text after its 8-character label.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line) { return line.startsWith("Vendor: ") && line.size() > 8; }));

    const QString plain = dir.File(QStringLiteral("plain.ogg"));
    WriteTestAudio(plain, {TTestAudioFormat::OggVorbis, 22050, 1, 22050});
    const std::shared_ptr<TFilePlaylistItem> untitled = CreateFileItem(plain, true);
    // With no TITLE comment the file name is the title.
    EXPECT_EQ(untitled->GetTitle(), QStringLiteral("plain.ogg"));
    EXPECT_TRUE(untitled->GetInfoLines().contains(QStringLiteral("Audio format: 22050 Hz, Mono")));

    const QString fake = dir.File(QStringLiteral("fake.ogg"));
    // A WAV named .ogg gives no error, a duration of 0 and only the file name line at the end of
    // the info.
    WriteTestAudio(fake, {TTestAudioFormat::Wav, 44100, 2, 4410});
    const std::shared_ptr<TFilePlaylistItem> notVorbis = CreateFileItem(fake, true);
    EXPECT_FALSE(notVorbis->GetHasError());
    EXPECT_EQ(notVorbis->GetDuration(), 0);
    EXPECT_EQ(notVorbis->GetInfoLines().last(), QStringLiteral("File name: ") + fake);
}

TEST(RotationItem, EntriesInTurnWithTheIndexKeptInTheFile)
{
    TTempDir dir;
    const QString list = dir.File(QStringLiteral("hour.rotation"));
    struct Case {
        const char* content;
        QStringList expected;
        const char* nextIndexAfter;  // null: the file stays byte-equal
    };
    const QString abs = dir.File(QStringLiteral("abs.wav"));
    // NextIndex is stored 1-based: three entries played four times wrap to /a.mp3 and leave
    // NextIndex=2. Values outside 1..count, such as 7, 0 or -1, restart at the first entry. With
    // no entries, or no list, each play gives an empty name and the file is not written. Relative
    // names are resolved from the rotation file's folder and ".." is cleaned away.
    const Case cases[] = {
        {"[playlist]\r\nNumberOfEntries=3\r\nFile1=/a.mp3\r\nFile2=/b.mp3\r\nFile3=/c.mp3\r\n",
         {"/a.mp3", "/b.mp3", "/c.mp3", "/a.mp3"}, "2"},
        {"[playlist]\r\nNumberOfEntries=0\r\nFile1=/a.mp3\r\n", {"", ""}, nullptr},
        {"; no list at all\r\n", {""}, nullptr},
        {"[playlist]\r\nNumberOfEntries=2\r\nNextIndex=7\r\nFile1=/a.mp3\r\nFile2=/b.mp3\r\n", {"/a.mp3", "/b.mp3"}, "1"},
        {"[playlist]\r\nNumberOfEntries=2\r\nNextIndex=0\r\nFile1=/a.mp3\r\nFile2=/b.mp3\r\n", {"/a.mp3"}, "2"},
        {"[playlist]\r\nNumberOfEntries=2\r\nNextIndex=-1\r\nFile1=/a.mp3\r\nFile2=/b.mp3\r\n", {"/a.mp3"}, "2"},
        {"[playlist]\r\nNumberOfEntries=2\r\nFile1=jingles/a.mp3\r\nFile2=../b.mp3\r\n",
         {dir.File(QStringLiteral("jingles/a.mp3")), QDir::cleanPath(dir.Path() + QStringLiteral("/../b.mp3"))}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFileBytes(list, c.content);
        const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(list, true);
        EXPECT_EQ(item->GetTypeName(), QStringLiteral("RotationFile"));
        QStringList played;
        // Each call to GetPlayFileName moves to the next entry.
        for (qsizetype i = 0; i < c.expected.size(); ++i) played << item->GetPlayFileName();
        EXPECT_EQ(played, c.expected);
        // A null nextIndexAfter means nothing may be written back, so the file must be
        // byte-for-byte unchanged.
        if (!c.nextIndexAfter) {
            EXPECT_EQ(ReadFileBytes(list), QByteArray(c.content));
        } else {
            EXPECT_TRUE(ReadFileBytes(list).contains(QByteArray("NextIndex=") + c.nextIndexAfter)) << ReadFileBytes(list).constData();
        }
    }
}

TEST(RotationItem, EachSourceBuiltTakesTheNextEntry)
{
    UseLanguage(QStringLiteral("C"));
    TTempDir dir;
    const QString list = dir.File(QStringLiteral("a.rotation"));
    // NumberOfEntries says 2 but only File1 is given, so the second entry is an empty name.
    WriteFileBytes(list, "[playlist]\r\nNumberOfEntries=2\r\nFile1=one.mp3\r\n");
    const TRecordingInterface recording(QStringLiteral("REC"));
    const TAudioRegistryScope registry({&recording});
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(list, false);
    // Every build fails at the recording interface yet still moves the rotation on.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ErrorOf([&] { item->BuildSource(QStringLiteral("REC::\"0\"::\"x\"::0::0")); }).isEmpty());
    EXPECT_EQ(recording.Locations,
              (QStringList{QStringLiteral("file://") + dir.File(QStringLiteral("one.mp3")), QStringLiteral("file://"),
                           QStringLiteral("file://") + dir.File(QStringLiteral("one.mp3"))}));
}
