/*
 * Tests for the playback position list: its change reports, its rule of one default per kind,
 * value lookup through defaults, copying, and its XML form. A recorder is attached to the list's
 * OnChange only after a scenario's setup, so just the acted changes are compared. Each scenario
 * then checks the default index of every kind and that the per-position default flags agree with
 * GetDefault. The XML tests compare lists row by row: kind, value and default flag in list order.
 */
#include "model/BrondaloTools.h"
#include "model/PlaybackPosition.h"
#include "support/ErrorText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// One report of the list: the reported position's index at that moment
// (-1 for none) and the flag.
struct TReport {
    // Taken from IndexOf at the moment of the report, so a position reported while outside the
    // list, such as the one just added or just deleted, shows -1.
    int index;
    // The scenarios expect 1 for a value change, 2 for a kind change, 4 for a default flag change
    // and 8 for a position entering or leaving the list.
    std::uint8_t flags;
    bool operator==(const TReport&) const = default;
};

void PrintTo(const TReport& report, std::ostream* out)
{
    *out << '(' << report.index << ", " << int(report.flags) << ')';
}

class TRecorder {
public:
    // The lambda captures this, so the recorder must stay in place for as long as the list can
    // report to it; it replaces any OnChange set before.
    explicit TRecorder(TPlaybackPositionList& list)
    {
        list.OnChange = [this](TPlaybackPositionList& sender, TPlaybackPosition* position, std::uint8_t flags) {
            Reports.push_back({sender.IndexOf(position), flags});
        };
    }
    std::vector<TReport> Reports;
};

TPlaybackPosition& AddKind(TPlaybackPositionList& list, TPlaybackPositionType kind, std::int64_t value = 0)
{
    TPlaybackPosition& position = list.Add();
    position.SetPositionType(kind);
    position.SetValue(value);
    return position;
}

// The default index of each kind, -1 for none.
using TDefaults = std::array<int, PlaybackPositionTypeCount>;

// GetDefault gives nullptr for a kind without members, and IndexOf of that is expected to be -1.
TDefaults DefaultsOf(const TPlaybackPositionList& list)
{
    TDefaults defaults;
    for (int kind = 0; kind < PlaybackPositionTypeCount; ++kind)
        defaults[kind] = list.IndexOf(list.GetDefault(TPlaybackPositionType(kind)));
    return defaults;
}

// Flags and defaults agree: every kind with members has exactly one member
// flagged, and that one is its default.
void ExpectFlagsAgree(const TPlaybackPositionList& list)
{
    for (int kind = 0; kind < PlaybackPositionTypeCount; ++kind) {
        std::vector<int> flagged;
        bool members = false;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetItem(i).GetPositionType() != kind)
                continue;
            members = true;
            if (list.GetItem(i).GetIsDefault())
                flagged.push_back(i);
        }
        SCOPED_TRACE(kind);
        if (members) {
            // ASSERT here leaves only this helper, so the caller's later checks still run.
            ASSERT_EQ(flagged.size(), 1u);
            EXPECT_EQ(flagged[0], list.IndexOf(list.GetDefault(TPlaybackPositionType(kind))));
        } else {
            EXPECT_EQ(list.GetDefault(TPlaybackPositionType(kind)), nullptr);
        }
    }
}

struct TScenario {
    const char* name;
    // Runs before the recorder is attached, so its reports are not compared.
    std::function<void(TPlaybackPositionList&)> setup;
    std::function<void(TPlaybackPositionList&)> act;
    std::vector<TReport> reports;
    TDefaults defaults;
};

constexpr int no = -1;

}  // namespace

