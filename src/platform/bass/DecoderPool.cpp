#include "platform/bass/DecoderPool.h"

#include "platform/bass/EngineThread.h"

#include <algorithm>
#include <thread>

TDecoderPool& TDecoderPool::Shared()
{
    // Two workers keep up with hundreds of streams playing: that decodes a
    // small part of what a core can. More decoding at once only costs while
    // nothing waits for it: decoders side by side on shared cores and caches
    // take up to 1.6 times the CPU time each (measured with FFmpeg alone on
    // 8 threads against 2). Many streams starting at once get every core.
    // The cores are counted once: glibc reads them from /sys at each call,
    // and every refill asks for the pool.
    static TDecoderPool* const pool = [] {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        return new TDecoderPool(std::min(cores, 2), cores);
    }();
    // Never destroyed: streams may be freed while the process ends.
    return *pool;
}

TDecoderPool::TDecoderPool(int workers, int busyWorkers, std::chrono::milliseconds stallTime)
    : FBaseWorkers(std::max(1, workers)), FBusyWorkers(std::max(FBaseWorkers, busyWorkers)), FStallTime(stallTime)
{
}

TDecoderPool::~TDecoderPool()
{
    std::unique_lock<std::mutex> lock(FLock);
    FStopping = true;
    FWork.notify_all();
    FBacklog.notify_all();
    FDone.wait(lock, [this] { return FWorkers.empty() && !FSupervising; });
}

void TDecoderPool::Schedule(TJob& job)
{
    TJob* const jobs[] = {&job};
    Schedule(jobs);
}

void TDecoderPool::Schedule(std::span<TJob* const> jobs)
{
    const std::lock_guard<std::mutex> lock(FLock);
    bool queued = false;
    for (TJob* job : jobs) queued = Queue(*job) || queued;
    if (queued) WakeForQueued();
}

void TDecoderPool::WakeForQueued()
{
    // All workers start with the first job, which a stream schedules on the
    // thread creating it: a refill the mixer asks for later never starts a
    // thread on the output thread. The workers it starts take the job.
    if (int(FWorkers.size()) < FBaseWorkers) {
        while (int(FWorkers.size()) < FBaseWorkers) StartWorker();
        return;
    }
    if (FIdle > 0)
        FWork.notify_one();
    else if (!FWatching)
        FBacklog.notify_one();
}

bool TDecoderPool::Queue(TJob& job)
{
    if (job.FRemoved || job.FQueued) return false;
    if (job.FRunning) {
        job.FAgain = true;
        return false;
    }
    job.FQueued = true;
    FQueue.push_back(&job);
    return true;
}

bool TDecoderPool::Claim(TJob& job)
{
    std::unique_lock<std::mutex> lock(FLock);
    ++job.FClaimers;
    FDone.wait(lock, [&job] { return job.FRemoved || !job.FRunning; });
    --job.FClaimers;
    if (job.FRemoved) return false;
    if (job.FQueued) {
        FQueue.erase(std::find(FQueue.begin(), FQueue.end(), &job));
        job.FQueued = false;
    }
    job.FRunning = true;
    job.FAgain = false;
    return true;
}

void TDecoderPool::Release(TJob& job, bool more)
{
    const std::lock_guard<std::mutex> lock(FLock);
    job.FRunning = false;
    if (job.FRemoved || job.FClaimers > 0) FDone.notify_all();
    if (job.FRemoved || (!more && !job.FAgain)) return;
    job.FAgain = false;
    if (Queue(job)) WakeForQueued();
}

void TDecoderPool::Remove(TJob& job)
{
    std::unique_lock<std::mutex> lock(FLock);
    job.FRemoved = true;
    if (job.FQueued) {
        FQueue.erase(std::find(FQueue.begin(), FQueue.end(), &job));
        job.FQueued = false;
    }
    FDone.wait(lock, [&job] { return !job.FRunning; });
}

int TDecoderPool::Workers() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return int(FWorkers.size());
}

void TDecoderPool::StartWorker()
{
    TWorker& worker = FWorkers.emplace_back();
    std::thread([this, &worker] {
        SetUpEngineThread("brondalo-decode", false);
        Work(worker);
    }).detach();
    if (FSupervising) return;
    FSupervising = true;
    std::thread([this] {
        SetUpEngineThread("brondalo-decpool", false);
        Supervise();
    }).detach();
}

void TDecoderPool::Work(TWorker& me)
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        while (FQueue.empty() || FStopping) {
            // A worker taken on for a stalled step goes once the work is done.
            if (FStopping || int(FWorkers.size()) > FBaseWorkers) {
                Leave(me);
                return;
            }
            ++FIdle;
            FWork.wait(lock);
            --FIdle;
        }
        TJob& job = *FQueue.front();
        FQueue.pop_front();
        // One worker is woken for a batch of jobs; it wakes another for
        // the rest, so that a step that blocks holds up none of them.
        if (!FQueue.empty() && FIdle > 0) FWork.notify_one();
        job.FQueued = false;
        job.FRunning = true;
        job.FAgain = false;
        me.Busy = true;
        me.Started = TClock::now();
        lock.unlock();
        const bool more = job.FStep();
        lock.lock();
        me.Busy = false;
        job.FRunning = false;
        if (job.FRemoved || job.FClaimers > 0) {
            // Its remover waits, or a thread that takes its steps over.
            FDone.notify_all();
        } else if (more || job.FAgain) {
            // To the back: every stream gets its chunk in turn.
            job.FQueued = true;
            FQueue.push_back(&job);
        }
    }
}

void TDecoderPool::Leave(TWorker& me)
{
    FWorkers.remove_if([&me](const TWorker& worker) { return &worker == &me; });
    FDone.notify_all();
}

bool TDecoderPool::Backlogged() const
{
    return !FQueue.empty() && FIdle == 0;
}

int TDecoderPool::Stalled() const
{
    const TClock::time_point limit = TClock::now() - FStallTime;
    return int(std::count_if(FWorkers.begin(), FWorkers.end(),
                             [limit](const TWorker& worker) { return worker.Busy && worker.Started <= limit; }));
}

void TDecoderPool::Supervise()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FBacklog.wait(lock, [this] { return FStopping || Backlogged(); });
        // Sleeps while nothing waits; looks again a stall time later while
        // jobs do, however many are queued meanwhile: taking on a worker at
        // once would give every short burst of refills a thread of its own,
        // and waking it for each would cost a thread's wake-up a refill.
        const TClock::time_point due = TClock::now() + FStallTime;
        FWatching = true;
        FBacklog.wait_until(lock, due, [this] { return FStopping; });
        FWatching = false;
        if (FStopping) break;
        if (Backlogged() && int(FWorkers.size()) - Stalled() < FBusyWorkers) StartWorker();
    }
    FSupervising = false;
    FDone.notify_all();
}
