#pragma once

#include "platform/midi/MidiMessageAssembler.h"

#include <array>
#include <atomic>
#include <cstddef>

// The waiting messages of one input: a first-in-first-out buffer of fixed
// size between exactly one producer thread (the driver's) and one consumer
// thread (the main thread). A full buffer refuses the new message and keeps
// the ones already waiting.
class TMidiMessageQueue {
public:
    static constexpr std::size_t Capacity = 1024;

    // Producer only. False when the buffer is full.
    bool Push(TMidiShortMessage message);
    // Consumer only. False when nothing is waiting.
    bool Pop(TMidiShortMessage& message);
    // Either thread; exact on the consumer's.
    std::size_t Count() const;

private:
    static_assert((Capacity & (Capacity - 1)) == 0, "indices wrap modulo the capacity");

    std::array<TMidiShortMessage, Capacity> FItems{};
    // Both only grow; the slot of an index is index % Capacity.
    std::atomic<std::size_t> FHead{0};  // next to take, written by the consumer
    std::atomic<std::size_t> FTail{0};  // next to fill, written by the producer
};
