#include "platform/midi/MidiEventDecoder.h"

#include <algorithm>
#include <new>

namespace {
// Room for the longest fixed-size event: a parameter number event becomes
// four controller messages of three bytes.
constexpr std::size_t FixedEventRoom = 16;
}

TMidiEventDecoder::TMidiEventDecoder()
{
    // The parser's own buffer serves encoding only, which is never done here.
    if (snd_midi_event_new(0, &FParser) < 0) throw std::bad_alloc();
    snd_midi_event_no_status(FParser, 1);
}

TMidiEventDecoder::~TMidiEventDecoder()
{
    snd_midi_event_free(FParser);
}

bool TMidiEventDecoder::Decode(const snd_seq_event_t& event, std::vector<std::uint8_t>& bytes)
{
    std::size_t room = FixedEventRoom;
    if (snd_seq_ev_is_variable(&event)) room = std::max<std::size_t>(room, event.data.ext.len);
    bytes.resize(room);
    const long length = snd_midi_event_decode(FParser, bytes.data(), static_cast<long>(room), &event);
    if (length <= 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    return true;
}
