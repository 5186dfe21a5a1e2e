/*
 * Keeps a list of MIDI message rows with their actions, plus fields to capture or type a message,
 * choose an action, and add or remove rows. Each row carries a caption, an action text and a
 * packed code under CodeRole. LoadControls and StoreControls move these rows between
 * Config().MidiEvents and the list, kept in caption order. OpenMidiInputs opens each device of the
 * MIDI class and routes its messages into the fields. Every edit of a field, or choice in a box,
 * runs edMidiStatusChange, which decides whether Add is enabled. Selecting a row decodes its code
 * back into the fields.
 */
#include "app/PageMidi.h"

#include "app/ActionList.h"
#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/EmptyListFocus.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

constexpr int MessageColumn = 0;
constexpr int ActionColumn = 1;
// The packed MidiEventCode of a row sits in the message column under this role; the caption is
// only its text.
constexpr int CodeRole = Qt::UserRole;

// In characters: the device and action boxes size themselves from this length instead of from
// their longest entry.
constexpr int MinimumNameLength = 12;

// Upper bounds for FieldValue: a status byte may be 00 to FF, a data byte 00 to 7F.
constexpr int MaxStatus = 0xFF;
constexpr int MaxData = 0x7F;

// The modifier items in their order, and the bits they stand for.
enum TData2Modifier : int { dmEqual = 0, dmAbove = 1, dmBelow = 2 };
// Each flag is the top bit of a data byte as lvMidiEventsSelectItem reads the code (bit 7 of data
// 2, bit 15 of data 1). A data value of at most 0x7F never sets it.
constexpr MidiEventCode AboveBit = 0x00000080;
constexpr MidiEventCode BelowBit = 0x00008000;

QString TwoHexDigits(unsigned value)
{
    // Upper-case hex padded to two digits: 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString CodeText(MidiEventCode code)
{
    // Eight upper-case hex digits padded with zeros; this is the caption of a row made by Add.
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
}

QLineEdit* NewHexField(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    // Fixed to the width of four W characters in the field's font.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")));
    return field;
}

QLabel* NewBuddyLabel(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setBuddy(buddy);
    return label;
}

// A field that holds text which is no value it may take shows it in red;
// an empty palette gives the field back the window's colours.
void MarkField(QLineEdit* field, bool invalid)
{
    QPalette palette;
    if (invalid) palette.setColor(QPalette::Text, Qt::red);
    field->setPalette(palette);
}

} // namespace

TPageMidi::TPageMidi(TConfigForm& form, TMidiInterfaceClass midiClass)
    : TConfigPage(form, QStringLiteral("tsMIDI")), FMidiClass(midiClass)
{
    CreateControls();
}

