#include "app/PageMidi.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

TPageMidi::TPageMidi(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsMIDI"))
{
    cbMidiAction = new QComboBox(this);
    cbMidiAction->setObjectName(QStringLiteral("cbMidiAction"));

    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(QStringLiteral("Action:"), this), cbMidiAction);
}

// Opens nothing while the program has no MIDI input layer.
void TPageMidi::OpenMidiInputs() {}

void TPageMidi::CloseMidiInputs() {}

bool TPageMidi::MidiInputOpen() const
{
    return false;
}
