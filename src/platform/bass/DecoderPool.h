#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <span>

// The threads the streams decode on: a fixed few, bounded by the cores,
// however many streams there are. A stream's job is a step function that
// does a little work (a chunk decoded, a seek) and says whether it has more
// right away; a job waiting for room is woken by Schedule. One job's steps
// never run at once, and always after one another in order.
//
// A step that blocks (a stalled network share) must not hold up the
// others: while jobs wait and steps have run for longer than StallTime,
// the pool takes on a worker for each stalled one. Jobs that have waited
// for StallTime with every worker busy get more workers too, up to the
// busy count. Workers beyond the first ones go once there is nothing left
// to do.
class TDecoderPool {
public:
    using TStep = std::function<bool()>;
    static constexpr std::chrono::milliseconds StallTime{20};

    class TJob {
    public:
        explicit TJob(TStep step) : FStep(std::move(step)) {}

    private:
        friend class TDecoderPool;
        TStep FStep;
        bool FQueued = false;
        bool FRunning = false;
        bool FAgain = false;  // scheduled while it ran
        bool FRemoved = false;
        int FClaimers = 0;  // Claims waiting for its step to end
    };

    // The process's pool, which lasts as long as the process.
    static TDecoderPool& Shared();

    // workers start with the first job; up to busyWorkers run while jobs
    // wait, not counting those taken on for stalled steps.
    explicit TDecoderPool(int workers, int busyWorkers = 0, std::chrono::milliseconds stallTime = StallTime);
    // Waits for the workers to go; every job must be removed by then.
    ~TDecoderPool();
    TDecoderPool(const TDecoderPool&) = delete;
    TDecoderPool& operator=(const TDecoderPool&) = delete;

    // Queues the job for a step unless it is queued already; a job running
    // takes another step after this one.
    void Schedule(TJob& job);
    // Queues several jobs at once, as Schedule each, waking one worker for
    // them all rather than one a job: a worker's wake-up costs more than a
    // short step.
    void Schedule(std::span<TJob* const> jobs);
    // Takes the job out of the workers' hands, so that the caller runs its
    // steps itself: a thread that would wait for them anyway spares a
    // worker's wake-up and its own. Waits for a step running elsewhere;
    // false for a job removed.
    bool Claim(TJob& job);
    // Gives a claimed job back, queued again when it has more to do or was
    // scheduled meanwhile.
    void Release(TJob& job, bool more);
    // Takes the job out for good; returns once no step of it runs.
    void Remove(TJob& job);

    // Workers running now, for the benchmarks and tests.
    int Workers() const;

private:
    using TClock = std::chrono::steady_clock;
    struct TWorker {
        bool Busy = false;
        TClock::time_point Started;
    };

    bool Queue(TJob& job);
    void WakeForQueued();
    void StartWorker();
    void Work(TWorker& me);
    void Leave(TWorker& me);
    void Supervise();
    bool Backlogged() const;
    int Stalled() const;

    const int FBaseWorkers;
    const int FBusyWorkers;
    const std::chrono::milliseconds FStallTime;
    mutable std::mutex FLock;
    std::condition_variable FWork;     // a job is queued
    std::condition_variable FDone;     // a step ended, or a thread went
    std::condition_variable FBacklog;  // jobs wait with every worker busy
    std::deque<TJob*> FQueue;
    std::list<TWorker> FWorkers;  // stable addresses: each worker keeps its entry
    int FIdle = 0;
    bool FSupervising = false;
    bool FWatching = false;  // the supervisor waits out a stall time
    bool FStopping = false;
};