void TPageMidi::CreateControls()
{
    lvMidiEvents = new QTreeWidget(this);
    lvMidiEvents->setObjectName(QStringLiteral("lvMidiEvents"));
    lvMidiEvents->setHeaderLabels({QStringLiteral("Message"), QStringLiteral("Action")});
    lvMidiEvents->header()->resizeSection(MessageColumn, 100);
    lvMidiEvents->header()->resizeSection(ActionColumn, 300);
    lvMidiEvents->header()->setSectionsMovable(false);
    lvMidiEvents->setRootIsDecorated(false);
    lvMidiEvents->setItemsExpandable(false);
    lvMidiEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected: Remove deletes them all, while the fields show only the first.
    lvMidiEvents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMidiEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShowFocusWhenEmpty(*lvMidiEvents);

    cbMidiDevice = new QComboBox(this);
    cbMidiDevice->setObjectName(QStringLiteral("cbMidiDevice"));
    edMidiStatus = NewHexField("edMidiStatus", this);
    edMidiData1 = NewHexField("edMidiData1", this);
    cbMidiData2Modifier = new QComboBox(this);
    cbMidiData2Modifier->setObjectName(QStringLiteral("cbMidiData2Modifier"));
    cbMidiData2Modifier->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")});
    cbMidiData2Modifier->setCurrentIndex(dmEqual);
    edMidiData2 = NewHexField("edMidiData2", this);
    cbMidiAction = NewActionBox("cbMidiAction", this);
    btnAddMidiEvent = new QPushButton(QStringLiteral("Add"), this);
    btnAddMidiEvent->setObjectName(QStringLiteral("btnAddMidiEvent"));
    // Both buttons start disabled; edMidiStatusChange enables Add and lvMidiEventsSelectItem
    // enables Remove.
    btnAddMidiEvent->setEnabled(false);
    btnDeleteMidiEvent = new QPushButton(QStringLiteral("Remove"), this);
    btnDeleteMidiEvent->setObjectName(QStringLiteral("btnDeleteMidiEvent"));
    btnDeleteMidiEvent->setEnabled(false);

    // Long device and action names must not widen the page beyond its frame.
    for (QComboBox* box : {cbMidiDevice, cbMidiAction}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(MinimumNameLength);
    }

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(PageSpacing + RowSpacing);
    fields->setVerticalSpacing(PageSpacing);
    fields->addWidget(NewBuddyLabel("Device:", cbMidiDevice, this), 0, 0);
    fields->addWidget(cbMidiDevice, 0, 1, 1, 6);

    auto* message = NewRow();
    message->addWidget(edMidiStatus);
    message->addSpacing(GroupMargin);
    message->addWidget(NewBuddyLabel("Data 1:", edMidiData1, this));
    message->addWidget(edMidiData1);
    message->addSpacing(GroupMargin);
    message->addWidget(NewBuddyLabel("Data 2:", cbMidiData2Modifier, this));
    message->addWidget(cbMidiData2Modifier);
    message->addWidget(edMidiData2);
    message->addStretch();
    fields->addWidget(NewBuddyLabel("Status:", edMidiStatus, this), 1, 0);
    fields->addLayout(message, 1, 1, 1, 6);

    auto* action = NewRow();
    action->addWidget(cbMidiAction, 1);
    action->addWidget(btnAddMidiEvent);
    action->addWidget(btnDeleteMidiEvent);
    fields->addWidget(NewBuddyLabel("Action:", cbMidiAction, this), 2, 0);
    fields->addLayout(action, 2, 1, 1, 6);
    fields->setColumnStretch(1, 1);

    auto* layout = NewPageLayout(this);
    layout->addWidget(lvMidiEvents, 1);
    layout->addLayout(fields);

    // The edits react to the program's writes as well, since a capture
    // writes into them; the boxes only to the operator's choice, and the
    // program's own selections validate where they are made.
    const auto validate = [this] { Handle([this] { edMidiStatusChange(); }); };
    for (QLineEdit* field : {edMidiStatus, edMidiData1, edMidiData2})
        connect(field, &QLineEdit::textChanged, this, validate);
    for (QComboBox* box : {cbMidiDevice, cbMidiAction}) connect(box, &QComboBox::activated, this, validate);
    connect(btnAddMidiEvent, &QPushButton::clicked, this, [this] { Handle([this] { btnAddMidiEventClick(); }); });
    connect(btnDeleteMidiEvent, &QPushButton::clicked, this,
            [this] { Handle([this] { btnDeleteMidiEventClick(); }); });
    connect(lvMidiEvents, &QTreeWidget::itemSelectionChanged, this,
            [this] { Handle([this] { lvMidiEventsSelectItem(); }); });
}

void TPageMidi::OpenMidiInputs()
{
    const int count = FMidiClass->GetDeviceCount();
    // Without devices the box shows only a notice and every control is disabled. FMidiInputs stays
    // empty, which MidiInputOpen reports and which keeps Add disabled.
    if (count <= 0) {
        cbMidiDevice->addItem(_("No MIDI interfaces found."));
        cbMidiDevice->setCurrentIndex(0);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 cbMidiDevice, lvMidiEvents, edMidiStatus, edMidiData1, edMidiData2, cbMidiData2Modifier,
                 cbMidiAction, btnAddMidiEvent, btnDeleteMidiEvent})
            control->setEnabled(false);
        return;
    }
    // FMidiInputs gets a value as soon as devices exist, even if every Create then fails.
    FMidiInputs.emplace();
    for (int i = 0; i < count; ++i) {
        // Each device on its own: one that cannot be opened is named once,
        // and the others still capture.
        TAbstractMidiInterface* input = nullptr;
        // When Create fails inside Handle, the assignment never happens and input stays null.
        Handle([&] { input = FMidiClass->Create(&Form(), i); });
        if (input)
            input->SetOnMessage(
                [this](TAbstractMidiInterface* sender) { Handle([this, sender] { MidiMessageReceived(sender); }); });
        // A null entry is stored too, so entry i, box item i and device i stay aligned for
        // MidiMessageReceived and CloseMidiInputs.
        FMidiInputs->emplace_back(input);
        cbMidiDevice->addItem(FMidiClass->GetDeviceName(i));
    }
    cbMidiDevice->setCurrentIndex(0);
}

