/*
 * Tests the playlist item base class through minimal subclasses: observer notifications and how
 * updates silence them, reference-counted lifetime, the duration and ramp texts measured from the
 * cue-in, cloning, property lists, info lines, the errors the abstract operations raise, and XML
 * writing and reading. TTestItem adds only a type name, a way to set the last error and a flag set
 * on destruction. TBareItem adds nothing, so the base behaviour shows through. TRecordingClient
 * logs each ItemChanged call as a TCall, so a test can compare a whole sequence of notifications
 * in one expectation.
 */
#include "model/BrondaloTools.h"
#include "model/PlaylistItem.h"
#include "platform/i18n/Gettext.h"
#include "support/ErrorText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A kind of item with nothing of its own but a flag set when it dies.
class TTestItem : public TPlaylistItem {
public:
    // Goes through MakeItem because the constructor is protected; the flag pointer may be null,
    // and then the destructor sets nothing.
    static std::shared_ptr<TTestItem> Create(bool* destroyed = nullptr) { return MakeItem<TTestItem>(destroyed); }
    ~TTestItem() override
    {
        if (FDestroyed)
            *FDestroyed = true;
    }
    QString GetTypeName() const override { return QStringLiteral("TestItem"); }
    // Writes the base's last-error text directly, so GetInfoLines can be checked with an error
    // present without any real failure.
    void FailWith(const QString& message) { FLastError = message; }

protected:
    explicit TTestItem(bool* destroyed) : FDestroyed(destroyed) {}
    // The clone test casts the clone back to TTestItem, so this must return the same kind; the
    // copy gets no destruction flag.
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override { return Create(); }

private:
    bool* FDestroyed;
};

// A kind that leaves every abstract operation out.
class TBareItem : public TPlaylistItem {
public:
    static std::shared_ptr<TBareItem> Create() { return MakeItem<TBareItem>(); }

protected:
    TBareItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override { return Create(); }
};

// One ItemChanged call as raw pointers plus the change code; the defaulted == lets a vector of
// calls be compared in one EXPECT_EQ.
struct TCall {
    IPlaylistItem* item;
    std::uint8_t changes;
    TPlaybackPosition* data;
    bool operator==(const TCall&) const = default;
};

// Lets gtest print a TCall readably when an expectation fails.
void PrintTo(const TCall& call, std::ostream* out)
{
    *out << '(' << call.item << ", " << int(call.changes) << ", " << call.data << ')';
}

class TRecordingClient : public IPlaylistItemClient {
public:
    void ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t changes,
                     TPlaybackPosition* data) override
    {
        // Only the raw pointer is kept, so recording never extends the item's life; the
        // last-release test relies on that.
        Calls.push_back({item.get(), changes, data});
        if (OnItemChanged)
            OnItemChanged();
    }

    std::vector<TCall> Calls;
    // Runs after the call is recorded, so a test can act from inside a notification.
    std::function<void()> OnItemChanged;
};

// A client entry that is no item observer.
class TOtherClient : public IInterface {};

}  // namespace

// Adding a position sends two calls, code 2 with no data and then code 1 with the new position;
// setting the same artist twice sends code 4 both times, so unchanged values are not filtered out.
// The non-observer client added first is passed over without error.
TEST(PlaylistItem, TellsItsObserversWhatChanged)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    TOtherClient other;
    TRecordingClient client;
    item->GetClients().Add(&other);
    item->GetClients().Add(&client);

    TPlaybackPosition& position = item->GetPositions().Add();
    EXPECT_EQ(client.Calls, (std::vector<TCall>{{item.get(), 2, nullptr}, {item.get(), 1, &position}}));

    client.Calls.clear();
    item->SetArtist(QStringLiteral("Artist"));
    item->SetArtist(QStringLiteral("Artist"));
    EXPECT_EQ(client.Calls, (std::vector<TCall>{{item.get(), 4, nullptr}, {item.get(), 4, nullptr}}));
}

