/*
 * Tests TPlaylist: start times and total length worked out from durations, cue-ins, fade-outs and
 * fixed or actual start times; notifications and delete vetoes sent to IPlaylistClient observers,
 * with nested batches and the TPlaylistUpdate guard; index checks and lookups; the work an insert
 * costs; destruction with items held elsewhere; and loading from M3U files and XML. TRecorder
 * registers on construction, logs every notification as text and vetoes chosen indexes, MakeItem
 * builds file items from a TItemSpec, and Titles and FileNames flatten a playlist for comparison.
 */
#include "model/BrondaloTools.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "model/PlaylistFilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::int64_t Second = 10'000'000;
constexpr std::int64_t Minute = 60 * Second;
// Start times are fractions of a day, so noon is 0.5.
constexpr double Noon = 0.5;

// Converts a duration to the day fraction start times use, e.g. 2 * Minute against TicksPerDay.
double Days(std::int64_t ticks)
{
    return double(ticks) / double(TicksPerDay);
}

// Records what the playlist tells it and vetoes the deletion of chosen
// indexes.
class TRecorder : public IPlaylistClient {
public:
    // Unregisters in the destructor unless Forget ran, so a recorder must die before its playlist
    // or call Forget first.
    explicit TRecorder(TPlaylist& playlist) : FPlaylist(&playlist) { playlist.GetClients().Add(this); }
    ~TRecorder() override
    {
        if (FPlaylist) FPlaylist->GetClients().Remove(this);
    }
    // For a playlist that goes away while the recorder still listens.
    void Forget() { FPlaylist = nullptr; }

    void PlaylistChanged(TPlaylist*, const std::shared_ptr<IPlaylistItem>&, int) override
    {
        Events << QStringLiteral("changed");
    }
    void ItemInserted(TPlaylist* sender, int index) override
    {
        Events << QStringLiteral("inserted %1").arg(index);
        InsertedTitles << sender->GetItem(index)->GetTitle();
    }
    void BeforeDeleteItem(TPlaylist* sender, int index, bool& allow) override
    {
        // The flag is logged as it arrives, before this recorder's own veto, so a later recorder
        // shows what earlier ones decided.
        Events << QStringLiteral("delete %1 %2").arg(index).arg(allow ? "allowed" : "vetoed");
        // The count at the moment of asking shows whether earlier deletions in a sweep have
        // already taken effect.
        CountsWhenAsked.push_back(sender->GetCount());
        if (Veto.contains(index)) allow = false;
    }
    void ItemsMoved(TPlaylist*, int, int) override {}

    int Changes() const { return int(Events.count(QStringLiteral("changed"))); }

    QStringList Events;
    QSet<int> Veto;
    std::vector<int> CountsWhenAsked;
    QStringList InsertedTitles;

private:
    TPlaylist* FPlaylist;
};

struct TItemSpec {
    std::int64_t Duration = 0;
    std::int64_t CueIn = 0;         // 0: no CueIn position
    std::int64_t FadeOut = -1;      // -1: no FadeOut position
    // -1 leaves the time unset; 0 is a set time, midnight.
    double FixTime = -1;
    double ActualStartTime = -1;
};

// Positions are added only when the spec asks for them, cue-in before fade-out.
std::shared_ptr<TFilePlaylistItem> MakeItem(const TItemSpec& spec, const QString& title = QString())
{
    const std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
    item->SetTitle(title);
    item->SetDuration(spec.Duration);
    item->SetFixTime(spec.FixTime);
    item->SetActualStartTime(spec.ActualStartTime);
    const auto add = [&](TPlaybackPositionType kind, std::int64_t value) {
        TPlaybackPosition& position = item->GetPositions().Add();
        position.SetPositionType(kind);
        position.SetValue(value);
    };
    if (spec.CueIn > 0) add(ptCueIn, spec.CueIn);
    if (spec.FadeOut >= 0) add(ptFadeOut, spec.FadeOut);
    return item;
}

QStringList Titles(const TPlaylist& playlist)
{
    QStringList titles;
    for (int i = 0; i < playlist.GetCount(); ++i) titles << playlist.GetItem(i)->GetTitle();
    return titles;
}

