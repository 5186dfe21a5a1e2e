/*
 * Checks that TMidiEventDecoder turns ALSA sequencer events into raw MIDI bytes. Each case names
 * its events and the byte stream they must give. One decoder takes the events in order, and the
 * bytes of every Decode call are joined and compared with that stream. Events with no MIDI form
 * must give no bytes and make Decode return false, and split SysEx chunks must come out joined in
 * order.
 */
#include "platform/midi/MidiEventDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Name also becomes the gtest name of the case, so it has to be a unique identifier.
struct TDecoderCase {
    std::string Name;
    std::vector<snd_seq_event_t> Events;
    TBytes Bytes;
};

// Keeps the test names readable.
void PrintTo(const TDecoderCase& c, std::ostream* out)
{
    *out << c.Name;
}


// snd_seq_ev_clear zeroes the event, so fields a helper does not set start at zero and no leftover
// stack bytes reach the decoder.
snd_seq_event_t Event(snd_seq_event_type_t type)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = type;
    return event;
}

snd_seq_event_t NoteOn(int channel, int key, int velocity)
{
    snd_seq_event_t event = Event(SND_SEQ_EVENT_NOTEON);
    snd_seq_ev_set_noteon(&event, channel, key, velocity);
    return event;
}

snd_seq_event_t NoteOff(int channel, int key, int velocity)
{
    snd_seq_event_t event = Event(SND_SEQ_EVENT_NOTEOFF);
    snd_seq_ev_set_noteoff(&event, channel, key, velocity);
    return event;
}

snd_seq_event_t KeyPressure(int channel, int key, int pressure)
{
    snd_seq_event_t event = Event(SND_SEQ_EVENT_KEYPRESS);
    snd_seq_ev_set_keypress(&event, channel, key, pressure);
    return event;
}

// Fills the control fields directly so that one helper serves controllers, program change, channel
// pressure, pitch bend, song position and quarter frame; callers pass 0 where a message has no
// parameter.
snd_seq_event_t Control(snd_seq_event_type_t type, int channel, unsigned param, int value)
{
    snd_seq_event_t event = Event(type);
    event.data.control.channel = static_cast<unsigned char>(channel);
    event.data.control.param = param;
    event.data.control.value = value;
    return event;
}

// The event keeps a pointer into bytes, which must outlive it.
snd_seq_event_t SysEx(const TBytes& bytes)
{
    snd_seq_event_t event = Event(SND_SEQ_EVENT_SYSEX);
    snd_seq_ev_set_sysex(&event, static_cast<unsigned>(bytes.size()), const_cast<std::uint8_t*>(bytes.data()));
    return event;
}

