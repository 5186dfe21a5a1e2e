/*
 * Tests TMessageTarget, a QObject that is given a handler and a numeric id. The static Post can be
 * called from any thread with that id, a message number and two pointer-sized parameters. Post
 * only queues the message; it is handed to the handler when the main thread delivers posted
 * events, in the order of posting. Post refuses unknown, zero and stale ids, and ids are never
 * reused. Messages still queued for a destroyed target are dropped. A handler may delete its own
 * target, and Qt events such as deferred delete keep working.
 */
#include "platform/core/MessageTarget.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One delivery as the handler saw it, with the thread it ran on; the defaulted == lets whole
// vectors be compared.
struct TReceived {
    unsigned Message;
    std::intptr_t WParam;
    std::intptr_t LParam;
    QThread* Thread;

    bool operator==(const TReceived&) const = default;
};

// The handler holds the vector by reference, so the vector must outlive the target.
TMessageTarget::Handler Recorder(std::vector<TReceived>& received)
{
    return [&received](unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
        received.push_back({message, wParam, lParam, QThread::currentThread()});
    };
}

void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

QThread* MainThread()
{
    return QCoreApplication::instance()->thread();
}

}  // namespace

TEST(MessageTarget, DeliversInPostOrderWithParameters)
{
    std::vector<TReceived> received;
    TMessageTarget target(Recorder(received));

    std::vector<TReceived> expected;
    for (int i = 0; i < 50; ++i) {
        // Cycles over three message numbers, so a mixed-up order shows as a wrong message as well
        // as wrong parameters.
        const unsigned message = 0x400 + i % 3;
        ASSERT_TRUE(TMessageTarget::Post(target.Id(), message, i, -i));
        expected.push_back({message, i, -i, MainThread()});
    }
    EXPECT_TRUE(received.empty()) << "posting must not deliver at once";

    DeliverPosted();
    EXPECT_EQ(received, expected);
}

TEST(MessageTarget, PostsFromAnotherThreadArriveOnTheMainThreadInOrder)
{
    std::vector<TReceived> received;
    TMessageTarget target(Recorder(received));
    constexpr int count = 5000;

    std::thread poster([id = target.Id()] {
        // The lParam has bits above 32, so it fails the comparison if it is cut down to 32 bits on
        // the way.
        for (int i = 0; i < count; ++i) TMessageTarget::Post(id, 7, i, std::intptr_t{1} << 40);
    });
    // Joining first means all 5000 messages are queued before one is delivered.
    poster.join();
    DeliverPosted();

    ASSERT_EQ(received.size(), std::size_t{count});
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(received[i], (TReceived{7, i, std::intptr_t{1} << 40, MainThread()})) << "message " << i;
    }
}

TEST(MessageTarget, DestroyingWhileAnotherThreadPostsIsSafe)
{
    for (int round = 0; round < 300; ++round) {
        bool destroyed = false;
        int deliveredAfterDestruction = 0;
        int delivered = 0;
        auto target = std::make_unique<TMessageTarget>([&](unsigned, std::intptr_t, std::intptr_t) {
            ++delivered;
            if (destroyed) ++deliveredAfterDestruction;
        });
        const TMessageTargetId id = target->Id();

        std::atomic<int> posted{0};
        // Posts until Post refuses the id, which happens only once the target is destroyed, so
        // this thread ends after the reset below.
        std::thread poster([id, &posted] {
            while (TMessageTarget::Post(id, 1, 2, 3)) posted.fetch_add(1);
        });
        while (posted.load() == 0) std::this_thread::yield();
        // Vary how much is delivered before the target goes away.
        for (int i = 0; i < round % 4; ++i) DeliverPosted();

        target.reset();
        // Set after the reset, so any handler call from the delivery that follows counts as a
        // delivery to a destroyed target.
        destroyed = true;
        DeliverPosted();
        poster.join();

        EXPECT_EQ(deliveredAfterDestruction, 0) << "round " << round;
        EXPECT_LE(delivered, posted.load()) << "round " << round;
        EXPECT_FALSE(TMessageTarget::Post(id, 1)) << "round " << round;
        // Stops at the first failing round so the log does not repeat it up to 300 times.
        if (HasFailure()) break;
    }
}

TEST(MessageTarget, HandlerMayDestroyItsOwnTarget)
{
    // The log is shared with the handler, so the handler still writes to it
    // after the target (and the handler it holds) is gone.
    auto log = std::make_shared<std::vector<unsigned>>();
    TMessageTarget* target = nullptr;
    target = new TMessageTarget([&target, log](unsigned message, std::intptr_t, std::intptr_t) {
        log->push_back(message);
        if (message == 2) {
            // Deletes the target from inside its own handler; messages 3 and 4 are still queued
            // and must never be handed to a handler.
            delete target;
            target = nullptr;
            log->push_back(100 + message);
        }
    });
    const TMessageTargetId id = target->Id();
    for (unsigned message = 1; message <= 4; ++message) ASSERT_TRUE(TMessageTarget::Post(id, message));

    DeliverPosted();

    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(*log, (std::vector<unsigned>{1, 2, 102}));
    EXPECT_FALSE(TMessageTarget::Post(id, 5));
}

TEST(MessageTarget, UnknownAndStaleIdsAreRefused)
{
    // Id 0 is never given out, so the stale id below can start from it.
    EXPECT_FALSE(TMessageTarget::Post(0, 1));

    std::vector<TReceived> received;
    TMessageTargetId staleId = 0;
    {
        TMessageTarget gone(Recorder(received));
        staleId = gone.Id();
        // This message is still queued when the target goes away, and the delivery below must drop
        // it.
        ASSERT_TRUE(TMessageTarget::Post(staleId, 1));
    }
    TMessageTarget current(Recorder(received));

    EXPECT_NE(current.Id(), staleId) << "ids must never be reused";
    EXPECT_FALSE(TMessageTarget::Post(staleId, 2));
    // An id that has not been handed out yet is refused as well.
    EXPECT_FALSE(TMessageTarget::Post(current.Id() + 1, 3));
    DeliverPosted();
    EXPECT_TRUE(received.empty()) << "a destroyed target's queued message must be dropped";
}

TEST(MessageTarget, OtherEventsKeepTheirQtMeaning)
{
    std::vector<TReceived> received;
    // Made with new because deleteLater frees it.
    auto* target = new TMessageTarget(Recorder(received));
    const TMessageTargetId id = target->Id();
    bool destroyed = false;
    QObject::connect(target, &QObject::destroyed, [&] { destroyed = true; });

    target->deleteLater();
    // Delivers only the deferred-delete event for this target; it must destroy the target without
    // reaching the message handler.
    QCoreApplication::sendPostedEvents(target, QEvent::DeferredDelete);

    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(TMessageTarget::Post(id, 1));
}