QStringList FileNames(const TPlaylist& playlist)
{
    QStringList names;
    for (int i = 0; i < playlist.GetCount(); ++i)
        names << Supports<IFilePlaylistItem>(playlist.GetItem(i).get())->GetFileName();
    return names;
}

} // namespace

TEST(PlaylistStartTimes, Table)
{
    struct Expected {
        double Start;
        bool Absolute;
    };
    struct Case {
        const char* name;
        std::vector<TItemSpec> items;
        std::vector<Expected> starts;
        std::int64_t total;
    };
    // In the first case the fixed noon restarts the sum, so the third starts at noon plus 2
    // minutes and every later start is absolute, while the total still adds all three to 6
    // minutes. In the second the first item plays from its 5-second cue-in to its 3-minute
    // fade-out, 175 seconds, which sets the next start, but the total counts 4 minutes less the
    // cue-in, 235 seconds, plus 1 minute.
    const Case cases[] = {
        {"a fixed time restarts the sum and makes every later time absolute",
         {{3 * Minute}, {2 * Minute, 0, -1, Noon}, {Minute}},
         {{0, false}, {Noon, true}, {Noon + Days(2 * Minute), true}},
         6 * Minute},
        {"cue-in and fade-out shorten the playing length",
         {{4 * Minute, 5 * Second, 3 * Minute}, {Minute}},
         {{0, false}, {Days(175 * Second), false}},
         235 * Second + Minute},
        {"an actual start beats a fixed one",
         {{Minute}, {Minute, 0, -1, Noon, 0.25}},
         {{0, false}, {0.25, true}},
         2 * Minute},
        {"0 counts as a set time", {{Minute}, {Minute, 0, -1, 0}}, {{0, false}, {0, true}}, 2 * Minute},
        {"the empty list", {}, {}, 0},
        {"an unknown duration with a cue-in counts as 0",
         {{0, 5 * Second}, {Minute, 0, 2 * Second, -1}, {Minute}},
         {{0, false}, {0, false}, {Days(2 * Second), false}},
         2 * Minute},
    };
    // In the last case the cue-in on an unknown duration counts 0, not minus 5 seconds, and the
    // 2-second fade-out moves the third start but not the total.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlaylist playlist;
        for (const TItemSpec& spec : c.items) playlist.Add(MakeItem(spec));
        ASSERT_EQ(playlist.GetCount(), int(c.starts.size()));
        for (int i = 0; i < playlist.GetCount(); ++i) {
            SCOPED_TRACE(i);
            // The tolerance allows for day fractions built by division.
            EXPECT_NEAR(playlist.GetItem(i)->GetStartTime(), c.starts[i].Start, 1e-9);
            EXPECT_EQ(playlist.GetItem(i)->GetStartTimeAbsolute(), c.starts[i].Absolute);
        }
        EXPECT_EQ(playlist.GetTotalDuration(), c.total);
    }
}

TEST(PlaylistStartTimes, ABatchComputesThemAtItsEndAndItemChangesRecompute)
{
    TPlaylist playlist;
    TRecorder recorder(playlist);
    {
        // Inside the batch no change is sent; End sends one and works out the start times.
        TPlaylistUpdate batch(playlist);
        playlist.Add(MakeItem({Minute}));
        playlist.Add(MakeItem({Minute}));
        playlist.Add(MakeItem({Minute}));
        batch.End();
    }
    EXPECT_EQ(recorder.Changes(), 1);
    EXPECT_NEAR(playlist.GetItem(2)->GetStartTime(), Days(2 * Minute), 1e-9);
    EXPECT_EQ(playlist.GetTotalDuration(), 3 * Minute);

    // An item change outside a batch reaches the playlist at once: starts and total follow and one
    // more change is sent.
    playlist.GetItem(0)->SetDuration(2 * Minute);
    EXPECT_NEAR(playlist.GetItem(2)->GetStartTime(), Days(3 * Minute), 1e-9);
    EXPECT_EQ(playlist.GetTotalDuration(), 4 * Minute);
    EXPECT_EQ(recorder.Changes(), 2);
}

