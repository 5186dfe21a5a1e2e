/*
 * Cuts a MIDI byte stream into stored messages one byte at a time, as a small state machine.
 * FeedByte passes real-time bytes straight out and counts system-exclusive bytes into buffers
 * while FInSysEx holds. Any other status byte starts a message that is completed by the number of
 * data bytes DataLength asks for. The state persists between Feed calls, so a message may span
 * pieces.
 */
#include "platform/midi/MidiMessageAssembler.h"

#include <utility>

namespace {

constexpr std::uint8_t SysExStart = 0xF0;
constexpr std::uint8_t SysExEnd = 0xF7;
constexpr std::uint8_t TimingClock = 0xF8;
constexpr std::uint8_t ActiveSensing = 0xFE;

bool IsStatus(std::uint8_t byte) { return (byte & 0x80) != 0; }
bool IsRealTime(std::uint8_t byte) { return byte >= TimingClock; }

// The number of data bytes that follow a status byte other than F0, F7 and
// the real-time bytes.
int DataLength(std::uint8_t status)
{
    // Channel messages take their length from the high nibble: C0 and D0 take one data byte, 80 to
    // B0 and E0 take two; among system messages F1 and F3 take one, F2 two and the rest none.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
        }
    default:
        return 2;
    }
}

}  // namespace

TMidiMessageAssembler::TMidiMessageAssembler(TEmit emit) : FEmit(std::move(emit)) {}

void TMidiMessageAssembler::Feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        FeedByte(bytes[i]);
}

void TMidiMessageAssembler::FeedByte(std::uint8_t byte)
{
    // Real-time bytes are tested first, so they can stand inside any message without disturbing
    // it; inside system-exclusive, data bytes and F7 go to the buffer, while any other status ends
    // it.
    if (IsRealTime(byte))
        FeedRealTime(byte);
    else if (FInSysEx && (byte == SysExEnd || !IsStatus(byte)))
        FeedSysEx(byte);
    else if (IsStatus(byte))
        FeedStatus(byte);
    else
        FeedData(byte);
}

void TMidiMessageAssembler::FeedRealTime(std::uint8_t status)
{
    if (status == TimingClock || status == ActiveSensing) return;
    FEmit(TMidiShortMessage{status, 0, 0});
}

void TMidiMessageAssembler::FeedStatus(std::uint8_t status)
{
    if (FInSysEx) {
        // A status byte ends the system-exclusive message early; what it
        // had gathered still counts as a buffer that ended in error.
        if (FSysExFill > 0) EmitSysExBuffer();
        FInSysEx = false;
    }
    // A new status drops any half-gathered message: 90 3C followed by B0 loses the note-on.
    FDataWanted = 0;
    FDataHeld = 0;
    if (status == SysExStart) {
        FInSysEx = true;
        FSysExFill = 0;
        FeedSysEx(status);
        return;
    }
    if (status == SysExEnd) return;  // an end without a start
    FMessage = TMidiShortMessage{status, 0, 0};
    FDataWanted = DataLength(status);
    // A status without data bytes, such as F6, is emitted at once.
    if (FDataWanted == 0) FEmit(FMessage);
}

void TMidiMessageAssembler::FeedData(std::uint8_t data)
{
    // Once a message is complete FDataWanted is 0, so stray data bytes are ignored until the next
    // status.
    if (FDataHeld >= FDataWanted) return;
    if (FDataHeld == 0)
        FMessage.Data1 = data;
    else
        FMessage.Data2 = data;
    if (++FDataHeld == FDataWanted) {
        FEmit(FMessage);
        FDataWanted = 0;
        FDataHeld = 0;
    }
}

void TMidiMessageAssembler::FeedSysEx(std::uint8_t byte)
{
    // F0 and F7 count into the fill too: F0, 4094 data bytes and F7 make 4096 and emit once, at
    // the F7.
    ++FSysExFill;
    if (byte == SysExEnd) {
        EmitSysExBuffer();
        FInSysEx = false;
    } else if (FSysExFill == SysExBufferSize) {
        EmitSysExBuffer();
    }
}

void TMidiMessageAssembler::EmitSysExBuffer()
{
    FSysExFill = 0;
    FEmit(TMidiShortMessage{SysExStart, 0, 0});
}