void TPageMidi::CloseMidiInputs()
{
    if (!FMidiInputs) return;
    for (std::size_t i = 0; i < FMidiInputs->size(); ++i) {
        QPointer<TAbstractMidiInterface>& input = (*FMidiInputs)[i];
        // Entries that never opened are null, and a QPointer turns null once its object is
        // destroyed, so a second call deletes nothing again.
        if (!input) continue;
        Form().ShowStatus(_("Closing MIDI devices ... ") + cbMidiDevice->itemText(static_cast<int>(i)));
        delete input.data();
    }
}

bool TPageMidi::MidiInputOpen() const
{
    return FMidiInputs.has_value();
}

void TPageMidi::LoadControls()
{
    // Blocking the list's signals keeps the clear and the refill from running
    // lvMidiEventsSelectItem on each change. It runs once at the end; with nothing selected, it
    // disables Remove.
    const QSignalBlocker blocker(lvMidiEvents);
    lvMidiEvents->clear();
    // AddRow sorts each row into place, so the list ends in caption order.
    for (const TMidiRow& row : Config().MidiEvents) AddRow(row.Caption, row.Code, row.Action);
    lvMidiEventsSelectItem();
}

// The vocabulary may have been rebuilt on another page, leaving no action
// chosen.
void TPageMidi::ShowPage()
{
    edMidiStatusChange();
}

void TPageMidi::StoreControls()
{
    std::vector<TMidiRow> rows;
    // The list order is caption order, so the rows are stored sorted.
    for (int i = 0; i < lvMidiEvents->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvMidiEvents->topLevelItem(i);
        rows.push_back({item->text(MessageColumn), item->text(ActionColumn),
                        item->data(MessageColumn, CodeRole).value<MidiEventCode>()});
    }
    Config().MidiEvents = std::move(rows);
}

// Only the last of the waiting messages stays in the fields.
void TPageMidi::MidiMessageReceived(TAbstractMidiInterface* sender)
{
    // The device index is used as the box index, which OpenMidiInputs keeps aligned.
    // setCurrentIndex sends no activated signal, so edMidiStatusChange runs explicitly after the
    // loop.
    cbMidiDevice->setCurrentIndex(sender->DeviceIndex());
    while (sender->MessageCount() > 0) {
        const MidiEventCode code = sender->GetMessage();
        // Status is taken from bits 16-23, data 1 from bits 8-15 and data 2 from bits 0-7, each
        // masked with 0xFF. A data byte above 7F is therefore shown, and then marked red.
        edMidiStatus->setText(TwoHexDigits(code >> 16 & 0xFF));
        edMidiData1->setText(TwoHexDigits(code >> 8 & 0xFF));
        edMidiData2->setText(TwoHexDigits(code & 0xFF));
    }
    edMidiStatusChange();
}

std::optional<int> TPageMidi::FieldValue(QLineEdit* field, int maximum) const
{
    const QString text = field->text();
    std::int32_t value = -1;
    // The text goes to TryStrToInt behind a '$'. Empty text gives no value but is not coloured, so
    // a field left blank is never shown red.
    const bool read = !text.isEmpty() && TryStrToInt(QLatin1Char('$') + text, value);
    // A value beyond maximum, such as 0x80 in a data field, is refused: the field turns red and
    // the result is empty.
    const bool valid = read && value >= 0 && value <= maximum;
    MarkField(field, !text.isEmpty() && !valid);
    if (!valid) return std::nullopt;
    return value;
}

// Every field is marked on its own; "Add" needs all of them.
void TPageMidi::edMidiStatusChange()
{
    const bool status = FieldValue(edMidiStatus, MaxStatus).has_value();
    const bool data1 = FieldValue(edMidiData1, MaxData).has_value();
    const bool data2 = FieldValue(edMidiData2, MaxData).has_value();
    // Add also needs open inputs, a chosen device and a chosen action; a box with no selection has
    // index -1.
    btnAddMidiEvent->setEnabled(FMidiInputs && cbMidiDevice->currentIndex() >= 0 && status && data1
                                && data2 && cbMidiAction->currentIndex() >= 0);
}