TEST(PlaylistObservers, AVetoedDeleteChangesNothingAndSendsNothing)
{
    TPlaylist playlist;
    const auto item = MakeItem({}, QStringLiteral("A"));
    playlist.Add(item);
    TRecorder first(playlist);
    TRecorder second(playlist);
    first.Veto = {0};
    playlist.Delete(0);
    EXPECT_EQ(playlist.GetCount(), 1);
    // The first recorder is asked first and still sees the flag allowed; the second sees the veto.
    EXPECT_EQ(first.Events, QStringList{QStringLiteral("delete 0 allowed")});
    // Every observer is asked, and hears the veto.
    EXPECT_EQ(second.Events, QStringList{QStringLiteral("delete 0 vetoed")});
    // A vetoed item keeps the playlist among its observers; an allowed delete removes it.
    EXPECT_EQ(item->GetClients().IndexOf(&playlist), 0);

    first.Veto.clear();
    playlist.Delete(0);
    EXPECT_EQ(playlist.GetCount(), 0);
    EXPECT_EQ(item->GetClients().Count(), 0);
    EXPECT_EQ(first.Changes(), 1);
}

TEST(PlaylistObservers, ClearKeepsTheVetoedItemAndSendsOneChange)
{
    TPlaylist playlist;
    std::vector<std::shared_ptr<TFilePlaylistItem>> items;
    for (const char* title : {"A", "B", "C"}) {
        items.push_back(MakeItem({}, QString::fromLatin1(title)));
        playlist.Add(items.back());
    }
    TRecorder recorder(playlist);
    recorder.Veto = {0};
    // Clear is one sweep with one change at its end, even with a deletion vetoed.
    playlist.Clear();
    EXPECT_EQ(Titles(playlist), QStringList{QStringLiteral("A")});
    EXPECT_EQ(recorder.Changes(), 1);
    // Inside the sweep the observer reads the playlist as it stands.
    EXPECT_EQ(recorder.CountsWhenAsked, (std::vector<int>{3, 3, 2}));
    // Only the vetoed item still lists the playlist.
    EXPECT_EQ(items[0]->GetClients().Count(), 1);
    EXPECT_EQ(items[1]->GetClients().Count(), 0);
    EXPECT_EQ(items[2]->GetClients().Count(), 0);
}

TEST(PlaylistObservers, BatchesNestAndSendOneChange)
{
    TPlaylist playlist;
    TRecorder recorder(playlist);
    // Insertions are told at once even inside the nested batch; only the change waits for the
    // outermost end, and both land at index 0.
    playlist.BeginUpdate();
    playlist.BeginUpdate();
    playlist.Add(MakeItem({}));
    playlist.Insert(0, MakeItem({}));
    playlist.EndUpdate();
    EXPECT_EQ(recorder.Changes(), 0);
    playlist.EndUpdate();
    EXPECT_EQ(recorder.Events,
              (QStringList{QStringLiteral("inserted 0"), QStringLiteral("inserted 0"), QStringLiteral("changed")}));

    // A surplus end keeps the count at 0, so later changes are still told.
    playlist.EndUpdate();
    EXPECT_EQ(recorder.Changes(), 1);
    playlist.Add(MakeItem({}));
    EXPECT_EQ(recorder.Changes(), 2);
}

TEST(PlaylistObservers, TheGuardEndsABatchLeftByAnException)
{
    TPlaylist playlist;
    TRecorder recorder(playlist);
    try {
        // The guard's destructor ends the batch while the exception unwinds, sending the held
        // change and leaving later changes heard.
        TPlaylistUpdate batch(playlist);
        playlist.Add(MakeItem({}));
        throw EBrondalo(QStringLiteral("boom"));
    } catch (const EBrondalo&) {
    }
    EXPECT_EQ(recorder.Changes(), 1);
    playlist.Add(MakeItem({}));
    EXPECT_EQ(recorder.Changes(), 2);
}

