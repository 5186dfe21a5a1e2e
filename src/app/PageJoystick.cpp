#include "app/PageJoystick.h"

#include "app/ActionList.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "app/PageTree.h"
#include "input/JoystickInterface.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/Guid.h"
#include "platform/text/TextUtils.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// A node's number: the device number of a device node, the button number
// of a button node, both from 0.
constexpr int NodeDataRole = Qt::UserRole + 1;
// The state index that marks a button node.
constexpr int ButtonNodeState = 1;

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int data, int stateIndex)
{
    auto* node = parent ? new QTreeWidgetItem(parent, QStringList{text}) : new QTreeWidgetItem(QStringList{text});
    node->setData(0, NodeDataRole, data);
    TPageTree::SetStateIndex(node, stateIndex);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // the texts are read only
    return node;
}

// Shows a stored action: "(none)" for no action, otherwise the entry of that
// text, or no entry when the vocabulary lacks it.
void ShowAction(QComboBox& box, const QString& action)
{
    const QSignalBlocker blocker(box);
    box.setCurrentIndex(action.isEmpty() ? 0 : box.findText(action, Qt::MatchExactly | Qt::MatchCaseSensitive));
    box.setEnabled(true);
}

void ClearAction(QComboBox& box)
{
    const QSignalBlocker blocker(box);
    box.setCurrentIndex(-1);
    box.setEnabled(false);
}

} // namespace

TPageJoystick::TPageJoystick(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet3"))
{
    tvJoysticks = new QTreeWidget(this);
    tvJoysticks->setObjectName(QStringLiteral("tvJoysticks"));
    tvJoysticks->setHeaderHidden(true);
    tvJoysticks->setRootIsDecorated(false);
    tvJoysticks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvJoysticks->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible when the tree loses the focus.
    QPalette treePalette = tvJoysticks->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    tvJoysticks->setPalette(treePalette);

    btnJoystickProperties = new QPushButton(QStringLiteral("Properties"), this);
    btnJoystickProperties->setObjectName(QStringLiteral("btnJoystickProperties"));
    // There is no control panel to open for a joystick here, and a button
    // that does nothing would leave the operator guessing.
    btnJoystickProperties->setEnabled(false);
    btnJoystickProperties->setToolTip(QStringLiteral("This system has no control panel for joysticks."));

    cbButtonDown = NewActionBox("cbButtonDown", this);
    cbButtonUp = NewActionBox("cbButtonUp", this);

    auto* treeRow = NewRow();
    treeRow->addWidget(tvJoysticks, 1);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(btnJoystickProperties);
    buttonColumn->addStretch();
    treeRow->addLayout(buttonColumn);

    auto* actions = new QGridLayout;
    actions->setVerticalSpacing(RowSpacing);
    const struct {
        const char* Label;
        QComboBox* Box;
    } actionRows[] = {{"Action when pressed:", cbButtonDown}, {"Action when released:", cbButtonUp}};
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(QLatin1String(actionRows[row].Label), this);
        label->setBuddy(actionRows[row].Box);
        actions->addWidget(label, row, 0);
        actions->addWidget(actionRows[row].Box, row, 1);
    }
    actions->setColumnStretch(1, 1);

    auto* layout = NewPageLayout(this);
    layout->addLayout(treeRow, 1);
    layout->addLayout(actions);

    connect(tvJoysticks, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { Handle([&] { tvJoysticksChange(current); }); });
    connect(cbButtonDown, &QComboBox::activated, this, [this] { Handle([this] { cbButtonDownChange(); }); });
    connect(cbButtonUp, &QComboBox::activated, this, [this] { Handle([this] { cbButtonUpChange(); }); });
}

TPageJoystick::~TPageJoystick() = default;

