#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// One stored MIDI message: a short message with its data bytes (0 where
// the message has fewer), or a system-exclusive buffer as status F0 with
// both data bytes 0.
struct TMidiShortMessage {
    std::uint8_t Status = 0;
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;

    bool operator==(const TMidiShortMessage&) const = default;
};

// Cuts the byte stream of one device into the messages an input stores.
// System-exclusive data is gathered in buffers of SysExBufferSize bytes:
// each filled buffer and the buffer that holds the end (or that a new
// status byte cuts short) gives one message. Timing clock and active
// sensing are left out, as they would flood the buffer without meaning
// anything to an operator; other real-time bytes are messages of their own
// wherever they stand. Data bytes without a status are left out too: the
// stream carries a status byte with every message.
class TMidiMessageAssembler {
public:
    static constexpr std::size_t SysExBufferSize = 4096;
    using TEmit = std::function<void(TMidiShortMessage)>;

    explicit TMidiMessageAssembler(TEmit emit);

    // Bytes may come in pieces of any size; a message may span pieces.
    void Feed(const std::uint8_t* bytes, std::size_t count);

private:
    void FeedByte(std::uint8_t byte);
    void FeedRealTime(std::uint8_t status);
    void FeedStatus(std::uint8_t status);
    void FeedData(std::uint8_t data);
    void FeedSysEx(std::uint8_t byte);
    void EmitSysExBuffer();

    TEmit FEmit;
    TMidiShortMessage FMessage;
    int FDataWanted = 0;
    int FDataHeld = 0;
    bool FInSysEx = false;
    // Only the fill of the current buffer matters: the bytes themselves
    // never reach the owner of the input.
    std::size_t FSysExFill = 0;
};
