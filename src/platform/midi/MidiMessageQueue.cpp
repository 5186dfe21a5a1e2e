/*
 * A single-producer single-consumer ring. Push fills the slot at FTail and then publishes it with
 * a release store; Pop reads the slot at FHead after an acquire load of the tail, and frees the
 * slot with a release store of the head.
 */
#include "platform/midi/MidiMessageQueue.h"

bool TMidiMessageQueue::Push(TMidiShortMessage message)
{
    const std::size_t tail = FTail.load(std::memory_order_relaxed);
    const std::size_t head = FHead.load(std::memory_order_acquire);
    // Both indices only grow, so tail minus head is the fill count even after they wrap.
    if (tail - head == Capacity) return false;
    FItems[tail % Capacity] = message;
    FTail.store(tail + 1, std::memory_order_release);
    return true;
}

bool TMidiMessageQueue::Pop(TMidiShortMessage& message)
{
    const std::size_t head = FHead.load(std::memory_order_relaxed);
    const std::size_t tail = FTail.load(std::memory_order_acquire);
    if (head == tail) return false;
    message = FItems[head % Capacity];
    FHead.store(head + 1, std::memory_order_release);
    return true;
}

std::size_t TMidiMessageQueue::Count() const
{
    // The head first: it never passes the tail read after it.
    const std::size_t head = FHead.load(std::memory_order_acquire);
    const std::size_t tail = FTail.load(std::memory_order_acquire);
    return tail - head;
}