TEST(PlaylistItem, IsSilentInsideAnUpdateAndAfterASurplusEnd)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    TRecordingClient client;
    item->GetClients().Add(&client);

    // Updates nest, so two begins need two ends, and changes made inside are not replayed when the
    // last end arrives.
    item->BeginUpdate();
    item->BeginUpdate();
    item->SetTitle(QStringLiteral("Quiet"));
    item->EndUpdate();
    item->GetPositions().Add();
    item->EndUpdate();
    EXPECT_EQ(item->GetTitle(), QStringLiteral("Quiet"));
    EXPECT_TRUE(client.Calls.empty());

#ifdef QT_NO_DEBUG
    item->EndUpdate();
#else
    // The threadsafe style runs the death check in a freshly started copy of the test binary
    // instead of a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(item->EndUpdate(), "");
#endif
    item->SetTitle(QStringLiteral("Heard"));
    EXPECT_EQ(client.Calls.size(), 1u);
}

TEST(PlaylistItem, TheLastReleaseDestroysIt)
{
    bool destroyed = false;
    std::shared_ptr<IPlaylistItem> item = TTestItem::Create(&destroyed);
    // The count follows the owners: 1, then 2 after the copy.
    EXPECT_EQ(item->GetRefCount(), 1);
    std::shared_ptr<IPlaylistItem> second = item;
    EXPECT_EQ(item->GetRefCount(), 2);
    second.reset();
    item.reset();
    EXPECT_TRUE(destroyed);

    // An observer that drops the last reference while it is told.
    destroyed = false;
    item = TTestItem::Create(&destroyed);
    TRecordingClient dropping;
    TRecordingClient later;
    // The first observer drops the only reference while being told; the later observer must still
    // get its call, and the item must be gone once SetTitle returns.
    dropping.OnItemChanged = [&] { item.reset(); };
    item->GetClients().Add(&dropping);
    item->GetClients().Add(&later);
    item->SetTitle(QStringLiteral("Gone"));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(later.Calls.size(), 1u);
}

