/*
 * Builds the action vocabulary as one flat list of names and makes the combo boxes that show it.
 * BuildActionNames walks fixed operation tables in a set order: the players of each playlist, all
 * players, automation for each playlist, PFL, then the cartwall commands and the carts when the
 * cartwall is enabled. NewActionBox gives each box TListBelowStyle, and ReplaceActionItems refills
 * a box without its signals firing.
 */
#include "app/ActionList.h"

#include <QApplication>
#include <QComboBox>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>

#include <algorithm>

namespace {

// Each player gets all ten of these, for example "PLAYER 2-3 PFL ON".
const char* const PlayerOperations[] = {
    "START", "PAUSE", "STOP", "START/PAUSE", "PAUSE/STOP", "START/PAUSE/STOP", "START/STOP", "PFL ON", "PFL OFF",
    "PFL ON/OFF",
};

const char* const AutomationOperations[] = {"ON", "OFF", "ON/OFF", "PLAY", "NEXT", "STOP"};

// In the order of the cue-position kinds.
const char* const PflCueKinds[] = {"CUE", "RAMP", "OUTRO", "FADEOUT", "CUEOUT"};
// Each cue kind is paired with each operation, giving 25 names such as "PFL CUE PLUS".
const char* const PflCueOperations[] = {"PLUS", "MINUS", "SET", "TEST", "DELETE"};

const char* const CartwallCommands[] = {
    "CARTWALL NEXT SET", "CARTWALL PREVIOUS SET", "CARTWALL CLEAR ALL", "CARTWALL SHOW", "CARTWALL HIDE",
    "CARTWALL SHOW/HIDE", "CARTWALL STOP ALL",
};
const char* const CartOperations[] = {"START", "STOP", "START/STOP", "CLEAR"};

QString Number(int value)
{
    return QString::number(value);
}

// The application's style, but that a combo box opens its list below itself
// with the row limit: styles that open it over the current entry ignore the
// limit and fill the screen with a vocabulary of a thousand names. A style
// sheet could say the same, but a widget with one no longer follows its
// window's font.
class TListBelowStyle : public QProxyStyle {
public:
    // The proxy wraps a fresh instance of the application's style, found by its name, and
    // QProxyStyle owns that base style.
    explicit TListBelowStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        // Parented to the box, so the style is deleted along with it.
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // A value of 0 makes the list open below the box, where the row limit holds.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QStringList BuildActionNames(const TActionListInputs& inputs)
{
    QStringList names;
    // Playlists and players are numbered from 1 in the names, while PlayerCounts is indexed from
    // 0.
    const int playlistCount = static_cast<int>(inputs.PlayerCounts.size());

    // With PlayerCounts {4, 4, 4, 4} this gives 4 × 4 × 10 = 160 player names.
    for (int p = 1; p <= playlistCount; ++p)
        for (int k = 1; k <= inputs.PlayerCounts[static_cast<size_t>(p - 1)]; ++k)
            for (const char* operation : PlayerOperations)
                names << QStringLiteral("PLAYER ") + Number(p) + u'-' + Number(k) + u' ' + QLatin1String(operation);

    names << QStringLiteral("ALL PLAYERS START") << QStringLiteral("ALL PLAYERS STOP");

    for (int p = 1; p <= playlistCount; ++p)
        for (const char* operation : AutomationOperations)
            names << QStringLiteral("AUTOMATION ") + Number(p) + u' ' + QLatin1String(operation);

    names << QStringLiteral("PFL PLAY") << QStringLiteral("PFL PAUSE") << QStringLiteral("PFL END MON");
    for (const char* kind : PflCueKinds)
        for (const char* operation : PflCueOperations)
            names << QStringLiteral("PFL ") + QLatin1String(kind) + u' ' + QLatin1String(operation);

    if (inputs.CartwallEnabled) {
        for (const char* command : CartwallCommands) names << QLatin1String(command);
        // Each count is clamped to 1..MaxCartwallCount: 5 × 8 gives 40 carts and 160 cart names,
        // while a count of 0 is taken as 1 and 250 as 100.
        const int carts = std::clamp(inputs.CartwallCountX, 1, MaxCartwallCount)
                        * std::clamp(inputs.CartwallCountY, 1, MaxCartwallCount);
        for (int c = 1; c <= carts; ++c)
            for (const char* operation : CartOperations)
                names << QStringLiteral("CARTWALL ") + Number(c) + u' ' + QLatin1String(operation);
    }
    return names;
}

QComboBox* NewActionBox(const char* objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setMaxVisibleItems(ActionBoxRows);
    box->setStyle(new TListBelowStyle(box));
    return box;
}

void ReplaceActionItems(QComboBox& box, const QStringList& names, const QString& noneItem)
{
    // The blocker silences every signal of the box, including index changes, during the clear and
    // refill.
    const QSignalBlocker blocker(box);
    box.clear();
    if (!noneItem.isEmpty()) box.addItem(noneItem);
    box.addItems(names);
    // Index -1 leaves nothing selected, so the caller has to select the entry it wants.
    box.setCurrentIndex(-1);
}
