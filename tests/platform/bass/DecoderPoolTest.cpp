#include "platform/bass/DecoderPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Long enough for any machine, and never reached when the pool works.
constexpr std::chrono::seconds Patience{10};

// A step that blocks until the test lets it go, as a read from a hung share.
struct TBlockingStep {
    std::promise<void> Entered;
    std::promise<void> Release;
    std::shared_future<void> Released{Release.get_future().share()};
    std::atomic<int> Steps{0};

    bool operator()()
    {
        if (Steps++ == 0) {
            Entered.set_value();
            Released.wait();
        }
        return false;
    }
};

// Jobs of a number of steps each, every step doing work of its own first;
// Done() turns ready once the last step of the last job has run.
struct TStepBatch {
    TStepBatch(int jobs, int stepsEach, std::function<void()> work = {}) : Left(std::size_t(jobs))
    {
        for (int i = 0; i < jobs; ++i) {
            Left[std::size_t(i)] = stepsEach;
            Jobs.push_back(std::make_unique<TDecoderPool::TJob>([this, i, jobs, work] {
                if (work) work();
                if (--Left[std::size_t(i)] > 0) return true;
                if (++Count == jobs) AllDone.set_value();
                return false;
            }));
        }
    }
    void ScheduleOn(TDecoderPool& pool)
    {
        for (auto& job : Jobs) pool.Schedule(*job);
    }
    void RemoveFrom(TDecoderPool& pool)
    {
        for (auto& job : Jobs) pool.Remove(*job);
    }
    bool Done() { return Finished.wait_for(Patience) == std::future_status::ready; }

    std::vector<std::atomic<int>> Left;
    std::vector<std::unique_ptr<TDecoderPool::TJob>> Jobs;
    std::atomic<int> Count{0};
    std::promise<void> AllDone;
    std::future<void> Finished{AllDone.get_future()};
};

}  // namespace

TEST(DecoderPool, RunsEveryJobToTheEndOnNoMoreWorkersThanItHas)
{
    TDecoderPool pool(2);
    TStepBatch batch(50, 20);
    batch.ScheduleOn(pool);
    ASSERT_TRUE(batch.Done());
    EXPECT_LE(pool.Workers(), 2);
    batch.RemoveFrom(pool);
    for (std::size_t i = 0; i < batch.Left.size(); ++i) EXPECT_EQ(batch.Left[i].load(), 0) << i;
}

// Work that keeps every worker busy (many streams starting at once) gets
// more workers, up to the busy count, and they go once it is done.
TEST(DecoderPool, WorkThatWaitsGetsMoreWorkersWhoGoOnceItIsDone)
{
    TDecoderPool pool(1, 3);
    std::atomic<int> most{0};
    TStepBatch batch(20, 10, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int workers = pool.Workers();
        for (int seen = most.load(); workers > seen && !most.compare_exchange_weak(seen, workers);) {}
    });
    batch.ScheduleOn(pool);
    ASSERT_TRUE(batch.Done());
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 3);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (pool.Workers() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.Workers(), 1);
    batch.RemoveFrom(pool);
}