TEST(PlaybackPositionList, KeepsOneDefaultPerKindAndReportsNestedChangesFirst)
{
    // Leaves the first cue-in, at index 0, as the default of its kind.
    const auto twoCueIns = [](TPlaybackPositionList& list) {
        AddKind(list, ptCueIn, 10);
        AddKind(list, ptCueIn, 20);
    };
    const TScenario scenarios[] = {
        {"a new position becomes the default of its kind", [](TPlaybackPositionList&) {},
         [](TPlaybackPositionList& list) { list.Add().SetPositionType(ptCueIn); },
         {{no, 8}, {0, 4}, {0, 4}, {0, 2}},
         {no, 0, no, no, no, no}},
        {"setting a default clears the other flag first", twoCueIns,
         [](TPlaybackPositionList& list) { list.GetItem(1).SetIsDefault(true); },
         {{0, 4}, {1, 4}},
         {no, 1, no, no, no, no}},
        {"a position joining a kind with a default gives up its flag", [](auto& list) { AddKind(list, ptCueIn); },
         [](TPlaybackPositionList& list) {
             // The new position already has a default for its kind, so it is flagged and then
             // gives the flag up, reported as two 4s at index 1 before its kind change is
             // reported.
             list.Add().SetPositionType(ptCueIn);
             // The deleted default is reported as leaving with index -1, then index 0, formerly 1,
             // takes the flag.
             list.Delete(0);
         },
         {{no, 8}, {1, 4}, {1, 4}, {1, 2}, {no, 8}, {0, 4}},
         {no, 0, no, no, no, no}},
        {"deleting the default makes the first remaining one the default",
         [](TPlaybackPositionList& list) {
             AddKind(list, ptCueIn);
             AddKind(list, ptCueIn);
             AddKind(list, ptCueIn);
         },
         [](TPlaybackPositionList& list) { list.Delete(0); },
         {{no, 8}, {0, 4}},
         {no, 0, no, no, no, no}},
        {"the only position of a kind stays its default", [](auto& list) { AddKind(list, ptFadeOut); },
         [](TPlaybackPositionList& list) { list.GetItem(0).SetIsDefault(false); },
         {{0, 4}, {0, 4}},
         {no, no, no, no, 0, no}},
        {"the kind a default leaves passes to its next member", twoCueIns,
         [](TPlaybackPositionList& list) { list.GetItem(0).SetPositionType(ptRamp); },
         {{0, 4}, {1, 4}, {0, 2}},
         {no, 1, 0, no, no, no}},
        {"values report without bookkeeping", twoCueIns,
         [](TPlaybackPositionList& list) { list.GetItem(1).SetValue(20); },
         {{1, 1}},
         {no, 0, no, no, no, no}},
        {"a kind outside the list is refused", [](auto& list) { AddKind(list, ptCueIn, 5); },
         [](TPlaybackPositionList& list) {
             // Kind 6 is one past the last kind, since the default array has six entries.
             EXPECT_EQ(ErrorText([&] { list.GetItem(0).SetPositionType(TPlaybackPositionType(6)); }),
                       QStringLiteral("Invalid cue position kind (6)"));
             EXPECT_EQ(list.GetItem(0).GetPositionType(), ptCueIn);
             EXPECT_EQ(ErrorText([&] { list.GetDefault(TPlaybackPositionType(6)); }),
                       QStringLiteral("Invalid cue position kind (6)"));
         },
         {},
         {no, 0, no, no, no, no}},
        {"a bad index changes nothing", twoCueIns,
         [](TPlaybackPositionList& list) {
             EXPECT_EQ(ErrorText([&] { list.Delete(2); }), QStringLiteral("List index out of bounds (2)"));
             EXPECT_EQ(ErrorText([&] { list.GetItem(-1); }), QStringLiteral("List index out of bounds (-1)"));
         },
         {},
         {no, 0, no, no, no, no}},
        {"clearing reports nothing and leaves no default", twoCueIns,
         [](TPlaybackPositionList& list) { list.Clear(); },
         {},
         {no, no, no, no, no, no}},
        {"an assign copies positions and defaults in order", [](TPlaybackPositionList&) {},
         [](TPlaybackPositionList& list) {
             // The source has no recorder, so only the target list's reports are counted; its
             // third position is alone in its kind, so its four reports all name index 2.
             TPlaybackPositionList source;
             AddKind(source, ptCueIn, 10);
             AddKind(source, ptCueIn, 20).SetIsDefault(true);
             AddKind(source, ptFadeOut, 30);
             // The expected reports show each copied position going through its setters, and the
             // second source position's default flag moving the flag from index 0 to 1.
             list.Assign(source);
             EXPECT_EQ(list.Count(), 3);
             EXPECT_EQ(list.GetPositionValue(ptCueIn), 20);
             EXPECT_EQ(list.GetPositionValue(ptFadeOut), 30);
         },
         {{0, 4}, {0, 2}, {0, 1}, {0, 4}, {0, 4},
          {1, 2}, {1, 1}, {0, 4}, {1, 4},
          {2, 4}, {2, 2}, {2, 1}, {2, 4}},
         {no, 1, no, no, 2, no}},
    };
    // Each scenario starts from a fresh list.
    for (const TScenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TPlaybackPositionList list;
        scenario.setup(list);
        TRecorder recorder(list);
        scenario.act(list);
        EXPECT_EQ(recorder.Reports, scenario.reports);
        EXPECT_EQ(DefaultsOf(list), scenario.defaults);
        ExpectFlagsAgree(list);
    }
}

