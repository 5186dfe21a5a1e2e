#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// What paces the silent device: it reports, from a context of its own, how
// much time has passed. Tests drive a manual clock instead of real time.
class ISilentClock {
public:
    // Receives the 100 ns ticks passed since the previous report; returns
    // whether more reports are wanted. A clock may then rest until Wake,
    // and the time it rested is not reported.
    using TElapsed = std::function<bool(std::int64_t ticks)>;

    virtual ~ISilentClock() = default;

    // Begins reporting to onElapsed; a running clock is stopped first.
    virtual void Start(TElapsed onElapsed) = 0;
    // Ends reporting: no report runs after Stop returns. Not to be called
    // from within a report.
    virtual void Stop() = 0;
    // Reports are wanted again; from any thread.
    virtual void Wake() = 0;
};

// Real time: a thread of its own reports the steady clock's progress once
// an audio period, and sleeps while no reports are wanted.
class TSteadySilentClock final : public ISilentClock {
public:
    TSteadySilentClock() = default;
    ~TSteadySilentClock() override;
    TSteadySilentClock(const TSteadySilentClock&) = delete;
    TSteadySilentClock& operator=(const TSteadySilentClock&) = delete;

    void Start(TElapsed onElapsed) override;
    void Stop() override;
    void Wake() override;

private:
    void Run(TElapsed onElapsed);

    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    bool FWoken = false;
    std::thread FThread;
};
