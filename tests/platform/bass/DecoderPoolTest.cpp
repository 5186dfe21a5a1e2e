#include "platform/bass/DecoderPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace

TEST(DecoderPool, RunsEveryJobToTheEndOnNoMoreWorkersThanItHas)
{
    TDecoderPool pool(2);
    constexpr int Jobs = 50;
    constexpr int StepsEach = 20;
    std::atomic<int> finished{0};
    std::promise<void> allDone;
    std::vector<std::atomic<int>> left(Jobs);
    std::vector<std::unique_ptr<TDecoderPool::TJob>> jobs;
    for (int i = 0; i < Jobs; ++i) {
        left[i] = StepsEach;
        jobs.push_back(std::make_unique<TDecoderPool::TJob>([&, i] {
            if (--left[i] > 0) return true;
            if (++finished == Jobs) allDone.set_value();
            return false;
        }));
    }
    for (auto& job : jobs) pool.Schedule(*job);
    ASSERT_EQ(allDone.get_future().wait_for(Patience), std::future_status::ready);
    EXPECT_LE(pool.Workers(), 2);
    for (auto& job : jobs) pool.Remove(*job);
    for (int i = 0; i < Jobs; ++i) EXPECT_EQ(left[i].load(), 0) << i;
}

// Work that keeps every worker busy (many streams starting at once) gets
// more workers, up to the busy count, and they go once it is done.
TEST(DecoderPool, WorkThatWaitsGetsMoreWorkersWhoGoOnceItIsDone)
{
    TDecoderPool pool(1, 3);
    constexpr int Jobs = 20;
    std::atomic<int> most{0};
    std::atomic<int> finished{0};
    std::promise<void> allDone;
    std::vector<std::atomic<int>> left(Jobs);
    std::vector<std::unique_ptr<TDecoderPool::TJob>> jobs;
    for (int i = 0; i < Jobs; ++i) {
        left[i] = 10;
        jobs.push_back(std::make_unique<TDecoderPool::TJob>([&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int workers = pool.Workers();
            for (int seen = most.load(); workers > seen && !most.compare_exchange_weak(seen, workers);) {}
            if (--left[i] > 0) return true;
            if (++finished == Jobs) allDone.set_value();
            return false;
        }));
    }
    for (auto& job : jobs) pool.Schedule(*job);
    ASSERT_EQ(allDone.get_future().wait_for(Patience), std::future_status::ready);
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 3);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (pool.Workers() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.Workers(), 1);
    for (auto& job : jobs) pool.Remove(*job);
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