void TPageMidi::btnAddMidiEventClick()
{
    // The check runs again before reading, because the boxes can change without an activated
    // signal. The dereferences below depend on the button being enabled after it.
    edMidiStatusChange();
    if (!btnAddMidiEvent->isEnabled()) return;
    MidiEventCode code = PackMidiEventCode(cbMidiDevice->currentIndex(),
                                           static_cast<std::uint8_t>(*FieldValue(edMidiStatus, MaxStatus)),
                                           static_cast<std::uint8_t>(*FieldValue(edMidiData1, MaxData)),
                                           static_cast<std::uint8_t>(*FieldValue(edMidiData2, MaxData)));
    // With "=" no bit is added. With ">" the code gets 0x80, which lvMidiEventsSelectItem later
    // shows as ">" again.
    if (cbMidiData2Modifier->currentIndex() == dmAbove) code |= AboveBit;
    else if (cbMidiData2Modifier->currentIndex() == dmBelow) code |= BelowBit;
    // Nothing checks for an equal row, so adding the same message twice gives two rows.
    AddRow(CodeText(code), code, cbMidiAction->currentText());
}

// Rows stay in caption order, as the file keeps them; a row goes after the
// rows of an equal caption.
void TPageMidi::AddRow(const QString& caption, MidiEventCode code, const QString& action)
{
    // Scans back from the end. Example: with rows "A" and "C", a new "B" starts at 2, steps to 1
    // because it sorts before "C", and stops there because it does not sort before "A".
    int at = lvMidiEvents->topLevelItemCount();
    while (at > 0 && CaptionBefore(caption, lvMidiEvents->topLevelItem(at - 1)->text(MessageColumn))) --at;
    auto* item = new QTreeWidgetItem(QStringList{caption, action});
    item->setData(MessageColumn, CodeRole, QVariant::fromValue(code));
    // Selectable but not editable; rows change only through Add and Remove.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    lvMidiEvents->insertTopLevelItem(at, item);
}

void TPageMidi::lvMidiEventsSelectItem()
{
    const QTreeWidgetItem* selected = nullptr;
    // The first selected row in list order fills the fields, not the current item.
    for (int i = 0; i < lvMidiEvents->topLevelItemCount() && !selected; ++i)
        if (lvMidiEvents->topLevelItem(i)->isSelected()) selected = lvMidiEvents->topLevelItem(i);
    if (!selected) {
        // With no selection, the fields keep their text.
        btnDeleteMidiEvent->setEnabled(false);
        return;
    }
    const auto code = selected->data(MessageColumn, CodeRole).value<MidiEventCode>();
    const int device = static_cast<int>(code >> 24);
    // A device number beyond the current devices leaves no device chosen, which keeps Add
    // disabled.
    cbMidiDevice->setCurrentIndex(device < cbMidiDevice->count() ? device : -1);
    edMidiStatus->setText(TwoHexDigits(code >> 16 & 0xFF));
    // The data bytes are masked with 0x7F, so the modifier bits do not show in the fields; they
    // pick the modifier item instead.
    edMidiData1->setText(TwoHexDigits(code >> 8 & 0x7F));
    edMidiData2->setText(TwoHexDigits(code & 0x7F));
    cbMidiData2Modifier->setCurrentIndex((code & AboveBit) ? dmAbove : (code & BelowBit) ? dmBelow : dmEqual);
    // An action missing from the vocabulary gives -1, meaning no action is chosen.
    cbMidiAction->setCurrentIndex(cbMidiAction->findText(selected->text(ActionColumn), Qt::MatchExactly));
    btnDeleteMidiEvent->setEnabled(true);
    // The setText calls have already validated through textChanged, but the box changes send no
    // activated signal, so the check runs once more.
    edMidiStatusChange();
}

void TPageMidi::btnDeleteMidiEventClick()
{
    {
        // Blocking signals keeps the selection handler from running between deletes. It runs once
        // afterwards, finds nothing selected, and disables Remove.
        const QSignalBlocker blocker(lvMidiEvents);
        qDeleteAll(lvMidiEvents->selectedItems());
    }
    lvMidiEventsSelectItem();
}
