// Next times of scheduled events per kind of pattern, against one step of
// a plain search (splitting now into its fields and testing the six
// patterns); reading an event list against parsing its document alone; a
// burst of due events (a clock set forward, a machine resumed) against a
// plain loop that runs each and computes its next time; and the main
// thread's longest hold while an event control works through many events
// due at once, against a check's ceiling plus the longest run of one of
// their scripts alone.
#include "audio/Dialogs.h"
#include "events/DayTime.h"
#include "events/EventControl.h"
#include "events/EventList.h"
#include "player/PlaybackControl.h"

#include <QApplication>
#include <QDate>
#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int EventCount = 10'000;
constexpr std::int64_t EpochJulianDay = 2'415'019;

class TFixedClock final : public IClock {
public:
    double Now() const override { return FNow; }
    std::int64_t MonotonicTicks() const override { return 0; }

private:
    // 2026-12-16 10:15:07.300, a Wednesday.
    double FNow = 46'372 + (10 * 3600 + 15 * 60 + 7.3) / 86'400;
};

const TFixedClock Clock;

struct TKind {
    const char* name;
    const char* patterns[6];  // month, day, weekday, hour, minute, second
};

const TKind Kinds[] = {
    {"every second", {"1-12", "1-31", "1-7", "0-23", "0-59", "0-59"}},
    {"daily at 06:00", {"1-12", "1-31", "1-7", "6", "0", "0"}},
    {"Friday the 13th", {"1-12", "13", "5", "12", "0", "0"}},
    {"29 February", {"2", "29", "1-7", "0", "0", "0"}},
    {"never matching", {"4, 6, 9, 11", "31", "1-7", "0", "0", "0"}},
};

using TEvents = std::vector<std::unique_ptr<TEventListItem>>;

TEvents MakeEvents(const TKind& kind, int count)
{
    TEvents events;
    for (int i = 0; i < count; ++i) {
        auto event = std::make_unique<TEventListItem>(Clock);
        TByteSet* sets[] = {&event->Month, &event->Day, &event->Weekday, &event->Hour, &event->Minute, &event->Second};
        for (int field = 0; field < 6; ++field)
            sets[field]->SetText(QString::fromUtf8(kind.patterns[field]));
        events.push_back(std::move(event));
    }
    return events;
}

