// Next times of scheduled events per kind of pattern, against one step of
// a plain search (splitting now into its fields and testing the six
// patterns); reading an event list against parsing its document alone; and
// a burst of due events (a clock set forward, a machine resumed) against a
// plain loop that runs each and computes its next time.
#include "events/DayTime.h"
#include "events/EventList.h"

#include <QCoreApplication>
#include <QDate>
#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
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
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
