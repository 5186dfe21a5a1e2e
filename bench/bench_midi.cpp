// How long a MIDI message takes from the driver's thread to the handler on
// the main thread, under a steady flood of 1,000 messages per second, with
// the bare posting of a notification to the main thread as the baseline.
#include "input/AlsaMidiInterface.h"
#include "platform/core/MessageTarget.h"
#include "platform/midi/MidiDriver.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A round is 1,000 messages sent 1 ms apart, so it lasts about a second; every number up to 999
// also fits the two 7-bit data bytes Deliver splits it into, whose limit is 16,383.
constexpr int MessagesPerRound = 1000;
constexpr auto FloodInterval = std::chrono::milliseconds(1);

// Both threads read the same steady clock, so only differences between two readings carry meaning,
// never the value itself.
std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
}

// When each message of a round left the driver's thread, by number.
class TSendTimes {
public:
    // One atomic slot per message number, sized once and never resized. The flood thread writes a
    // slot while the main thread may be reading others.
    TSendTimes() : FTimes(MessagesPerRound) {}
    // The release store pairs with the acquire load in LatencyOf. TFlood stamps before it
    // delivers, so the handler sees this round's time, not the last round's.
    void Stamp(int number) { FTimes[static_cast<std::size_t>(number)].store(NowNanoseconds(), std::memory_order_release); }
    std::int64_t LatencyOf(int number) const
    {
        // Measured when the handler runs: a stamp of 5,000,000 ns read at 5,040,000 ns gives
        // 40,000 ns.
        return NowNanoseconds() - FTimes[static_cast<std::size_t>(number)].load(std::memory_order_acquire);
    }

private:
    std::vector<std::atomic<std::int64_t>> FTimes;
};

// Sends a round of messages from a thread of its own, one per interval;
// deliver runs on that thread right after the message's time is taken.
class TFlood {
public:
    // The thread starts as soon as the object is built and holds times by reference, so the
    // TSendTimes must outlive the flood.
    TFlood(TSendTimes& times, std::function<void(int number)> deliver)
        : FThread([&times, deliver = std::move(deliver)] {
              const TClock::time_point start = TClock::now();
              for (int number = 0; number < MessagesPerRound; ++number) {
                  // Deadlines count from the round's start, not from the previous send, so one
                  // late wake-up does not push later messages back: message n leaves at about n
                  // ms.
                  std::this_thread::sleep_until(start + number * FloodInterval);
                  times.Stamp(number);
                  deliver(number);
              }
          })
    {
    }
    // Joining keeps the captured references in use only while their owners live; each benchmark
    // waits for all messages before the flood goes out of scope.
    ~TFlood() { FThread.join(); }

private:
    std::thread FThread;
};

// One device whose bytes come from the benchmark's flood thread.
class TFloodDriver final : public IMidiDriver {
public:
    int DeviceCount() override { return 1; }
    std::string DeviceName(int) override { return "Flood"; }
    // The sink is recorded under the mutex. The connection's destructor clears it again, so bytes
    // delivered after closing are dropped.
    std::unique_ptr<IMidiDriverConnection> Open(int, IMidiByteSink& sink) override
    {
        std::lock_guard lock(FMutex);
        FSink = &sink;
        return std::make_unique<TConnection>(*this);
    }

    void Deliver(int number)
    {
        // A note-on status byte, then the number in two 7-bit halves: 300 gives 2 and 44, which
        // the handler rebuilds as 2 << 7 | 44 = 300.
        const std::uint8_t bytes[] = {0x90, static_cast<std::uint8_t>(number >> 7), static_cast<std::uint8_t>(number & 0x7F)};
        std::lock_guard lock(FMutex);
        // The lock is held during the call, so a connection being destroyed cannot clear the sink
        // in the middle of it.
        if (FSink) FSink->ReceiveMidiBytes(bytes, sizeof bytes);
    }

private:
    class TConnection final : public IMidiDriverConnection {
    public:
        explicit TConnection(TFloodDriver& driver) : FDriver(driver) {}
        ~TConnection() override
        {
            std::lock_guard lock(FDriver.FMutex);
            FDriver.FSink = nullptr;
        }

    private:
        TFloodDriver& FDriver;
    };

    std::mutex FMutex;
    IMidiByteSink* FSink = nullptr;
};

// Passed by reference because the handler increments it on this thread from inside processEvents;
// the loop blocks for events until the whole round has arrived.
void RunMainThreadUntil(const int& received)
{
    while (received < MessagesPerRound)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ReportLatencies(benchmark::State& state, std::vector<std::int64_t> latencies)
{
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        // Nearest rank: index ceil(f·n) − 1. For 3,000 latencies the median is element 1,499 and
        // p99 is element 2,969; min keeps the index in range.
        const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(latencies.size()))) - 1;
        return static_cast<double>(latencies[std::min(index, latencies.size() - 1)]) / 1000.0;
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = static_cast<double>(latencies.back()) / 1000.0;
}

void BM_MidiDeliveryLatency(benchmark::State& state)
{
    TFloodDriver driver;
    TAlsaMidiInterfaceDescriptor midiClass(driver);
    std::unique_ptr<TAbstractMidiInterface> input(midiClass.Create(nullptr, 0));
    TSendTimes times;
    std::vector<std::int64_t> latencies;
    int received = 0;
    input->SetOnMessage([&](TAbstractMidiInterface* sender) {
        // One call may find several messages queued; each is drained and counted.
        while (sender->MessageCount() > 0) {
            const MidiEventCode code = sender->GetMessage();
            // Bits 8–14 and 0–6 of the code are the two data bytes Deliver sent, rebuilt into the
            // number.
            const int number = static_cast<int>((code >> 8 & 0x7F) << 7 | (code & 0x7F));
            latencies.push_back(times.LatencyOf(number));
            ++received;
        }
    });
    for (auto _ : state) {
        // Reset per round, while latencies keep accumulating over all rounds and each round
        // overwrites the send times.
        received = 0;
        TFlood flood(times, [&driver](int number) { driver.Deliver(number); });
        RunMainThreadUntil(received);
    }
    ReportLatencies(state, std::move(latencies));
}

void BM_BarePostLatency(benchmark::State& state)
{
    TSendTimes times;
    std::vector<std::int64_t> latencies;
    int received = 0;
    // The message's number arrives as the second argument of Post, with no MIDI parsing in
    // between.
    TMessageTarget target([&](unsigned, std::intptr_t number, std::intptr_t) {
        latencies.push_back(times.LatencyOf(static_cast<int>(number)));
        ++received;
    });
    // Only the id crosses to the flood thread; that thread posts by id and never touches the
    // target itself.
    const TMessageTargetId id = target.Id();
    for (auto _ : state) {
        received = 0;
        TFlood flood(times, [id](int number) { TMessageTarget::Post(id, 1, number); });
        RunMainThreadUntil(received);
    }
    ReportLatencies(state, std::move(latencies));
}

// Three rounds each, so the percentiles come from 3,000 samples.
BENCHMARK(BM_BarePostLatency)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiDeliveryLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
