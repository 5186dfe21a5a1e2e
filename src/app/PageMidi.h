#pragma once

#include "app/ConfigPage.h"

class QComboBox;

// MIDI messages bound to actions. Every MIDI input of the machine is open
// while the window is.
class TPageMidi : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageMidi(TConfigForm& form);

    // The first step of the window's creation: opens one input per MIDI
    // input device and lists the devices.
    void OpenMidiInputs();
    // When the window closes, by whatever way: closes the inputs.
    void CloseMidiInputs();
    // Whether at least one MIDI input is open, as the save records it.
    bool MidiInputOpen() const;

    // The action vocabulary offered for a new message.
    QComboBox& ActionBox() const { return *cbMidiAction; }

private:
    QComboBox* cbMidiAction;
};