TEST(PlaylistItem, DurationAndRampTextsCountFromTheCueIn)
{
    // Traced rows: 2'400'000'000 less the 50'000'000 cue-in is 2'350'000'000, shown as 0:03:55; a
    // fade-out at 1'800'000'000 ends the length at 1'750'000'000, 0:02:55, and the ramp
    // 150'000'000 less the cue-in shows as 0:10. A fade-out of 35'000'000 before the cue-in gives
    // -0:00:01, hours run past 24 and ramp minutes past 60, and 9'999'999 shows as 0:00:00, so
    // parts of a second are cut off.
    const struct {
        const char* name;
        std::int64_t duration;
        std::int64_t cueIn;  // 0: none
        std::int64_t ramp;
        std::int64_t fadeOut;
        const char* durationText;
        const char* rampText;
    } cases[] = {
        {"length from the cue-in", 2'400'000'000, 50'000'000, 0, 0, "0:03:55", ""},
        {"the fade-out ends it", 2'400'000'000, 50'000'000, 150'000'000, 1'800'000'000, "0:02:55", "0:10"},
        {"nothing known", 0, 50'000'000, 0, 0, "", ""},
        {"a fade-out before the cue-in", 0, 50'000'000, 0, 35'000'000, "-0:00:01", ""},
        {"more than a day", 26 * 3600 * TicksPerSecond + 5 * TicksPerSecond, 0, 0, 0, "26:00:05", ""},
        {"a long intro", 0, 0, 3725 * TicksPerSecond, 0, "", "62:05"},
        {"just short of a second", 9'999'999, 0, 19'999'999, 0, "0:00:00", "0:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<TTestItem> item = TTestItem::Create();
        item->SetDuration(c.duration);
        const std::pair<TPlaybackPositionType, std::int64_t> positions[] = {
            {ptCueIn, c.cueIn}, {ptRamp, c.ramp}, {ptFadeOut, c.fadeOut}};
        for (const auto& [kind, value] : positions) {
            // A zero value means the position is never added, so a row without cue-in measures
            // from the start.
            if (value == 0)
                continue;
            TPlaybackPosition& position = item->GetPositions().Add();
            position.SetPositionType(kind);
            position.SetValue(value);
        }
        // A zero duration with only a cue-in gives an empty text, while a fade-out alone still
        // gives one.
        EXPECT_EQ(item->GetDurationText(), QString::fromUtf8(c.durationText));
        EXPECT_EQ(item->GetRampText(), QString::fromUtf8(c.rampText));
    }
}

// Everything set is copied except the error flag and the observers; the clone has one reference of
// its own and the original's observer hears nothing of the cloning.
TEST(PlaylistItem, CloneCopiesAllButErrorsAndObservers)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    item->SetTitle(QStringLiteral("Title"));
    item->SetArtist(QStringLiteral("Artist"));
    item->SetComment(QStringLiteral("Comment"));
    item->SetDuration(123);
    item->SetColor(0x00FF80);
    item->SetHasColor(true);
    item->SetHasError(true);
    item->SetEndType(QStringLiteral("fade"));
    item->SetStartTime(0.25);
    item->SetActualStartTime(0.5);
    item->SetStartTimeAbsolute(true);
    item->SetLastPlayed(45'000.5);
    item->SetDatabaseID(17);
    item->SetFixTime(0.75);
    // Two cue-ins, the later marked default, show that the clone's own list keeps the mark on its
    // second entry and not on the first of that kind.
    TPlaybackPosition& cueIn = item->GetPositions().Add();
    cueIn.SetPositionType(ptCueIn);
    cueIn.SetValue(10);
    TPlaybackPosition& later = item->GetPositions().Add();
    later.SetPositionType(ptCueIn);
    later.SetValue(20);
    later.SetIsDefault(true);
    TRecordingClient client;
    item->GetClients().Add(&client);

    const std::shared_ptr<IPlaylistItem> clone = item->Clone();
    ASSERT_NE(dynamic_cast<TTestItem*>(clone.get()), nullptr);
    EXPECT_NE(clone.get(), item.get());
    EXPECT_EQ(clone->GetTitle(), QStringLiteral("Title"));
    EXPECT_EQ(clone->GetArtist(), QStringLiteral("Artist"));
    EXPECT_EQ(clone->GetComment(), QStringLiteral("Comment"));
    EXPECT_EQ(clone->GetDuration(), 123);
    EXPECT_EQ(clone->GetColor(), 0x00FF80u);
    EXPECT_TRUE(clone->GetHasColor());
    EXPECT_FALSE(clone->GetHasError());
    EXPECT_EQ(clone->GetEndType(), QStringLiteral("fade"));
    EXPECT_EQ(clone->GetStartTime(), 0.25);
    EXPECT_EQ(clone->GetActualStartTime(), 0.5);
    EXPECT_TRUE(clone->GetStartTimeAbsolute());
    EXPECT_EQ(clone->GetLastPlayed(), 45'000.5);
    EXPECT_EQ(clone->GetDatabaseID(), 17);
    EXPECT_EQ(clone->GetFixTime(), 0.75);
    EXPECT_EQ(clone->GetClients().Count(), 0);
    EXPECT_EQ(clone->GetRefCount(), 1);
    TPlaybackPositionList& positions = clone->GetPositions();
    ASSERT_EQ(positions.Count(), 2);
    EXPECT_EQ(positions.GetItem(0).GetValue(), 10);
    EXPECT_EQ(positions.GetDefault(ptCueIn), &positions.GetItem(1));
    EXPECT_TRUE(client.Calls.empty());
}

TEST(PlaylistItem, PropertyListsCarryTitleAndArtist)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    item->SetTitle(QStringLiteral("Song"));
    item->SetArtist(QStringLiteral("Band"));
    // Each entry is the translated label, '=' and the value.
    EXPECT_EQ(item->GetPropertyList(), (QStringList{_("Title") + QStringLiteral("=Song"), _("Artist") + QStringLiteral("=Band")}));

    // The label matches in any case, the value is everything after the first '=', the second Title
    // entry is ignored, and an artist missing from the list ends up empty.
    item->SetPropertyList({_("Title").toUpper() + QStringLiteral("=a=b"), _("Title") + QStringLiteral("=ignored")});
    EXPECT_EQ(item->GetTitle(), QStringLiteral("a=b"));
    EXPECT_EQ(item->GetArtist(), QString());
}

// A relative start carries a note about the playlist beginning, an absolute one does not; a blank
// line follows, then one line per position value, and a set error comes first with its own blank
// line.
TEST(PlaylistItem, InfoLinesShowTheErrorTheStartAndThePositions)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    // Half a day shows as 12:00:00.
    item->SetStartTime(0.5);
    item->SetStartTimeAbsolute(false);
    item->GetPositions().Add().SetValue(-40);
    EXPECT_EQ(item->GetInfoLines(),
              (QStringList{_("Calculated starting time:") + QStringLiteral(" 12:00:00 (") +
                               _("relatively to beginning of playlist") + QStringLiteral(")"),
                           QString(), QStringLiteral("-40")}));

    item->SetStartTimeAbsolute(true);
    item->FailWith(QStringLiteral("no device"));
    const QStringList lines = item->GetInfoLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], Format(_("Last error: %s"), {QStringLiteral("no device")}));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], _("Calculated starting time:") + QStringLiteral(" 12:00:00"));
}