TEST(PlaybackPositionList, ValuesAreReadFromTheDefaults)
{
    TPlaybackPositionList list;
    AddKind(list, ptCueIn, 50);
    TPlaybackPosition& later = AddKind(list, ptCueIn, 70);
    EXPECT_TRUE(list.HasPosition(ptCueIn));
    // Both positions are cue-ins; the first added is the default, so its value is returned until
    // the later one takes the flag.
    EXPECT_EQ(list.GetPositionValue(ptCueIn), 50);
    later.SetIsDefault(true);
    EXPECT_EQ(list.GetPositionValue(ptCueIn), 70);
    EXPECT_EQ(later.Index(), 1);
    EXPECT_FALSE(list.HasPosition(ptFadeOut));
    // A kind without members reads as 0 rather than raising an error.
    EXPECT_EQ(list.GetPositionValue(ptFadeOut), 0);
}

TEST(PlaybackPosition, AssignCopiesThroughTheSetters)
{
    TPlaybackPositionList sources;
    TPlaybackPosition& source = AddKind(sources, ptOutro, 1234);
    TPlaybackPositionList list;
    TPlaybackPosition& target = AddKind(list, ptCueIn, 9);
    TRecorder recorder(list);

    // A null source raises an error before any setter runs, so nothing is reported and the value
    // stays 9.
    EXPECT_EQ(ErrorText([&] { target.Assign(nullptr); }), QStringLiteral("TPlaybackPosition.Assign: Invalid Source"));
    EXPECT_TRUE(recorder.Reports.empty());
    EXPECT_EQ(target.GetValue(), 9);

    target.Assign(&source);
    EXPECT_EQ(target.GetPositionType(), ptOutro);
    EXPECT_EQ(target.GetValue(), 1234);
    EXPECT_TRUE(target.GetIsDefault());
    // The default flag is reported both before and after the kind and value; the target ends as
    // the default of ptOutro and leaves ptCueIn without one.
    EXPECT_EQ(recorder.Reports, (std::vector<TReport>{{0, 4}, {0, 2}, {0, 1}, {0, 4}}));
    EXPECT_EQ(list.GetDefault(ptCueIn), nullptr);
    EXPECT_EQ(list.GetDefault(ptOutro), &target);
}

namespace {

struct TPositionRow {
    TPlaybackPositionType kind;
    std::int64_t value;
    bool isDefault;
    bool operator==(const TPositionRow&) const = default;
};

void PrintTo(const TPositionRow& row, std::ostream* out)
{
    *out << '(' << int(row.kind) << ", " << row.value << ", " << row.isDefault << ')';
}

std::vector<TPositionRow> RowsOf(const TPlaybackPositionList& list)
{
    std::vector<TPositionRow> rows;
    for (int i = 0; i < list.Count(); ++i) {
        const TPlaybackPosition& p = list.GetItem(i);
        rows.push_back({p.GetPositionType(), p.GetValue(), p.GetIsDefault()});
    }
    return rows;
}

// The document is filled through the reference so the caller keeps the document that the returned
// element belongs to.
QDomElement Positions(const QString& children, QDomDocument& document)
{
    document = ParseXml(QStringLiteral("<Positions>%1</Positions>").arg(children));
    return document.documentElement();
}

}  // namespace

