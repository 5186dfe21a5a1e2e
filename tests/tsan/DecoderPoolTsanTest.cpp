// Jobs scheduled from several threads, some of them in batches, claimed by
// another thread that steps them itself, and removed while the pool's
// workers step them. A job's counter is a plain int: two of its steps at
// once, or a step after its removal, is a race that ThreadSanitizer reports.
#include "platform/bass/DecoderPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <thread>
#include <vector>

TEST(DecoderPoolTsan, JobsScheduledAndRemovedWhileWorkersStepThem)
{
    constexpr int Jobs = 16;
    TDecoderPool pool(3);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> steps(Jobs, 0);
        std::vector<std::unique_ptr<TDecoderPool::TJob>> jobs;
        for (int i = 0; i < Jobs; ++i)
            jobs.push_back(std::make_unique<TDecoderPool::TJob>([&steps, i] { return ++steps[i] % 5 != 0; }));
        std::vector<std::thread> schedulers;
        for (int t = 0; t < 2; ++t)
            schedulers.emplace_back([&pool, &jobs, t] {
                for (int n = 0; n < 400; ++n) pool.Schedule(*jobs[(n * 7 + t) % Jobs]);
            });
        schedulers.emplace_back([&pool, &jobs] {
            for (int n = 0; n < 100; ++n) {
                TDecoderPool::TJob* const batch[] = {jobs[n % Jobs].get(), jobs[(n + 5) % Jobs].get()};
                pool.Schedule(batch);
            }
        });
        schedulers.emplace_back([&pool, &jobs, &steps] {
            for (int n = 0; n < 100; ++n) {
                const int i = (n * 3) % Jobs;
                if (!pool.Claim(*jobs[i])) continue;
                ++steps[i];
                pool.Release(*jobs[i], n % 2 == 0);
            }
        });
        for (auto& job : jobs) pool.Remove(*job);
        for (std::thread& scheduler : schedulers) scheduler.join();
        // Removed, so no step may touch the counters any more.
        for (int i = 0; i < Jobs; ++i) steps[i] = -1;
    }
}