// One step of the search that tests every second in turn.
void SearchStep(const TEvents& events)
{
    for (const auto& event : events) {
        const TDayTime now = SplitDays(Clock.Now() + 1.0 / 86'400);
        const QDate date = QDate::fromJulianDay(EpochJulianDay + now.Day);
        const int second = now.Millisecond / 1000;
        const bool match = event->Second.Values[std::size_t(second % 60)] &&
                           event->Minute.Values[std::size_t(second / 60 % 60)] &&
                           event->Hour.Values[std::size_t(second / 3600)] &&
                           event->Day.Values[std::size_t(date.day())] &&
                           event->Month.Values[std::size_t(date.month())] &&
                           event->Weekday.Values[std::size_t(date.dayOfWeek())];
        benchmark::DoNotOptimize(match);
    }
}

void CalcNextTimes(const TEvents& events)
{
    for (const auto& event : events) {
        event->CalcNextTime();
        benchmark::DoNotOptimize(event->NextTime);
    }
}

double SecondsPerRun(const std::function<void()>& run, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs the benchmark's iterations; the mean seconds of one.
double MeanSecondsPerIteration(benchmark::State& state, const std::function<void()>& run)
{
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    return runs > 0 ? total / double(runs) : 0;
}

void BM_SearchStep(benchmark::State& state)
{
    const TEvents events = MakeEvents(Kinds[0], EventCount);
    for (auto _ : state)
        SearchStep(events);
}
BENCHMARK(BM_SearchStep)->Unit(benchmark::kMicrosecond);

// Reports the ratio to one search step over the same events, and the time
// for twice as many events against these.
void BM_CalcNextTime(benchmark::State& state)
{
    const TKind& kind = Kinds[state.range(0)];
    state.SetLabel(kind.name);
    const TEvents events = MakeEvents(kind, EventCount);
    const TEvents twice = MakeEvents(kind, 2 * EventCount);
    const double step = SecondsPerRun([&] { SearchStep(events); }, 20);
    const double perRun = MeanSecondsPerIteration(state, [&] { CalcNextTimes(events); });
    state.counters["ratio_to_step"] = perRun / step;
    state.counters["ratio_20000_to_10000"] = SecondsPerRun([&] { CalcNextTimes(twice); }, 5) / perRun;
}
BENCHMARK(BM_CalcNextTime)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// A clock the benchmark moves forward by hand.
class TSteppedClock final : public IClock {
public:
    double Now() const override { return FNow; }
    std::int64_t MonotonicTicks() const override { return 0; }
    void Advance(double days) { FNow += days; }

private:
    double FNow = 46'372 + 10.0 / 24;  // 2026-12-16 10:00
};

class TCountingClient final : public IEventListClient {
public:
    void EventListChanged(TEventList*) override {}
    void ExecuteEvent(TEventList*, TEventListItem* item) override { benchmark::DoNotOptimize(++Runs + item->NextTime); }

    std::int64_t Runs = 0;
};

// Hourly events at count different minutes and seconds, so that every one is
// due again an hour later and their next times interleave.
TEvents MakeHourlyEvents(const IClock& clock, int count)
{
    TEvents events;
    for (int i = 0; i < count; ++i) {
        auto event = std::make_unique<TEventListItem>(clock);
        event->Month.SetText(QStringLiteral("1-12"));
        event->Day.SetText(QStringLiteral("1-31"));
        event->Weekday.SetText(QStringLiteral("1-7"));
        event->Hour.SetText(QStringLiteral("0-23"));
        event->Minute.SetText(QString::number(i * 7 % 60));
        event->Second.SetText(QString::number(i / 60 % 60));
        event->CalcNextTime();
        events.push_back(std::move(event));
    }
    return events;
}

// A step after which every hourly event is due again.
constexpr double HourAndASecond = 1.0 / 24 + 1.0 / 86'400;

// Reports the ratio of one check that finds every event due to a plain loop
// that hands each to the client and computes its next time. The two take
// turns in each iteration, so that a load on the machine weighs on both.
void BM_DueBurst(benchmark::State& state)
{
    const int count = int(state.range(0));
    TCountingClient client;
    TEventList sender(QtTimerFactory(), Clock);

    // In the order of their next times, as the list runs them: the events
    // then lie in memory as scattered as the list's.
    TSteppedClock loopClock;
    TEvents loopEvents = MakeHourlyEvents(loopClock, count);
    std::stable_sort(loopEvents.begin(), loopEvents.end(),
                     [](const auto& a, const auto& b) { return a->NextTime < b->NextTime; });

    TSteppedClock burstClock;
    TEventList burst(QtTimerFactory(), burstClock);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("EventList"));
    for (const auto& event : MakeHourlyEvents(burstClock, count))
        element.appendChild(event->SaveToXML(document));
    burst.LoadFromXML(element);
    burst.Clients.Add(&client);
    // The whole burst in one check, as the loop runs it.
    burst.CheckMilliseconds = std::numeric_limits<int>::max();

    double loop = 0;
    double check = 0;
    std::int64_t checkRuns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        loopClock.Advance(HourAndASecond);
        for (const auto& event : loopEvents) {
            client.ExecuteEvent(&sender, event.get());
            event->CalcNextTime();
        }
        const auto looped = std::chrono::steady_clock::now();
        const std::int64_t runsBefore = client.Runs;
        burstClock.Advance(HourAndASecond);
        burst.TimerTimer();
        checkRuns += client.Runs - runsBefore;
        const auto checked = std::chrono::steady_clock::now();
        loop += std::chrono::duration<double>(looped - start).count();
        check += std::chrono::duration<double>(checked - looped).count();
    }
    state.counters["runs_per_check"] = double(checkRuns) / double(state.iterations());
    state.counters["check_ms"] = 1000 * check / double(state.iterations());
    state.counters["ratio_to_loop"] = check / loop;
}
BENCHMARK(BM_DueBurst)->Arg(10'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The date-time a test sets, and the monotonic count of the machine, so
// that events are due when the benchmark says and the ceilings are real.
class TDueClock final : public IClock {
public:
    double Now() const override { return FNow.load(); }
    std::int64_t MonotonicTicks() const override { return SystemClock().MonotonicTicks(); }
    void SetNow(double days) { FNow.store(days); }

private:
    std::atomic<double> FNow{46'372 + (9 * 3600 + 59 * 60 + 59) / 86'400.0};  // 2026-12-16 09:59:59
};

struct THoldShape {
    const char* Name;
    int Events;
    QStringList Script;
};

// A script of about 5 ms, and one that does next to nothing.
const THoldShape HoldShapes[] = {
    {"heavy", 1'000,
     {QStringLiteral("var i: Integer; s: string;"),
      QStringLiteral("begin for i := 1 to 32000 do s := UpperCase('station ident at the top of the hour') end.")}},
    {"trivial", 100'000, {QStringLiteral("AutomationOn;")}},
};

// Events due at 10:00:00, each with the script.
QDomElement DueEvents(QDomDocument& document, const IClock& clock, const THoldShape& shape)
{
    QDomElement element = document.createElement(QStringLiteral("EventList"));
    TEventListItem event(clock);
    event.Month.SetText(QStringLiteral("1-12"));
    event.Day.SetText(QStringLiteral("1-31"));
    event.Weekday.SetText(QStringLiteral("1-7"));
    event.Hour.SetText(QStringLiteral("10"));
    event.Minute.SetText(QStringLiteral("0"));
    event.Second.SetText(QStringLiteral("0"));
    event.Script = shape.Script;
    for (int i = 0; i < shape.Events; ++i) {
        event.Description = QStringLiteral("Event %1").arg(i);
        element.appendChild(event.SaveToXML(document));
    }
    return element;
}

// An event control on a controller under automation without players, its
// list holding the events of shape.
class THoldRig {
public:
    THoldRig(const THoldShape& shape, int checkMilliseconds)
    {
        FControl.SetAutomation(true);
        FEvents.SetPlaybackControl(&FControl);
        FEvents.SetCheckMilliseconds(checkMilliseconds);
        {
            QDomDocument document;
            FEvents.EventList().LoadFromXML(DueEvents(document, FClock, shape));
        }
        // The first allocations after the document's nodes were freed
        // gather the freed memory, in time that grows with the document: a
        // run before the measures takes it on.
        LongestRun(shape.Script, 1);
        FEvents.EventList().Clients.Add(&FCounter);
        FClock.SetNow(46'372 + (10 * 3600 + 0.05) / 86'400.0);
    }

    // Checks until every event ran: the longest check's seconds.
    double LongestHold(int events, int& checks)
    {
        double longest = 0;
        checks = 0;
        while (FCounter.Runs < events) {
            const auto start = std::chrono::steady_clock::now();
            FEvents.EventList().TimerTimer();
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ++checks;
        }
        return longest;
    }

    // The longest of runs of the script alone.
    double LongestRun(const QStringList& script, int runs)
    {
        TEventListItem event(FClock);
        event.Script = script;
        double longest = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            FEvents.ExecuteEvent(&FEvents.EventList(), &event);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return longest;
    }

private:
    TDueClock FClock;
    TQtDialogs FDialogs;
    TPlaybackControl FControl{nullptr, FDialogs};
    TEventControl FEvents{nullptr, QtTimerFactory(), FClock};
    TCountingClient FCounter;
};

// Reports the longest check with the default ceiling against that ceiling
// plus the longest run of one script alone, and the one check that holds
// the thread for all the events without a ceiling.
void BM_EventListHold(benchmark::State& state)
{
    const THoldShape& shape = HoldShapes[std::size_t(state.range(0))];
    const double ceiling = TScriptLimits().MaxMilliseconds / 1000.0;
    double hold = 0;
    double run = 0;
    double unbounded = 0;
    int checks = 0;
    for (auto _ : state) {
        {
            THoldRig rig(shape, TScriptLimits().MaxMilliseconds);
            run = std::max(run, rig.LongestRun(shape.Script, 50));
            hold = std::max(hold, rig.LongestHold(shape.Events, checks));
        }
        THoldRig rig(shape, std::numeric_limits<int>::max());
        int one = 0;
        unbounded = std::max(unbounded, rig.LongestHold(shape.Events, one));
    }
    state.SetLabel(shape.Name);
    state.counters["events"] = shape.Events;
    state.counters["checks"] = checks;
    state.counters["longest_hold_ms"] = hold * 1e3;
    state.counters["longest_run_ms"] = run * 1e3;
    state.counters["ratio_to_ceiling_and_run"] = hold / (ceiling + run);
    state.counters["unbounded_hold_ms"] = unbounded * 1e3;
}
BENCHMARK(BM_EventListHold)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

QString EventListText()
{
    QDomDocument document;
    QDomElement list = document.createElement(QStringLiteral("EventList"));
    document.appendChild(list);
    for (const TKind& kind : Kinds) {
        const TEvents events = MakeEvents(kind, EventCount / 5);
        for (const auto& event : events) {
            event->Description = QStringLiteral("Station ident");
            event->Script = {QStringLiteral("AutomationNext;")};
            list.appendChild(event->SaveToXML(document));
        }
    }
    return document.toString();
}

// Reports the ratio to parsing the same document.
void BM_LoadFromXML(benchmark::State& state)
{
    const QString text = EventListText();
    const double parse = SecondsPerRun(
        [&] {
            QDomDocument document;
            document.setContent(text);
            benchmark::DoNotOptimize(document);
        },
        5);
    QDomDocument document;
    document.setContent(text);
    TEventList list(QtTimerFactory(), Clock);
    const double load = MeanSecondsPerIteration(state, [&] { list.LoadFromXML(document.documentElement()); });
    state.counters["events"] = list.Count();
    state.counters["ratio_to_parse"] = load / parse;
}
BENCHMARK(BM_LoadFromXML)->Unit(benchmark::kMillisecond);

}  // namespace

// The list's timer needs an application; no event loop runs, so it never
// fires.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
