#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

// Turns sequencer events back into the MIDI bytes they stand for, each
// message with its own status byte (no running status), so that the bytes
// of one event never depend on the event before. System-exclusive events
// give their piece of the message as it stands; the pieces of one message
// follow each other. Events that carry no MIDI message give nothing.
class TMidiEventDecoder {
public:
    TMidiEventDecoder();
    ~TMidiEventDecoder();

    TMidiEventDecoder(const TMidiEventDecoder&) = delete;
    TMidiEventDecoder& operator=(const TMidiEventDecoder&) = delete;

    // Replaces the content of bytes with the event's bytes; false, with
    // bytes empty, for an event without MIDI bytes.
    bool Decode(const snd_seq_event_t& event, std::vector<std::uint8_t>& bytes);

private:
    snd_midi_event_t* FParser = nullptr;
};