TEST(PlaylistObservers, AClientWithoutTheInterfaceRaises)
{
    TPlaylist playlist;
    TPlaylist other;
    // A playlist is a client but no IPlaylistClient, so the first notification raises; removing it
    // before the scope ends keeps playlist from holding a pointer to the destroyed other.
    playlist.GetClients().Add(&other);
    EXPECT_THROW(playlist.Add(MakeItem({})), EBrondalo);
    playlist.GetClients().Remove(&other);
}

TEST(PlaylistIndexes, OutOfRangeRaisesAndChangesNothing)
{
    TPlaylist playlist;
    playlist.Add(MakeItem({}, QStringLiteral("A")));
    TRecorder recorder(playlist);
    // An index error names the index, leaves the list as it was and sends nothing.
    EXPECT_EQ(ErrorText([&] { playlist.GetItem(-1); }), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(ErrorText([&] { playlist.GetItem(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(ErrorText([&] { playlist.Insert(2, MakeItem({})); }), QStringLiteral("List index out of bounds (2)"));
    EXPECT_EQ(ErrorText([&] { playlist.Delete(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(Titles(playlist), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(recorder.Events.isEmpty());
    // Index 1 equals the count here, so this insert appends.
    playlist.Insert(1, MakeItem({}, QStringLiteral("B")));
    EXPECT_EQ(playlist.IndexOf(playlist.GetItem(1).get()), 1);
    EXPECT_EQ(playlist.IndexOf(MakeItem({}).get()), -1);
}

TEST(PlaylistPlaces, IndexOfAndStandsAfterFollowEveryChange)
{
    TPlaylist playlist;
    const std::shared_ptr<TFilePlaylistItem> a = MakeItem({}, QStringLiteral("A"));
    const std::shared_ptr<TFilePlaylistItem> b = MakeItem({}, QStringLiteral("B"));
    const std::shared_ptr<TFilePlaylistItem> c = MakeItem({}, QStringLiteral("C"));
    const std::shared_ptr<TFilePlaylistItem> absent = MakeItem({});
    // A appears twice, so IndexOf gives its first place; in each row StandsAfter is true where
    // that first place lies beyond the index, so a against -1 is true and absent against 0 is
    // false.
    for (const auto& item : {a, b, a, c}) playlist.Add(item);
    struct TPlaceCase {
        const IPlaylistItem* item;
        int index;
        int indexOf;
        bool standsAfter;
    };
    const auto expect = [&](std::initializer_list<TPlaceCase> cases) {
        for (const TPlaceCase& c : cases) {
            SCOPED_TRACE(Titles(playlist).join(u' ').toStdString() + " / " + std::to_string(c.index));
            EXPECT_EQ(playlist.IndexOf(c.item), c.indexOf);
            EXPECT_EQ(playlist.StandsAfter(c.item, c.index), c.standsAfter);
        }
    };
    expect({{a.get(), 0, 0, false}, {b.get(), 0, 1, true}, {b.get(), 1, 1, false}, {c.get(), 2, 3, true},
            {c.get(), 3, 3, false}, {absent.get(), 0, -1, false}, {a.get(), -1, 0, true}});
    // Deleting index 0 leaves B A C, moving A's first place to 1; deleting index 1 then removes
    // the last A.
    playlist.Delete(0);
    expect({{a.get(), 0, 1, true}, {a.get(), 1, 1, false}});
    playlist.Delete(1);
    expect({{a.get(), 0, -1, false}, {c.get(), 0, 1, true}});
    TRecorder recorder(playlist);
    recorder.Veto = {0};
    // Clear with index 0 vetoed keeps only B; inserting C at the top then moves B to 1.
    playlist.Clear();
    expect({{b.get(), 0, 0, false}, {c.get(), 0, -1, false}});
    playlist.Insert(0, c);
    expect({{c.get(), 0, 0, false}, {b.get(), 0, 1, true}});
}

TEST(PlaylistWork, AnInsertAtTheTopInsideABatchCostsTheSameWhateverTheLength)
{
    std::vector<std::int64_t> batched;
    std::vector<std::int64_t> alone;
    for (const int length : {10, 10'000}) {
        TPlaylist playlist;
        for (int i = 0; i < length; ++i) playlist.Add(MakeItem({Minute}));
        // The difference between two readings measures one insert; inside a batch it must not grow
        // with the list, since start times wait for End.
        std::int64_t before = playlist.EntryWork();
        {
            TPlaylistUpdate batch(playlist);
            playlist.Insert(0, MakeItem({Minute}));
            batched.push_back(playlist.EntryWork() - before);
            batch.End();
        }
        before = playlist.EntryWork();
        playlist.Insert(0, MakeItem({Minute}));
        alone.push_back(playlist.EntryWork() - before);
    }
    EXPECT_EQ(batched[0], batched[1]);
    // Outside a batch the start times are recalculated at once, entry by
    // entry.
    EXPECT_GT(alone[1], 10'000);
}

TEST(PlaylistDestruction, ItemsHeldElsewhereOutliveItWithoutAnyCall)
{
    std::shared_ptr<TFilePlaylistItem> kept = MakeItem({Minute}, QStringLiteral("A"));
    auto playlist = std::make_unique<TPlaylist>();
    TRecorder recorder(*playlist);
    recorder.Veto = {0, 1};
    playlist->Add(kept);
    playlist->Add(MakeItem({Minute}));
    recorder.Events.clear();
    // Forget keeps the recorder's destructor from touching the destroyed playlist.
    recorder.Forget();
    playlist.reset();
    EXPECT_TRUE(recorder.Events.isEmpty());
    // Although both items were vetoed, destruction asked nothing, and the kept item no longer
    // lists the playlist, so its later changes call nobody.
    EXPECT_EQ(kept->GetClients().Count(), 0);
    kept->SetTitle(QStringLiteral("B"));
    kept->SetDuration(Second);
    EXPECT_EQ(kept->GetTitle(), QStringLiteral("B"));
}

namespace {

// A list as Windows saves it in "Unicode": UTF-16 after its mark.
QByteArray Utf16List(const QString& text, bool bigEndian)
{
    // The byte order mark comes first, then each UTF-16 code unit high byte first for big-endian
    // and low byte first otherwise; characters beyond the basic plane are already two code units
    // in QString.
    QByteArray bytes = bigEndian ? QByteArrayLiteral("\xFE\xFF") : QByteArrayLiteral("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace

TEST(PlaylistM3U, ListFiles)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList files;  // relative ones against the list's folder
        QStringList titles;
    };
    // An #EXTINF title is the text after the first comma, or the whole rest without one; a second
    // #EXTINF replaces the first, and a file without one takes its file name. Blank lines and
    // other # lines, in any case, name no file. A UTF-8 or UTF-16 mark selects the encoding, and a
    // line that is not valid UTF-8 is read as Windows-1252, with or without the UTF-8 mark.
    const Case cases[] = {
        {"titles after the first comma, or the whole rest",
         "#EXTM3U\n#EXTINF:215,Artist - Title, Part 2\nmusic/a.flac\n#EXTINF:215\nb.flac\n",
         {QStringLiteral("music/a.flac"), QStringLiteral("b.flac")},
         {QStringLiteral("Artist - Title, Part 2"), QStringLiteral("215")}},
        {"a second title replaces the first and is used once",
         "#EXTINF:1,One\n#EXTINF:2,Two\nc.flac\nd.flac\n",
         {QStringLiteral("c.flac"), QStringLiteral("d.flac")},
         {QStringLiteral("Two"), QStringLiteral("d.flac")}},
        {"blank lines and other directives name no file",
         "#EXTM3U \n\n   \n\t\n#EXTGRP:Pop\n#extm3u\ne.flac",
         {QStringLiteral("e.flac")},
         {QStringLiteral("e.flac")}},
        {"CRLF, CR and LF line ends", "a.flac\r\nb.flac\rc.flac\nd.flac\r\n",
         {QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac"), QStringLiteral("d.flac")},
         {QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac"), QStringLiteral("d.flac")}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF#EXTINF:1,Caf\xC3\xA9\nCaf\xC3\xA9.flac\n",
         {QStringLiteral("Café.flac")},
         {QStringLiteral("Café")}},
        {"the UTF-8 mark with one Windows-1252 line typed in by hand",
         "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,Caf\xC3\xA9\nCaf\xC3\xA9.flac\n#EXTINF:2,\x80 Caf\xE9\nCaf\xE9 2.flac\n",
         {QStringLiteral("Café.flac"), QStringLiteral("Café 2.flac")},
         {QStringLiteral("Café"), QStringLiteral("€ Café")}},
        {"the UTF-8 mark before an entry in a Windows-1252 list", "\xEF\xBB\xBF" "a.flac\r\n\xE9.flac\r\n",
         {QStringLiteral("a.flac"), QStringLiteral("é.flac")},
         {QStringLiteral("a.flac"), QStringLiteral("é.flac")}},
        {"Windows-1252", "#EXTINF:1,\x80 Caf\xE9\nCaf\xE9.flac\n",
         {QStringLiteral("Café.flac")},
         {QStringLiteral("€ Café")}},
        {"UTF-16LE with its mark, as Windows players save lists",
         Utf16List(QStringLiteral("#EXTM3U\r\n#EXTINF:1,Caf\u00E9 \u266B\r\nCaf\u00E9 \U0001D11E.flac\r\nb.flac"), false),
         {QStringLiteral("Café \U0001D11E.flac"), QStringLiteral("b.flac")},
         {QStringLiteral("Café \u266B"), QStringLiteral("b.flac")}},
        {"UTF-16BE with its mark",
         Utf16List(QStringLiteral("#EXTINF:1,Caf\u00E9\nCaf\u00E9.flac\n"), true),
         {QStringLiteral("Café.flac")},
         {QStringLiteral("Café")}},
        {"absolute, parent, backslash and URL entries",
         "/abs/x.flac\n../up.flac\nsub\\a.flac\nhttp://host/stream\n",
         {QStringLiteral("/abs/x.flac"), QStringLiteral("../up.flac"), QStringLiteral("sub\\a.flac"),
          QStringLiteral("http:/host/stream")},
         {QStringLiteral("x.flac"), QStringLiteral("up.flac"), QStringLiteral("sub\\a.flac"), QStringLiteral("stream")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        QDir(dir.Path()).mkdir(QStringLiteral("lists"));
        const QString listFolder = dir.File(QStringLiteral("lists"));
        const QString list = listFolder + QStringLiteral("/x.m3u");
        WriteFileBytes(list, c.content);
        TPlaylist playlist;
        TRecorder recorder(playlist);
        playlist.LoadFromM3U(list, false);
        QStringList expected;
        // Entries are resolved against the list's folder and cleaned; a backslash is not a
        // separator, so sub\a.flac keeps its whole name as title.
        for (const QString& file : c.files) expected << QDir::cleanPath(QDir(listFolder).absoluteFilePath(file));
        EXPECT_EQ(FileNames(playlist), expected);
        EXPECT_EQ(Titles(playlist), c.titles);
        // One batch: every insertion, then one change.
        EXPECT_EQ(recorder.Changes(), 1);
        // One event per inserted file plus the single change.
        EXPECT_EQ(recorder.Events.size(), c.files.size() + 1);
    }
}

TEST(PlaylistM3U, ARelativeNameLeavesTheCurrentFolderAlone)
{
    TTempDir dir;
    // The canonical path keeps the comparison true where the temporary folder is reached through a
    // symbolic link.
    const QString root = QFileInfo(dir.Path()).canonicalFilePath();
    QDir(root).mkpath(QStringLiteral("lists"));
    WriteFileBytes(root + QStringLiteral("/lists/x.m3u"), "a.flac\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    TPlaylist playlist;
    // The relative list name is read from the current folder, its entries resolve against the
    // list's own folder, and the current folder is the same after success and after failure.
    playlist.LoadFromM3U(QStringLiteral("lists/x.m3u"), false);
    EXPECT_EQ(FileNames(playlist), QStringList{root + QStringLiteral("/lists/a.flac")});
    EXPECT_EQ(QDir::currentPath(), root);
    EXPECT_EQ(ErrorText([&] { playlist.LoadFromM3U(QStringLiteral("lists/missing.m3u"), true); }),
              QStringLiteral("Error loading lists/missing.m3u"));
    EXPECT_EQ(QDir::currentPath(), root);
    QDir::setCurrent(before);
}

TEST(PlaylistM3U, AMissingFileRaisesAfterTheClear)
{
    TTempDir dir;
    const QString missing = dir.File(QStringLiteral("missing.m3u"));
    TPlaylist playlist;
    playlist.Add(MakeItem({}, QStringLiteral("Old")));
    // An appending load of a missing file raises and keeps the old item; a replacing load clears
    // first, so it raises with the list empty.
    EXPECT_EQ(ErrorText([&] { playlist.LoadFromM3U(missing, true); }), QStringLiteral("Error loading ") + missing);
    EXPECT_EQ(Titles(playlist), QStringList{QStringLiteral("Old")});
    EXPECT_EQ(ErrorText([&] { playlist.LoadFromM3U(missing, false); }), QStringLiteral("Error loading ") + missing);
    EXPECT_EQ(playlist.GetCount(), 0);
}

TEST(PlaylistM3U, VetoedItemsStayFirst)
{
    TTempDir dir;
    const QString list = dir.File(QStringLiteral("x.m3u"));
    WriteFileBytes(list, "a.flac\nb.flac\n");
    TPlaylist playlist;
    playlist.Add(MakeItem({}, QStringLiteral("Old")));
    playlist.Add(MakeItem({}, QStringLiteral("Gone")));
    TRecorder recorder(playlist);
    recorder.Veto = {0};
    // The replacing load clears, the veto keeps Old, and the loaded entries go after it.
    playlist.LoadFromM3U(list, false);
    EXPECT_EQ(Titles(playlist), (QStringList{QStringLiteral("Old"), QStringLiteral("a.flac"), QStringLiteral("b.flac")}));
}

TEST(PlaylistM3U, CyclesAndBoundsRaiseKeepingTheItemsBefore)
{
    TTempDir dir;
    const auto write = [&](const char* name, const QByteArray& content) {
        WriteFileBytes(dir.File(QString::fromLatin1(name)), content);
        return dir.File(QString::fromLatin1(name));
    };
    // self.m3u names itself, a.m3u and b.m3u name each other, link.m3u links to linked.m3u which
    // names the link, deep0 to deep10 nest eleven lists, and fan0 to fan3 each name the next ten
    // times, so fan0 would expand to 100'000 entries through five levels.
    const QString self = write("self.m3u", "x.flac\nself.m3u\n");
    write("b.m3u", "y.flac\na.m3u\n");
    const QString a = write("a.m3u", "x.flac\nb.m3u\n");
    const QString linked = write("linked.m3u", "x.flac\nlink.m3u\n");
    // The link makes a cycle that the file names alone do not show.
    ASSERT_TRUE(QFile::link(linked, dir.File(QStringLiteral("link.m3u"))));
    for (int level = 0; level < 10; ++level)
        write(QStringLiteral("deep%1.m3u").arg(level).toLatin1().constData(),
              QStringLiteral("deep%1.m3u\n").arg(level + 1).toLatin1());
    write("deep10.m3u", "x.flac\n");
    for (int level = 0; level < 4; ++level)
        write(QStringLiteral("fan%1.m3u").arg(level).toLatin1().constData(),
              QStringLiteral("fan%1.m3u\n").arg(level + 1).toLatin1().repeated(10));
    write("fan4.m3u", QByteArray("x.flac\n").repeated(10));

    for (const QString& list : {self, a, linked, dir.File(QStringLiteral("deep0.m3u")), dir.File(QStringLiteral("fan0.m3u"))}) {
        SCOPED_TRACE(list.toStdString());
        TPlaylist playlist;
        EXPECT_EQ(ErrorText([&] { playlist.LoadFromM3U(list, false); }), QStringLiteral("Error loading ") + list);
        // For the cycles the entry before the looping line stays in the top-level playlist; the
        // deep and fan lists are checked only for the error.
        if (list != dir.File(QStringLiteral("deep0.m3u")) && list != dir.File(QStringLiteral("fan0.m3u"))) {
            EXPECT_EQ(FileNames(playlist), QStringList{dir.File(QStringLiteral("x.flac"))});
        }
    }
    // The guard is per load: the same lists read one after another work.
    TPlaylist playlist;
    // Reading fan4 twice, the second time appended, gives 20 entries, so nothing from the first
    // load stops the second.
    playlist.LoadFromM3U(dir.File(QStringLiteral("fan4.m3u")), false);
    playlist.LoadFromM3U(dir.File(QStringLiteral("fan4.m3u")), true);
    EXPECT_EQ(playlist.GetCount(), 20);
}

TEST(PlaylistXML, ItemElements)
{
    struct Case {
        const char* name;
        const char* xml;
        bool append;
        QStringList types;  // after the one existing "File" item when appending
        const char* error;
    };
    // Each child element's name selects the item kind; an unknown or wrongly cased name raises and
    // keeps the items before it, comments and text are skipped, and a bad value raises before its
    // item joins. With append false the existing item is cleared first; every case, error or not,
    // sends exactly one change.
    const Case cases[] = {
        {"every kind",
         "<Playlist><File/><MP3File/><OggFile/><Stream><URL>http://h/s</URL></Stream>"
         "<RotationFile/><Playlist><Filename>/none/x.m3u</Filename></Playlist></Playlist>",
         false,
         {QStringLiteral("File"), QStringLiteral("MP3File"), QStringLiteral("OggFile"), QStringLiteral("Stream"),
          QStringLiteral("RotationFile"), QStringLiteral("Playlist")},
         nullptr},
        {"an unknown name keeps the items before", "<Playlist><File/><Foo/><File/></Playlist>", false,
         {QStringLiteral("File")}, "Invalid PlaylistItem Class: Foo"},
        {"names are case-sensitive", "<Playlist><file/></Playlist>", false, {}, "Invalid PlaylistItem Class: file"},
        {"comments and text between items", "<Playlist><!-- a --> text <File/><!-- b --><File/>\n</Playlist>", true,
         {QStringLiteral("File"), QStringLiteral("File"), QStringLiteral("File")}, nullptr},
        {"an empty element", "<Playlist/>", false, {}, nullptr},
        {"a bad number in the third item",
         "<Playlist><File/><File/><File><Duration>x</Duration></File></Playlist>", true,
         {QStringLiteral("File"), QStringLiteral("File"), QStringLiteral("File")}, "'x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlaylist playlist;
        // One existing item shows whether a load appended or replaced.
        playlist.Add(MakeItem({}));
        TRecorder recorder(playlist);
        const QDomDocument document = ParseXml(QString::fromUtf8(c.xml));
        const QString error = ErrorText([&] { playlist.LoadFromXML(document.documentElement(), c.append); });
        EXPECT_EQ(error, c.error ? QString::fromUtf8(c.error) : QStringLiteral("(no error)"));
        QStringList types;
        for (int i = 0; i < playlist.GetCount(); ++i) types << playlist.GetItem(i)->GetTypeName();
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(recorder.Changes(), 1);
    }
}

TEST(PlaylistXML, ItemsReadTheirElementsBeforeTheyJoin)
{
    TPlaylist playlist;
    TRecorder recorder(playlist);
    const QDomDocument document = ParseXml(QStringLiteral(
        "<Playlist><MP3File><Title>T</Title><Duration>30000000</Duration><Filename>/m/a.mp3</Filename></MP3File>"
        "<Playlist><Filename>/none/x.m3u</Filename><Duration>70000000</Duration></Playlist></Playlist>"));
    // 30'000'000 from the MP3File plus 70'000'000 from the Playlist child make the 10 * Second
    // total.
    playlist.LoadFromXML(document.documentElement(), false);
    ASSERT_EQ(playlist.GetCount(), 2);
    // The title is already set when the insertion is told, so each item reads its element before
    // it is added.
    EXPECT_EQ(recorder.InsertedTitles, (QStringList{QStringLiteral("T"), QString()}));
    EXPECT_EQ(FileNames(playlist), (QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/none/x.m3u")}));
    // The list file is not read: its XML holds the duration.
    EXPECT_EQ(playlist.GetTotalDuration(), 10 * Second);
}
