#pragma once

#include "app/ConfigPage.h"
#include "input/MidiInterface.h"

#include <QPointer>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// MIDI messages bound to actions. Every MIDI input of the machine is open
// while the window is, and whatever arrives fills the capture fields, so the
// operator only touches the controller, picks an action and adds the row.
class TPageMidi : public TConfigPage {
    Q_OBJECT
public:
    // Inputs are listed and created through midiClass.
    TPageMidi(TConfigForm& form, TMidiInterfaceClass midiClass);

    // The first step of the window's creation: opens one input per MIDI
    // input device and lists the devices. A device that fails to open is
    // reported and keeps its place in the device box, so that positions in
    // the box stay device indices.
    void OpenMidiInputs();
    // When the window closes, by whatever way: closes the inputs one by one,
    // naming each in the window's status line.
    void CloseMidiInputs();
    // Whether the machine has MIDI inputs, which the save records as MIDI
    // being enabled.
    bool MidiInputOpen() const;

    // The action vocabulary offered for a new message.
    QComboBox& ActionBox() const { return *cbMidiAction; }

    void LoadControls() override;
    void ShowPage() override;
    void StoreControls() override;

private:
    void CreateControls();

    void MidiMessageReceived(TAbstractMidiInterface* sender);
    void edMidiStatusChange();
    void btnAddMidiEventClick();
    void lvMidiEventsSelectItem();
    void btnDeleteMidiEventClick();

    // The value of a capture field read as hexadecimal, when it is one and
    // lies in 0..maximum; a field holding no number is marked as such.
    std::optional<int> FieldValue(QLineEdit* field, int maximum) const;
    void AddRow(const QString& caption, MidiEventCode code, const QString& action);

    TMidiInterfaceClass FMidiClass;
    // One entry per device, by device index; empty for a device that failed
    // to open. Absent when the machine has no MIDI input device.
    std::optional<std::vector<QPointer<TAbstractMidiInterface>>> FMidiInputs;

    QTreeWidget* lvMidiEvents;
    QComboBox* cbMidiDevice;
    QLineEdit* edMidiStatus;
    QLineEdit* edMidiData1;
    QComboBox* cbMidiData2Modifier;
    QLineEdit* edMidiData2;
    QComboBox* cbMidiAction;
    QPushButton* btnAddMidiEvent;
    QPushButton* btnDeleteMidiEvent;
};