TEST(PlaybackPositionListXml, ReadsBackWhatItWrites)
{
    TPlaybackPositionList list;
    // The two cue-ins test that only the first, the default, is written with Default="1", and that
    // a negative value survives the round trip.
    AddKind(list, ptCueIn, 1'000'000);
    AddKind(list, ptFadeOut, 1'800'000'000);
    AddKind(list, ptCueIn, -5);
    // Written with no kind set, it is expected to produce no element, so the read-back list holds
    // three rows.
    list.Add();  // a position without a kind has no element

    QDomDocument document;
    document.appendChild(list.SaveToXML(document));
    const QString text = XmlText(document);
    EXPECT_TRUE(text.contains(QStringLiteral("<CueIn Default=\"1\">1000000</CueIn>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<FadeOut Default=\"1\">1800000000</FadeOut>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<CueIn>-5</CueIn>")));

    TPlaybackPositionList read;
    read.LoadFromXML(ParseXml(text).documentElement());
    EXPECT_EQ(RowsOf(read), (std::vector<TPositionRow>{
                                {ptCueIn, 1'000'000, true}, {ptFadeOut, 1'800'000'000, true}, {ptCueIn, -5, false}}));

    QDomDocument empty;
    // An empty list still produces an element, only without children.
    EXPECT_EQ(TPlaybackPositionList().SaveToXML(empty).childNodes().count(), 0);
}

TEST(PlaybackPositionListXml, ReadsChildrenByExactNameInOrder)
{
    const struct {
        const char* name;
        const char* children;
        std::vector<TPositionRow> rows;
    } cases[] = {
        {"the later default wins", "<CueIn Default=\"1\">5</CueIn><CueIn Default=\"1\">7</CueIn>",
         {{ptCueIn, 5, false}, {ptCueIn, 7, true}}},
        {"names are case-sensitive", "<cuein>5</cuein><Ramp Default=\"yes\">3</Ramp>text<!-- c --><Outro>4</Outro>",
         {{ptRamp, 3, true}, {ptOutro, 4, true}}},
        {"every kind has its name",
         "<CueOut>5</CueOut><FadeOut>4</FadeOut><Outro>3</Outro><Ramp>2</Ramp><CueIn>1</CueIn>",
         {{ptCueOut, 5, true}, {ptFadeOut, 4, true}, {ptOutro, 3, true}, {ptRamp, 2, true}, {ptCueIn, 1, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPlaybackPositionList list;
        // This cue-in must be gone after the read, as none of the expected rows hold the value 99.
        AddKind(list, ptCueIn, 99);
        QDomDocument document;
        list.LoadFromXML(Positions(QString::fromUtf8(c.children), document));
        EXPECT_EQ(RowsOf(list), c.rows);
        ExpectFlagsAgree(list);
    }
}

TEST(PlaybackPositionListXml, ABadNumberStopsTheReadKeepingWhatCameBefore)
{
    TPlaybackPositionList list;
    QDomDocument document;
    const QDomElement node = Positions(QStringLiteral("<CueIn>5</CueIn><Ramp>x</Ramp><Outro>9</Outro>"), document);
    EXPECT_EQ(ErrorText([&] { list.LoadFromXML(node); }), QStringLiteral("'x' is not a valid integer value"));
    // The Ramp is already in the list with value 0 when its text fails to parse, so it stays; the
    // Outro after it is never read.
    EXPECT_EQ(RowsOf(list), (std::vector<TPositionRow>{{ptCueIn, 5, true}, {ptRamp, 0, true}}));
}
