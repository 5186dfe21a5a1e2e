#pragma once

#include "platform/midi/MidiDriver.h"

// The MIDI input devices of the ALSA sequencer: every readable and
// subscribable port except our own, the system client's and the kernel's
// "Midi Through" ports, ordered by client and port name (client numbers
// follow card numbers, which may change between boots), at most 256, since
// the device index is one byte of the event code. The list is taken once
// per process. One sequencer client serves every open device with one
// input port each and one reader thread. A machine without a sequencer has
// no devices; alsa-lib's error printing is silenced.
IMidiDriver& AlsaSequencerDriver();