// TBareItem overrides none of these, so each call reaches the base and raises 'Abstract Error'.
TEST(PlaylistItem, AbstractOperationsRaise)
{
    const std::shared_ptr<TBareItem> item = TBareItem::Create();
    const QString abstract = QStringLiteral("Abstract Error");
    EXPECT_EQ(ErrorText([&] { item->GetTypeName(); }), abstract);
    EXPECT_EQ(ErrorText([&] { item->ReadDuration(); }), abstract);
    EXPECT_EQ(ErrorText([&] { item->ReadTags(); }), abstract);
    EXPECT_EQ(ErrorText([&] { item->WriteTags(); }), abstract);
    EXPECT_EQ(ErrorText([&] { item->BuildSource(QStringLiteral("BASS::\"0\"::\"\"::0::44100")); }), abstract);
    QDomDocument document;
    EXPECT_EQ(ErrorText([&] { item->SaveToXML(document); }), abstract);
}

namespace {

// The element children of an element as "Name=text" rows.
QStringList ChildRows(const QDomElement& element)
{
    QStringList rows;
    // Only element children are listed, in document order, so the expected rows also check the
    // order of writing.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        rows << child.tagName() + u'=' + child.text();
    return rows;
}

// Parses into the caller's document, which holds the tree the returned element belongs to.
QDomElement ItemElement(const QString& children, QDomDocument& document)
{
    document = ParseXml(QStringLiteral("<TestItem>%1</TestItem>").arg(children));
    return document.documentElement();
}

}  // namespace