// Gives size bytes that start with 0xF0, end with 0xF7 and hold 0x11 in between, so a whole SysEx
// message fits in one event.
TBytes LongSysEx(std::size_t size)
{
    TBytes bytes(size, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

std::vector<TDecoderCase> Cases()
{
    // Static because the SysEx events built below point into these vectors; as locals they would
    // dangle once Cases returned.
    static const TBytes head{0xF0, 0x43, 0x10};
    static const TBytes middle{0x4C, 0x00};
    static const TBytes tail{0x7E, 0xF7};
    static const TBytes whole = LongSysEx(5000);
    // Expected bytes follow MIDI. The status is the type nibble plus the channel, so NoteOn on
    // channel 15 gives 0x9F. Pitch bend adds 8192 and sends the low seven bits, then the high
    // seven, so 0 gives 0x00 0x40 and 8191 gives 0x7F 0x7F. A 14-bit controller value 0x1234 gives
    // 0x24 on controller 7 and 0x34 on controller 7 + 32 = 0x27. Every message repeats its status.
    return {
        {"NoteOn", {NoteOn(0, 60, 100)}, {0x90, 0x3C, 0x64}},
        {"NoteOnLastChannel", {NoteOn(15, 60, 100)}, {0x9F, 0x3C, 0x64}},
        {"NoteOnVelocityZero", {NoteOn(3, 60, 0)}, {0x93, 0x3C, 0x00}},
        {"NoteOff", {NoteOff(2, 60, 64)}, {0x82, 0x3C, 0x40}},
        {"EveryMessageKeepsItsStatus", {NoteOn(0, 60, 100), NoteOn(0, 62, 90)}, {0x90, 0x3C, 0x64, 0x90, 0x3E, 0x5A}},
        {"KeyPressure", {KeyPressure(1, 60, 32)}, {0xA1, 0x3C, 0x20}},
        {"Controller", {Control(SND_SEQ_EVENT_CONTROLLER, 0, 7, 127)}, {0xB0, 0x07, 0x7F}},
        {"ProgramChange", {Control(SND_SEQ_EVENT_PGMCHANGE, 5, 0, 10)}, {0xC5, 0x0A}},
        {"ChannelPressure", {Control(SND_SEQ_EVENT_CHANPRESS, 0, 0, 64)}, {0xD0, 0x40}},
        {"PitchBendCentre", {Control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0)}, {0xE0, 0x00, 0x40}},
        {"PitchBendLowest", {Control(SND_SEQ_EVENT_PITCHBEND, 4, 0, -8192)}, {0xE4, 0x00, 0x00}},
        {"PitchBendHighest", {Control(SND_SEQ_EVENT_PITCHBEND, 4, 0, 8191)}, {0xE4, 0x7F, 0x7F}},
        {"FourteenBitController", {Control(SND_SEQ_EVENT_CONTROL14, 0, 7, 0x1234)}, {0xB0, 0x07, 0x24, 0xB0, 0x27, 0x34}},
        {"SongPosition", {Control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x1234)}, {0xF2, 0x34, 0x24}},
        {"QuarterFrame", {Control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x10)}, {0xF1, 0x10}},
        {"RealTime",
         {Event(SND_SEQ_EVENT_CLOCK), Event(SND_SEQ_EVENT_START), Event(SND_SEQ_EVENT_CONTINUE),
          Event(SND_SEQ_EVENT_STOP), Event(SND_SEQ_EVENT_SENSING)},
         {0xF8, 0xFA, 0xFB, 0xFC, 0xFE}},
        {"ChunkedSysEx", {SysEx(head), SysEx(middle), SysEx(tail)}, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x7E, 0xF7}},
        {"LongSysExInOneEvent", {SysEx(whole)}, whole},
        {"NonMidiEventsDropped",
         {Event(SND_SEQ_EVENT_NONE), Event(SND_SEQ_EVENT_PORT_SUBSCRIBED), Event(SND_SEQ_EVENT_CLIENT_START),
          Event(SND_SEQ_EVENT_ECHO), Event(SND_SEQ_EVENT_TEMPO), Event(SND_SEQ_EVENT_NOTE)},
         {}},
        {"MidiAmongNonMidi",
         {Event(SND_SEQ_EVENT_PORT_SUBSCRIBED), NoteOn(0, 60, 100), Event(SND_SEQ_EVENT_PORT_UNSUBSCRIBED)},
         {0x90, 0x3C, 0x64}},
    };
}

class MidiEventDecoderTest : public ::testing::TestWithParam<TDecoderCase> {};

TEST_P(MidiEventDecoderTest, GivesTheBytesOfMidiEventsOnly)
{
    TMidiEventDecoder decoder;
    TBytes stream;
    TBytes bytes;
    for (const snd_seq_event_t& event : GetParam().Events) {
        // bytes is reused across events, so the stream matches only if Decode replaces its content
        // rather than appending, and leaves it empty when it returns false.
        const bool decoded = decoder.Decode(event, bytes);
        EXPECT_EQ(decoded, !bytes.empty());
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(stream, GetParam().Bytes);
}

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(MidiSequencerEvents, MidiEventDecoderTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TDecoderCase>& info) { return info.param.Name; });

}  // namespace
