/*
 * Builds the options page from four blocks stacked in one page layout: display switches with a
 * monitor chooser, the PFL group with its device picker, a grid of two millisecond fields, and the
 * language field. LoadControls copies the configuration into the controls and StoreControls copies
 * them back, so until the save the controls hold the edited values. The extra PFL device is the
 * exception: StoreControls never writes it, and the device button reaches it through a reference
 * into the configuration. The monitor range is only known at load time, from the form's monitor
 * count.
 */
#include "app/PageOptions.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"
#include "app/PageLayout.h"
#include "app/UpDownEdit.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Upper bound of both millisecond fields; with the 100 ms step, fifty presses of an arrow cover
// the whole range.
constexpr int MaxMilliseconds = 5000;
constexpr int MillisecondStep = 100;

// The name becomes the object name, and parent takes ownership, so the box is deleted with it.
QCheckBox* NewCheckBox(const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QLatin1String(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A field for 0..MaxMilliseconds moving by MillisecondStep, so one arrow press from 300 gives 400.
TUpDownEdit* NewMilliseconds(const char* name, QWidget* parent)
{
    auto* edit = new TUpDownEdit(QLatin1String(name), 0, MaxMilliseconds, parent);
    edit->setSingleStep(MillisecondStep);
    return edit;
}

} // namespace

TPageOptions::TPageOptions(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsOptions"))
{
    auto* display = new QGroupBox(QStringLiteral("Display options"), this);
    cbAutoLayout = NewCheckBox("cbAutoLayout", "Automatic window layout", display);
    cbOldBrowserStyle = NewCheckBox("cbOldBrowserStyle", "old-style browsers", display);
    auto* monitorLabel = new QLabel(QStringLiteral("Multiple monitors: Run Brondalo on display:"), display);
    // The range 1..1 only holds until LoadControls widens it to the form's monitor count.
    udMonitor = new TUpDownEdit(QStringLiteral("udMonitor"), 1, 1, display);
    // Read only for typing; the arrows still choose the display.
    udMonitor->findChild<QLineEdit*>()->setReadOnly(true);
    monitorLabel->setBuddy(udMonitor);
    auto* monitorRow = NewRow();
    monitorRow->addWidget(monitorLabel);
    monitorRow->addWidget(udMonitor);
    monitorRow->addStretch();
    auto* displayLayout = NewGroupLayout(display);
    displayLayout->addWidget(cbAutoLayout);
    displayLayout->addWidget(cbOldBrowserStyle);
    displayLayout->addLayout(monitorRow);

    auto* pfl = new QGroupBox(QStringLiteral("PFL"), this);
    cbAutoPFLOff = NewCheckBox("cbAutoPFLOff", "PFL OFF on START", pfl);
    auto* deviceLabel = new QLabel(QStringLiteral("Extra PFL device:"), pfl);
    lblExtraPFLDevice = new TElidedLabel(QStringLiteral("lblExtraPFLDevice"), pfl);
    btnExtraPFLDevice = new QPushButton(QStringLiteral("Select"), pfl);
    btnExtraPFLDevice->setObjectName(QStringLiteral("btnExtraPFLDevice"));
    // The device is reached through a lambda returning a reference into the configuration, not
    // through StoreControls, which leaves it alone.
    ConnectDeviceButton(btnExtraPFLDevice, lblExtraPFLDevice, [this]() -> TConfigDevice& { return Config().FExtraPFLDevice; });
    auto* deviceRow = NewRow();
    deviceRow->addWidget(deviceLabel);
    // Stretch 1 gives the elided label the free width between the caption and the button.
    deviceRow->addWidget(lblExtraPFLDevice, 1);
    deviceRow->addWidget(btnExtraPFLDevice);
    auto* pflLayout = NewGroupLayout(pfl);
    pflLayout->addWidget(cbAutoPFLOff);
    pflLayout->addLayout(deviceRow);

    auto* times = new QGridLayout;
    times->setContentsMargins(GroupMargin, 0, 0, 0);
    times->setVerticalSpacing(RowSpacing);
    udPlaybackBuffer = NewMilliseconds("udPlaybackBuffer", this);
    udFadeOutDuration = NewMilliseconds("udFadeOutDuration", this);
    // The two time rows, each built by the loop into a caption, a field and a unit label on its
    // own grid row.
    const struct {
        const char* Label;
        TUpDownEdit* Edit;
    } timeRows[] = {{"Buffer size (BASS.DLL):", udPlaybackBuffer}, {"Fade time (Automation):", udFadeOutDuration}};
    // The bound 2 is the length of timeRows; a new row needs both changed.
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(QLatin1String(timeRows[row].Label), this);
        label->setBuddy(timeRows[row].Edit);
        times->addWidget(label, row, 0);
        times->addWidget(timeRows[row].Edit, row, 1);
        times->addWidget(new QLabel(QStringLiteral("ms"), this), row, 2);
    }
    // The empty column 3 takes the slack, so columns 0 to 2 keep their natural widths.
    times->setColumnStretch(3, 1);

    auto* localization = new QGroupBox(QStringLiteral("Localization"), this);
    auto* localeLabel = new QLabel(QStringLiteral("Show GUI in language:"), localization);
    edLocale = NewValueEdit(QStringLiteral("edLocale"), localization);
    localeLabel->setBuddy(edLocale);
    auto* localeNote = new QLabel(QStringLiteral("An appropriate .mo file must be located in the folder "
                                                 "locale\\<language code>\\LC_MESSAGES. Default language is English."),
                                  localization);
    localeNote->setWordWrap(true);
    auto* localeRow = NewRow();
    localeRow->addWidget(localeLabel);
    localeRow->addWidget(edLocale);
    localeRow->addStretch();
    auto* localizationLayout = NewGroupLayout(localization);
    localizationLayout->addLayout(localeRow);
    localizationLayout->addWidget(localeNote);

    auto* layout = NewPageLayout(this);
    layout->addWidget(display);
    layout->addWidget(pfl);
    layout->addLayout(times);
    layout->addWidget(localization);
    layout->addStretch();
}

void TPageOptions::LoadControls()
{
    const TConfigData& config = Config();
    cbAutoLayout->setChecked(config.AutoLayout);
    cbOldBrowserStyle->setChecked(config.OldBrowserStyle);
    // Range before value: with the range still at 1..1, a stored 2 would be bounded to 1. With two
    // monitors the range becomes 1..2, and a stored 3 shows as 2.
    udMonitor->setRange(1, Form().MonitorCount());
    udMonitor->setValue(config.Options.Monitor);
    cbAutoPFLOff->setChecked(config.Options.AutoPFLOff);
    ShowDevice(lblExtraPFLDevice, config.FExtraPFLDevice);
    udPlaybackBuffer->setValue(config.Options.PlaybackBuffer);
    udFadeOutDuration->setValue(config.Options.FadeOutDuration);
    edLocale->setText(config.Locale);
}

// Reads back every field LoadControls filled except the extra PFL device; the monitor stored lies
// within 1..monitor count, since udMonitor's range bounds it.
void TPageOptions::StoreControls()
{
    TConfigData& config = Config();
    config.AutoLayout = cbAutoLayout->isChecked();
    config.OldBrowserStyle = cbOldBrowserStyle->isChecked();
    config.Options.Monitor = udMonitor->value();
    config.Options.AutoPFLOff = cbAutoPFLOff->isChecked();
    config.Options.PlaybackBuffer = udPlaybackBuffer->value();
    config.Options.FadeOutDuration = udFadeOutDuration->value();
    config.Locale = edLocale->text();
}
