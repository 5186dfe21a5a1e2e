/*
 * Tests the process-wide error sink. An exception thrown from a posted-message handler or a Qt
 * timer callback is passed to the sink as text, and dispatching goes on to the next event.
 * LogError with no sink installed writes to stderr. Nested TErrorLogScope objects keep the newest
 * live one in charge, whatever order they are destroyed in.
 */
#include "platform/core/Errors.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/Timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Collects what reaches the error sink while it lives, and puts the sink
// it replaced back.
class TSinkCapture {
public:
    // SetErrorLog returns the sink it replaces; the capture keeps that sink and puts it back when
    // destroyed, so one test's capture does not last into the next.
    TSinkCapture()
        : FPrevious(SetErrorLog([this](const QString& message) { Messages.append(message); }))
    {
    }
    ~TSinkCapture() { SetErrorLog(std::move(FPrevious)); }

    QStringList Messages;

private:
    TErrorLog FPrevious;
};

// A dispatcher and a way to run one event through it: the handler throws
// on its first call only, and the second event must still arrive.
struct TDispatcherCase {
    const char* Name;
    std::function<void(const std::function<void()>& handler, int events)> Run;
};

void RunMessages(const std::function<void()>& handler, int events)
{
    TMessageTarget target([&](unsigned, std::intptr_t, std::intptr_t) { handler(); });
    for (int i = 0; i < events; ++i) TMessageTarget::Post(target.Id(), 1024);
    // Delivers the queued messages on this thread before returning, so each handler has run by
    // then.
    QCoreApplication::sendPostedEvents();
}

void RunQtTimer(const std::function<void()>& handler, int events)
{
    const auto timer = CreateQtTimer();
    QEventLoop loop;
    int fired = 0;
    timer->SetOnTimer([&] {
        // The count and the quit come before the handler runs, so a handler that throws still
        // counts toward ending the loop.
        if (++fired == events) loop.quit();
        handler();
    });
    // Ends the loop after ten seconds if the timer never reaches the wanted number of firings.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    timer->SetInterval(1);
    timer->SetEnabled(true);
    loop.exec();
}

}  // namespace

TEST(ErrorSink, WhatAHandlerRaisesReachesTheSinkAndDispatchingGoesOn)
{
    const TDispatcherCase cases[] = {{"posted message", &RunMessages}, {"timer", &RunQtTimer}};
    for (const TDispatcherCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSinkCapture sink;
        int calls = 0;
        c.Run(
            [&] {
                // The first call throws EBrondalo, the second a std::runtime_error and the third
                // returns normally; all three calls must happen, and both messages must reach the
                // sink in that order.
                if (++calls == 1) throw EBrondalo(QStringLiteral("Handler failed"));
                if (calls == 2) throw std::runtime_error("plain failure");
            },
            3);
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(sink.Messages, QStringList({"Handler failed", "plain failure"}));
    }
}

TEST(ErrorSink, WithoutASinkOfItsOwnTheMessageGoesToStderr)
{
    testing::internal::CaptureStderr();
    LogError(QStringLiteral("Nobody listens"));
    const std::string written = testing::internal::GetCapturedStderr();
    // Only the message, after a space and ending in a newline, is checked; whatever comes before
    // it is not.
    EXPECT_NE(written.find(" Nobody listens\n"), std::string::npos) << written;
}

TEST(ErrorSink, ScopesEndingInAnyOrderLeaveTheNewestAliveInCharge)
{
    QStringList first, second;
    auto older = std::make_unique<TErrorLogScope>([&first](const QString& message) { first << message; });
    auto newer = std::make_unique<TErrorLogScope>([&second](const QString& message) { second << message; });
    LogError(QStringLiteral("to the newer"));
    // The older scope ends first, yet messages must keep going to the newer one.
    older.reset();  // as a window replaced by the next one is freed after it
    LogError(QStringLiteral("still the newer"));
    newer.reset();
    testing::internal::CaptureStderr();
    LogError(QStringLiteral("to nobody's scope"));
    // Read only to keep the stderr output out of the test log.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, (QStringList{"to the newer", "still the newer"}));
}