// A failure outside the steps of one joystick ends the building; whatever
// was added stays, and the action boxes are emptied in either case.
void TPageJoystick::BuildJoystickTree()
{
    try {
        FJoystickRootNode = AddNode(nullptr, _("Attached devices"), 0, piNone);
        tvJoysticks->addTopLevelItem(FJoystickRootNode);
        const TJoystickInterfaceClass joysticks = Form().JoystickClass();
        const int count = joysticks->GetDeviceCount();
        FJoysticks.resize(static_cast<size_t>(std::max(count, 0)));
        for (int device = 0; device < count; ++device)
            OpenJoystick(device, AddNode(FJoystickRootNode, joysticks->GetDeviceName(device), device, piNone));
        tvJoysticks->expandAll();
    } catch (...) {
        tvJoysticksChange(nullptr);
        throw;
    }
    tvJoysticksChange(nullptr);
}

// The buttons are read in full before any of them is listed: a joystick
// that fails on the way is listed without buttons and counts as not opened,
// so a save keeps its section as it stands instead of writing over the
// assignments that could not be read.
void TPageJoystick::OpenJoystick(int device, QTreeWidgetItem* deviceNode)
{
    const TJoystickInterfaceClass joysticks = Form().JoystickClass();
    TJoystick joystick;
    try {
        const QUuid guid = joysticks->GetDeviceGUID(device);
        joystick.Object.reset(joysticks->Create(nullptr, guid));
        const int buttonCount = joystick.Object->ButtonCount();
        joystick.Assignments = LoadJoystick(Form().Ini(), GUIDToString(guid), buttonCount);
        joystick.Assignments.GUIDText = GUIDToString(joystick.Object->DeviceGUID());
    } catch (...) {
        Form().Dialogs().ShowMessage(window(), Format(_("Error initializing joystick %s."), {deviceNode->text(0)}));
        return;
    }
    for (int button = 0; button < joystick.Assignments.Down.size(); ++button)
        AddNode(deviceNode, QStringLiteral("Button %1").arg(button + 1), button, ButtonNodeState);
    FJoysticks[static_cast<size_t>(device)] = std::move(joystick);
}

std::vector<TConfigJoystick> TPageJoystick::Joysticks() const
{
    std::vector<TConfigJoystick> joysticks;
    for (const TJoystick& joystick : FJoysticks) joysticks.push_back(joystick.Assignments);
    return joysticks;
}

void TPageJoystick::ShowPage()
{
    tvJoysticksChange(tvJoysticks->currentItem());
}

bool TPageJoystick::ButtonOf(const QTreeWidgetItem* node, int& device, int& button) const
{
    if (!node || TPageTree::StateIndex(node) != ButtonNodeState || !node->parent()) return false;
    device = node->parent()->data(0, NodeDataRole).toInt();
    button = node->data(0, NodeDataRole).toInt();
    return device >= 0 && device < static_cast<int>(FJoysticks.size()) && button >= 0
        && button < FJoysticks[static_cast<size_t>(device)].Assignments.Down.size();
}

void TPageJoystick::tvJoysticksChange(QTreeWidgetItem* node)
{
    int device = 0;
    int button = 0;
    if (ButtonOf(node, device, button)) {
        const TConfigJoystick& assignments = FJoysticks[static_cast<size_t>(device)].Assignments;
        ShowAction(*cbButtonUp, assignments.Up.value(button));
        ShowAction(*cbButtonDown, assignments.Down.value(button));
    } else {
        ClearAction(*cbButtonUp);
        ClearAction(*cbButtonDown);
    }
}

void TPageJoystick::cbButtonDownChange()
{
    StoreAction(*cbButtonDown, &TConfigJoystick::Down);
}

void TPageJoystick::cbButtonUpChange()
{
    StoreAction(*cbButtonUp, &TConfigJoystick::Up);
}

void TPageJoystick::StoreAction(QComboBox& box, QStringList TConfigJoystick::*actions)
{
    int device = 0;
    int button = 0;
    if (!ButtonOf(tvJoysticks->currentItem(), device, button)) return;
    QStringList& list = FJoysticks[static_cast<size_t>(device)].Assignments.*actions;
    list[button] = box.currentIndex() == 0 ? QString() : box.currentText();
}