// Jobs queued one after another while every worker is busy, as refills come
// in while playing, wait out the stall time before a worker is taken on.
TEST(DecoderPool, JobsQueuedMeanwhileDoNotCutTheStallTimeShort)
{
    TDecoderPool pool(1, 3, Patience);
    TBlockingStep blocked;
    TDecoderPool::TJob stalled([&] { return blocked(); });
    pool.Schedule(stalled);
    blocked.Entered.get_future().wait();
    std::atomic<int> most{0};
    TStepBatch batch(50, 1, [&] {
        const int workers = pool.Workers();
        for (int seen = most.load(); workers > seen && !most.compare_exchange_weak(seen, workers);) {}
    });
    for (auto& job : batch.Jobs) {
        pool.Schedule(*job);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    blocked.Release.set_value();
    ASSERT_TRUE(batch.Done());
    EXPECT_EQ(most.load(), 1);
    batch.RemoveFrom(pool);
    pool.Remove(stalled);
}

TEST(DecoderPool, NeverRunsTwoStepsOfOneJobAtOnce)
{
    TDecoderPool pool(4);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> steps{0};
    std::promise<void> stepped;
    TDecoderPool::TJob job([&] {
        if (++inside > 1) ++overlaps;
        std::this_thread::yield();
        --inside;
        if (steps++ == 0) stepped.set_value();
        return false;
    });
    std::vector<std::thread> schedulers;
    for (int i = 0; i < 4; ++i)
        schedulers.emplace_back([&] {
            for (int n = 0; n < 2000; ++n) pool.Schedule(job);
        });
    for (std::thread& scheduler : schedulers) scheduler.join();
    ASSERT_EQ(stepped.get_future().wait_for(Patience), std::future_status::ready);
    pool.Remove(job);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(DecoderPool, AStepBlockedInItsReadDoesNotHoldUpTheOthers)
{
    TDecoderPool pool(1);
    TBlockingStep blocked;
    TDecoderPool::TJob stalled([&] { return blocked(); });
    pool.Schedule(stalled);
    blocked.Entered.get_future().wait();

    std::promise<int> ran;
    TDecoderPool::TJob healthy([&] {
        ran.set_value(pool.Workers());
        return false;
    });
    pool.Schedule(healthy);
    std::future<int> workers = ran.get_future();
    ASSERT_EQ(workers.wait_for(Patience), std::future_status::ready);
    // One more worker for the stalled step, not one for each stream.
    EXPECT_EQ(workers.get(), 2);

    blocked.Release.set_value();
    pool.Remove(healthy);
    pool.Remove(stalled);
}

TEST(DecoderPool, ABatchWhoseFirstStepBlocksRunsOnOnTheOtherWorker)
{
    TDecoderPool pool(2);
    TStepBatch warmUp(1, 1);
    warmUp.ScheduleOn(pool);
    ASSERT_TRUE(warmUp.Done());

    TBlockingStep blocked;
    TDecoderPool::TJob stalled([&] { return blocked(); });
    TStepBatch batch(3, 2);
    std::vector<TDecoderPool::TJob*> jobs = {&stalled};
    for (auto& job : batch.Jobs) jobs.push_back(job.get());
    pool.Schedule(jobs);
    EXPECT_TRUE(batch.Done());
    EXPECT_EQ(pool.Workers(), 2);

    blocked.Release.set_value();
    batch.RemoveFrom(pool);
    pool.Remove(stalled);
    warmUp.RemoveFrom(pool);
}

// A thread that would wait for a job's steps runs them itself: a step
// running on a worker ends first, none runs on a worker while the job is
// claimed, and a job scheduled meanwhile goes back to the workers.
TEST(DecoderPool, AClaimedJobRunsOnTheCallerAloneAndGoesBackWhenScheduledMeanwhile)
{
    TDecoderPool pool(2);
    TBlockingStep blocked;
    std::atomic<bool> claimed{false};
    std::atomic<int> stepsWhileClaimed{0};
    std::promise<void> ranAgain;
    TDecoderPool::TJob job([&] {
        if (claimed) ++stepsWhileClaimed;
        if (blocked.Steps.load() == 1) ranAgain.set_value();
        return blocked();
    });
    pool.Schedule(job);
    blocked.Entered.get_future().wait();

    std::future<bool> claim = std::async(std::launch::async, [&] { return pool.Claim(job); });
    EXPECT_EQ(claim.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    blocked.Release.set_value();
    ASSERT_TRUE(claim.get());
    claimed = true;
    pool.Schedule(job);
    EXPECT_EQ(blocked.Steps.load(), 1);
    claimed = false;
    pool.Release(job, false);
    EXPECT_EQ(ranAgain.get_future().wait_for(Patience), std::future_status::ready);
    pool.Remove(job);
    EXPECT_EQ(stepsWhileClaimed.load(), 0);
    EXPECT_FALSE(pool.Claim(job));
}

TEST(DecoderPool, RemoveWaitsForTheRunningStepAndNoStepFollows)
{
    TDecoderPool pool(2);
    TBlockingStep blocked;
    TDecoderPool::TJob job([&] { return blocked(); });
    pool.Schedule(job);
    blocked.Entered.get_future().wait();

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        pool.Remove(job);
        removed = true;
    });
    EXPECT_FALSE(removed.load());
    blocked.Release.set_value();
    remover.join();
    EXPECT_TRUE(removed.load());
    // Scheduled once removed: no step follows.
    pool.Schedule(job);
    EXPECT_EQ(blocked.Steps.load(), 1);
}
