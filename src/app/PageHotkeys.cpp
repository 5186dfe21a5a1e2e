/*
 * Builds the hotkey page: a two-column list of key and action, a key capture field, an action box,
 * and buttons to add or remove assignments. The list shows the configuration's readable hotkey
 * rows first, in caption order, followed by the unread entries, and every edit changes the
 * configuration and then redraws the whole list through ShowRows. Deletion maps list rows back to
 * the two configuration lists by position, so it relies on that order.
 */
#include "app/PageHotkeys.h"

#include "app/ActionList.h"
#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/HotkeyEdit.h"
#include "app/PageLayout.h"
#include "platform/i18n/Gettext.h"
#include "platform/keyboard/ShortCuts.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/EmptyListFocus.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Initial column widths in pixels; the user may still resize the columns.
constexpr int KeyColumnWidth = 100;
constexpr int ActionColumnWidth = 300;

} // namespace

TPageHotkeys::TPageHotkeys(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsHotkeys"))
{
    lvHotkeys = new QTreeWidget(this);
    lvHotkeys->setObjectName(QStringLiteral("lvHotkeys"));
    lvHotkeys->setColumnCount(2);
    lvHotkeys->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Action")});
    lvHotkeys->setColumnWidth(0, KeyColumnWidth);
    lvHotkeys->setColumnWidth(1, ActionColumnWidth);
    lvHotkeys->header()->setSectionsMovable(false);
    lvHotkeys->setRootIsDecorated(false);
    lvHotkeys->setUniformRowHeights(true);
    lvHotkeys->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvHotkeys->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows cannot be edited in place; assignments change only through the fields below.
    lvHotkeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShowFocusWhenEmpty(*lvHotkeys);

    hkHotkey = new THotkeyEdit(this);
    hkHotkey->setObjectName(QStringLiteral("hkHotkey"));
    auto* keyLabel = new QLabel(QStringLiteral("Key:"), this);
    keyLabel->setBuddy(hkHotkey);
    cbHotkeyAction = NewActionBox("cbHotkeyAction", this);
    cbHotkeyAction->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A minimum content length of 1 keeps long action names from widening the page.
    cbHotkeyAction->setMinimumContentsLength(1);
    auto* actionLabel = new QLabel(QStringLiteral("Action:"), this);
    actionLabel->setBuddy(cbHotkeyAction);
    btnAddHotKey = new QPushButton(QStringLiteral("Add"), this);
    btnAddHotKey->setObjectName(QStringLiteral("btnAddHotKey"));
    btnDeleteHotkey = new QPushButton(QStringLiteral("Remove"), this);
    btnDeleteHotkey->setObjectName(QStringLiteral("btnDeleteHotkey"));

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(PageSpacing + RowSpacing);
    fields->setVerticalSpacing(RowSpacing);
    fields->addWidget(keyLabel, 0, 0);
    fields->addWidget(hkHotkey, 0, 1);
    fields->addWidget(btnAddHotKey, 0, 2);
    fields->addWidget(actionLabel, 1, 0);
    fields->addWidget(cbHotkeyAction, 1, 1);
    fields->addWidget(btnDeleteHotkey, 1, 2);
    fields->setColumnStretch(1, 1);

    auto* layout = NewPageLayout(this);
    layout->addWidget(lvHotkeys, 1);
    layout->addLayout(fields);

    connect(btnAddHotKey, &QPushButton::clicked, this, [this] { Handle([this] { btnAddHotKeyClick(); }); });
    connect(btnDeleteHotkey, &QPushButton::clicked, this, [this] { Handle([this] { btnDeleteHotkeyClick(); }); });
}

void TPageHotkeys::LoadControls()
{
    ShowRows();
}

// The list shows the configuration's rows in their order, which is the
// caption order, and after them, greyed, the entries whose code could not
// be read, with the code as it stands: they are saved, so they are shown.
void TPageHotkeys::ShowRows()
{
    lvHotkeys->clear();
    QList<QTreeWidgetItem*> items;
    for (const THotkeyRow& row : Config().Hotkeys) items << new QTreeWidgetItem(QStringList{row.Caption, row.Action});
    // The grey comes from the palette's disabled text colour, so it follows the current style.
    const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
    for (const TUnreadListEntry& entry : Config().UnreadHotkeys) {
        auto* item = new QTreeWidgetItem(QStringList{entry.KeyText, entry.Action});
        const QString tip = Format(_("The key code %s could not be read. It is saved as it stands."), {entry.KeyText});
        for (int column = 0; column < 2; ++column) {
            item->setForeground(column, grey);
            item->setToolTip(column, tip);
        }
        items << item;
    }
    lvHotkeys->addTopLevelItems(items);
}

void TPageHotkeys::btnAddHotKeyClick()
{
    const int shortcut = hkHotkey->ShortCut();
    // A shortcut of 0 means no key has been captured yet.
    if (shortcut == 0) {
        Form().Dialogs().ShowMessage(window(), _("Select a key first."));
        return;
    }
    const QString keyText = ShortCutToText(shortcut);
    // The stored code is the decimal text of the captured shortcut.
    const QString codeText = QString::number(shortcut);

    // The stored code text is compared as text: "016500" from the file is
    // another key than 16500 captured here.
    std::vector<THotkeyRow>& rows = Config().Hotkeys;
    const auto same = std::find_if(rows.begin(), rows.end(), [&](const THotkeyRow& row) { return row.CodeText == codeText; });
    if (same != rows.end()) {
        const QString question =
            Format(_("The key %s is already assigned to %s. Replace assignment?"), {keyText, same->Action});
        if (!Form().Dialogs().Confirm(window(), question)) return;
        // Declining keeps the old assignment and adds nothing; accepting removes the old row
        // before the new one is inserted.
        rows.erase(same);
    }

    const int actionIndex = cbHotkeyAction->currentIndex();
    // With no action selected, the index is -1 and the action is stored empty.
    THotkeyRow row{keyText, actionIndex >= 0 ? cbHotkeyAction->itemText(actionIndex) : QString(), codeText};
    // upper_bound keeps the rows in caption order, and a row whose caption equals an existing one
    // is placed after it.
    const auto position = std::upper_bound(rows.begin(), rows.end(), row, [](const THotkeyRow& a, const THotkeyRow& b) {
        return CaptionBefore(a.Caption, b.Caption);
    });
    rows.insert(position, std::move(row));
    ShowRows();
}

void TPageHotkeys::btnDeleteHotkeyClick()
{
    std::vector<THotkeyRow>& rows = Config().Hotkeys;
    std::vector<TUnreadListEntry>& unread = Config().UnreadHotkeys;
    const auto rowCount = static_cast<int>(rows.size());
    for (int i = lvHotkeys->topLevelItemCount() - 1; i >= 0; --i) {
        if (!lvHotkeys->topLevelItem(i)->isSelected()) continue;
        // The first rowCount list rows belong to Hotkeys and the rest to UnreadHotkeys. Example:
        // with three rows and two unread entries, list row 4 is unread entry 1. Going from the end
        // down keeps the earlier indices valid after each erase.
        if (i < rowCount)
            rows.erase(rows.begin() + i);
        else
            unread.erase(unread.begin() + (i - rowCount));
    }
    ShowRows();
}
