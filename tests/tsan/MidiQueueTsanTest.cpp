#include "platform/midi/MidiMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A message that carries its running number, so the consumer can tell a
// lost, repeated or torn message from a refused one.
TMidiShortMessage Numbered(unsigned n)
{
    return {static_cast<std::uint8_t>(0x90 | (n >> 14 & 0x0F)), static_cast<std::uint8_t>(n >> 7 & 0x7F),
            static_cast<std::uint8_t>(n & 0x7F)};
}

unsigned NumberOf(const TMidiShortMessage& m)
{
    return (unsigned(m.Status & 0x0F) << 14) | (unsigned(m.Data1) << 7) | m.Data2;
}

TEST(MidiQueueTsan, ProducerAndConsumerThreadsKeepOrderAndLoseOnlyRefusedMessages)
{
    constexpr unsigned Total = 200000;  // fits the 18 bits a message carries
    TMidiMessageQueue queue;
    std::atomic<bool> done{false};
    std::vector<unsigned> accepted;
    accepted.reserve(Total);

    std::thread producer([&] {
        for (unsigned n = 0; n < Total; ++n)
            if (queue.Push(Numbered(n))) accepted.push_back(n);
        done = true;
    });

    std::vector<unsigned> received;
    received.reserve(Total);
    TMidiShortMessage message;
    while (!done || queue.Count() > 0) {
        if (queue.Pop(message)) received.push_back(NumberOf(message));
        else std::this_thread::yield();
    }
    producer.join();

    EXPECT_EQ(received, accepted);
    EXPECT_LE(queue.Count(), 0u);
}

}  // namespace