// SaveToXML writes children in one fixed order whatever order the setters ran in; Positions is
// always present, the rest only when set.
TEST(PlaylistItemXml, WritesEachChildOnlyUnderItsCondition)
{
    const struct {
        const char* name;
        std::function<void(TTestItem&)> set;
        QStringList rows;
    } cases[] = {
        {"a new item", [](TTestItem&) {}, {QStringLiteral("Positions=")}},
        {"every field",
         [](TTestItem& item) {
             // 255 is written #FF0000, the lowest byte first.
             item.SetColor(255);
             item.SetHasColor(true);
             item.SetFixTime(0.5);
             item.SetDatabaseID(42);
             // 25'570.0 is written as 86400; the reading test maps 86400 back to it.
             item.SetLastPlayed(25'570.0);
             item.SetEndType(QStringLiteral("hard"));
             TPlaybackPosition& position = item.GetPositions().Add();
             position.SetPositionType(ptCueIn);
             position.SetValue(7);
             item.SetDuration(1234);
             item.SetComment(QStringLiteral("c"));
             item.SetTitle(QStringLiteral("t"));
             item.SetArtist(QStringLiteral("a"));
         },
         {QStringLiteral("Artist=a"), QStringLiteral("Title=t"), QStringLiteral("Comment=c"),
          QStringLiteral("Duration=1234"), QStringLiteral("Positions=7"), QStringLiteral("EndType=hard"),
          QStringLiteral("LastPlayed=86400"), QStringLiteral("DatabaseID=42"), QStringLiteral("FixTime=12:00:00"),
          QStringLiteral("Color=#FF0000")}},
        {"midnight is a fixed time", [](TTestItem& item) { item.SetFixTime(0); },
         {QStringLiteral("Positions="), QStringLiteral("FixTime=00:00:00")}},
        {"values that mean none",
         [](TTestItem& item) {
             // A fix time of -1, zero last-played and database ID, a negative duration and a
             // colour without HasColor each write nothing.
             item.SetFixTime(-1);
             item.SetLastPlayed(0);
             item.SetDatabaseID(0);
             item.SetDuration(-5);
             item.SetColor(0x123456);
         },
         {QStringLiteral("Positions=")}},
        {"colours are red first", [](TTestItem& item) {
             // 0x80FF00 is written #00FF80, the reverse byte order.
             item.SetColor(0x80FF00);
             item.SetHasColor(true);
         },
         {QStringLiteral("Positions="), QStringLiteral("Color=#00FF80")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<TTestItem> item = TTestItem::Create();
        c.set(*item);
        QDomDocument document;
        // The element is owned by the document, named after the type, and carries everything in
        // children with no attributes.
        const QDomElement element = item->SaveToXML(document);
        EXPECT_EQ(element.tagName(), QStringLiteral("TestItem"));
        EXPECT_EQ(element.ownerDocument(), document);
        EXPECT_EQ(element.attributes().count(), 0);
        EXPECT_EQ(ChildRows(element), c.rows);
    }
}

// A failing colour or time leaves its field unset, HasColor false or fix time -1, not at its
// starting value; fields after a bad value keep their old values because reading stops there.
TEST(PlaylistItemXml, ReadsKnownChildrenAndStopsAtABadOne)
{
    const struct {
        const char* name;
        const char* children;
        const char* error;  // empty: none
        std::function<void(const TTestItem&)> check;
    } cases[] = {
        {"a colour", "<Color>#00FF80</Color>", "",
         [](const TTestItem& item) {
             EXPECT_TRUE(item.GetHasColor());
             // #00FF80 reads back as 0x80FF00, the reverse of writing.
             EXPECT_EQ(item.GetColor(), 0x80FF00u);
         }},
        {"no colour", "<Color>0</Color>", "", [](const TTestItem& item) { EXPECT_FALSE(item.GetHasColor()); }},
        {"a short colour", "<Color>#FF</Color>", "'#FF' is not a valid integer value",
         [](const TTestItem& item) { EXPECT_FALSE(item.GetHasColor()); }},
        {"a colour that is no number", "<Color>#FF00+F</Color>", "'#FF00+F' is not a valid integer value",
         [](const TTestItem& item) { EXPECT_FALSE(item.GetHasColor()); }},
        {"the positions replace the older children",
         "<CuePos>100</CuePos><Positions><FadeOut>5</FadeOut></Positions>", "",
         [](const TTestItem& item) {
             // The Positions element replaces what CuePos added before it, leaving one position.
             ASSERT_EQ(item.GetPositions().Count(), 1);
             EXPECT_EQ(item.GetPositions().GetPositionValue(ptFadeOut), 5);
         }},
        {"older position children", "<CuePos>1</CuePos><Ramp>2</Ramp><OutroPos>3</OutroPos><FadeOutPos>4</FadeOutPos>"
         "<CuePos>5</CuePos>", "",
         [](const TTestItem& item) {
             const TPlaybackPositionList& positions = item.GetPositions();
             // Each older child adds its own position, so two CuePos make five entries, and the
             // lookup for cue-in gives the later value 5.
             EXPECT_EQ(positions.Count(), 5);
             EXPECT_EQ(positions.GetPositionValue(ptCueIn), 5);
             EXPECT_EQ(positions.GetPositionValue(ptRamp), 2);
             EXPECT_EQ(positions.GetPositionValue(ptOutro), 3);
             EXPECT_EQ(positions.GetPositionValue(ptFadeOut), 4);
         }},
        {"times and numbers", "<FixTime>12:00:00</FixTime><LastPlayed>86400</LastPlayed><DatabaseID>$10</DatabaseID>"
         "<Duration>-7</Duration>", "",
         [](const TTestItem& item) {
             EXPECT_EQ(item.GetFixTime(), 0.5);
             EXPECT_EQ(item.GetLastPlayed(), 25'570.0);
             // A '$' prefix reads as hexadecimal, so $10 is 16; a negative duration is kept as
             // read.
             EXPECT_EQ(item.GetDatabaseID(), 16);
             EXPECT_EQ(item.GetDuration(), -7);
         }},
        {"a bad time", "<FixTime>12.00</FixTime>", "'12.00' is not a valid time",
         [](const TTestItem& item) { EXPECT_EQ(item.GetFixTime(), -1); }},
        {"a bad number keeps what came before", "<Title>kept</Title><Duration>1.5</Duration><Artist>unread</Artist>",
         "'1.5' is not a valid integer value",
         [](const TTestItem& item) {
             EXPECT_EQ(item.GetTitle(), QStringLiteral("kept"));
             // Artist follows the bad Duration and is never read, so the starting 'old' remains.
             EXPECT_EQ(item.GetArtist(), QStringLiteral("old"));
         }},
        {"names are exact and only elements count", "<title>no</title>text<Other>x</Other><Title>yes</Title>", "",
         [](const TTestItem& item) { EXPECT_EQ(item.GetTitle(), QStringLiteral("yes")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<TTestItem> item = TTestItem::Create();
        // Known starting values let each check tell whether reading cleared, replaced or kept a
        // field.
        item->SetArtist(QStringLiteral("old"));
        item->SetFixTime(0.25);
        item->SetColor(1);
        item->SetHasColor(true);
        QDomDocument document;
        const QDomElement element = ItemElement(QString::fromUtf8(c.children), document);
        const QString error = ErrorText([&] { item->LoadFromXML(element); });
        // ErrorText gives '(no error)' when nothing is raised, which an empty error in a row
        // stands for.
        EXPECT_EQ(error, *c.error ? QString::fromUtf8(c.error) : QStringLiteral("(no error)"));
        c.check(*item);
    }
}

// Loading sets a title and a position, yet no report carries code 4, the code setters send; only
// position changes are told.
TEST(PlaylistItemXml, ReadingTellsOnlyOfThePositions)
{
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    TRecordingClient client;
    item->GetClients().Add(&client);
    QDomDocument document;
    item->LoadFromXML(ItemElement(QStringLiteral("<Title>t</Title><Positions><CueIn>1</CueIn></Positions>"), document));
    ASSERT_FALSE(client.Calls.empty());
    for (const TCall& call : client.Calls)
        EXPECT_NE(call.changes, 4);
}

TEST(PlaylistItemXml, TextSurvivesTheRoundTripThroughTheWriter)
{
    // The literal is split so \x01 and c are not read as one hex escape; the round trip keeps the
    // markup characters, quotes and CR LF but drops the 0x01 control character.
    const QString title = QStringLiteral("<&>\"' a\r\nb\x01" "c");
    const std::shared_ptr<TTestItem> item = TTestItem::Create();
    item->SetTitle(title);
    item->SetArtist(QStringLiteral("  spaced  "));
    item->SetFixTime(0.75);
    item->SetColor(0x80FF00);
    item->SetHasColor(true);
    TPlaybackPosition& position = item->GetPositions().Add();
    position.SetPositionType(ptOutro);
    position.SetValue(-3);

    QDomDocument document;
    document.appendChild(item->SaveToXML(document));
    // Writing to text and parsing again checks the escaping the writer produces, not just the tree
    // in memory.
    const QDomDocument parsed = ParseXml(XmlText(document));
    const std::shared_ptr<TTestItem> read = TTestItem::Create();
    read->LoadFromXML(parsed.documentElement());

    EXPECT_EQ(read->GetTitle(), QStringLiteral("<&>\"' a\r\nbc"));
    EXPECT_EQ(read->GetArtist(), QStringLiteral("  spaced  "));
    EXPECT_EQ(read->GetFixTime(), 0.75);
    EXPECT_EQ(read->GetColor(), 0x80FF00u);
    EXPECT_EQ(read->GetPositions().GetPositionValue(ptOutro), -3);
}
