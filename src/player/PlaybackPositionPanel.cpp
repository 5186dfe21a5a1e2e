/*
 * Builds one row widget for a single playback position and keeps the position as the only source
 * of truth: every handler runs inside RunLogged, changes at most the position's value, default
 * flag or list membership, and then fires the matching On* event. The panel never refreshes itself
 * after a change; its owner answers the event and calls UpdateDisplay, which reads the kind,
 * default flag and value back from the position. SET and TEST react on mouse press through
 * eventFilter, while "+", "-", "X" and the radio button react on click.
 */
#include "player/PlaybackPositionPanel.h"

#include "model/BrondaloTools.h"
#include "model/PlaybackPosition.h"
#include "platform/core/Errors.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace {

// The amount "+" and "-" move the value by, in the position's own units.
constexpr std::int64_t Step = 100000;

// Copies base and changes only the size, plus the family when one is given; an empty family keeps
// the base's family.
QFont SizedFont(const QFont& base, int points, const QString& family = QString())
{
    QFont font = base;
    if (!family.isEmpty()) font.setFamily(family);
    font.setPointSize(points);
    return font;
}

// The button is a Qt child of parent, so parent deletes it, and it is placed by absolute geometry.
QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& box, int points)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(box);
    button->setFont(SizedFont(parent->font(), points));
    return button;
}

}  // namespace

TPlaybackPositionPanel::TPlaybackPositionPanel(QWidget* owner, TPlaybackPosition* position, std::int64_t maxValue)
    : QWidget(owner), FPosition(position), FMaxValue(maxValue)
{
    resize(490, 43);
    FRadioButton = new QRadioButton(this);
    FRadioButton->setGeometry(4, 16, 100, FRadioButton->sizeHint().height());
    FRadioButton->setFont(SizedFont(font(), 12));
    // Checked follows the position only: a click asks, UpdateDisplay shows.
    FRadioButton->setAutoExclusive(false);
    connect(FRadioButton, &QRadioButton::clicked, this, [this] {
        FRadioButton->setChecked(FPosition->GetIsDefault());
        RunLogged([this] { RadioClick(); });
    });
    FValueLabel = new QLabel(this);
    FValueLabel->setFont(SizedFont(font(), 24, QStringLiteral("Arial")));
    FValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPlusButton = MakeButton(this, QStringLiteral("+"), {268, 4, 17, 17}, 8);
    FMinusButton = MakeButton(this, QStringLiteral("-"), {268, 20, 17, 17}, 8);
    FSetButton = MakeButton(this, QStringLiteral("SET"), {292, 4, 75, 35}, 14);
    FTestButton = MakeButton(this, QStringLiteral("TEST"), {372, 4, 75, 35}, 14);
    FDeleteButton = MakeButton(this, QStringLiteral("X"), {452, 4, 35, 35}, 14);
    connect(FPlusButton, &QPushButton::clicked, this, [this] { RunLogged([this] { PlusClick(); }); });
    connect(FMinusButton, &QPushButton::clicked, this, [this] { RunLogged([this] { MinusClick(); }); });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { RunLogged([this] { DeleteClick(); }); });
    // SET and TEST get no clicked connection: eventFilter fires them on the press itself. "X" is
    // filtered only so its double clicks can be swallowed.
    FSetButton->installEventFilter(this);
    FTestButton->installEventFilter(this);
    FDeleteButton->installEventFilter(this);
    UpdateDisplay();
}

bool TPlaybackPositionPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a double click on "X" deletes nothing: the first
    // click has deleted this row's position, and the panel that the
    // rebuild has moved into the row since is not what the operator aimed at.
    if (watched == FDeleteButton && event->type() == QEvent::MouseButtonDblClick) return true;
    // Presses on a disabled panel fire nothing.
    if (event->type() == QEvent::MouseButtonPress && isEnabled()) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (watched == FSetButton) RunLogged([this, button] { SetMouseDown(button); });
        if (watched == FTestButton) RunLogged([this, button] { TestMouseDown(button); });
    }
    // The base filter lets the press go on to the button, so it still shows as pressed.
    return QWidget::eventFilter(watched, event);
}

// An event with no handler set is skipped.
void TPlaybackPositionPanel::Fire(const TNotifyEvent& event)
{
    if (event) event(this);
}

void TPlaybackPositionPanel::PlusClick()
{
    // The value is clamped to FMaxValue before OnPlus fires: 950000 with a maximum of 1000000
    // becomes 1000000, not 1050000.
    FPosition->SetValue(std::min(FMaxValue, FPosition->GetValue() + Step));
    Fire(OnPlus);
}

void TPlaybackPositionPanel::MinusClick()
{
    // Clamped at zero: a value of 30000 becomes 0, not -70000.
    FPosition->SetValue(std::max<std::int64_t>(0, FPosition->GetValue() - Step));
    Fire(OnMinus);
}

void TPlaybackPositionPanel::SetMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) Fire(OnSet);
}

void TPlaybackPositionPanel::TestMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) Fire(OnTest);
}

void TPlaybackPositionPanel::DeleteClick()
{
    // OnDelete fires while the position is still in its list, so the handler can still look it up
    // there.
    Fire(OnDelete);
    TPlaybackPositionList& list = FPosition->GetList();
    list.Delete(list.IndexOf(FPosition));
}

void TPlaybackPositionPanel::RadioClick()
{
    // A click can only make the position the default; it never clears the flag.
    if (!FPosition->GetIsDefault()) FPosition->SetIsDefault(true);
}

void TPlaybackPositionPanel::UpdateDisplay()
{
    FRadioButton->setChecked(FPosition->GetIsDefault());
    // The names are indexed directly by kind. The range check keeps out kinds that have no entry,
    // and such a kind keeps the previous caption.
    static const char* const Names[] = {nullptr, "Cue", "Ramp", "Outro", "Fade Out", "Cue Out"};
    const int kind = FPosition->GetPositionType();
    if (kind >= ptCueIn && kind <= ptCueOut) FRadioButton->setText(QString::fromLatin1(Names[kind]));
    FValueLabel->setText(FormatPositionLong(FPosition->GetValue()));
    // Sized to its text with the right edge kept at 261.
    const QSize size = FValueLabel->sizeHint();
    // For a text 100 pixels wide the label starts at 161, so its right edge stays at 261, just
    // left of "+" at 268.
    FValueLabel->setGeometry(261 - size.width(), 4, size.width(), size.height());
}
