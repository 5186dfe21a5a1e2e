/*
 * Builds a fixed-size, always-on-top tool window that drives a TBrondaloSource for one playlist
 * item. A 100 ms timer refreshes the elapsed and remaining labels and the seek bar; buttons play,
 * pause, play the end, or add a playback position at the current place. Each of the item's
 * positions gets a TPlaybackPositionPanel, sorted by type and value. The form is a client of the
 * item: a change to its position list disables the panels and posts WM_REBUILD_PANELS, which
 * rebuilds them later. Wheel events on the form and its children move the value of the panel last
 * used.
 */
#include "player/AdvancedPFL.h"

#include "audio/Dialogs.h"
#include "model/BrondaloTools.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageTarget.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/WindowPlacement.h"
#include "player/PlaybackPositionPanel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Source ticks per seek bar unit: the bar shows position / SeekStep, and bar value v seeks to v *
// SeekStep.
constexpr std::int64_t SeekStep = 10000000;
// How far before the end END MON starts playing.
constexpr std::int64_t EndMonitorSpan = 100000000;
// How far one wheel event moves the selected position.
constexpr std::int64_t WheelStep = 100000;
constexpr int ClientWidth = 513;
constexpr int ClientHeight = 407;
constexpr int TopHeight = 89;
constexpr int BottomHeight = 47;
// The states a window of fixed size and without border icons never takes.
constexpr Qt::WindowStates RefusedStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Copies the base font, swaps the family only when one is given, and sets the size in pixels.
QFont SizedFont(const QFont& base, int pixels, const QString& family = QString())
{
    QFont font = base;
    if (!family.isEmpty()) font.setFamily(family);
    font.setPixelSize(pixels);
    return font;
}

template <typename T>
T* Named(QWidget* parent, const char* name, const QRect& box)
{
    // The parent takes ownership; the geometry is in pixels of the fixed-size form.
    T* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(box);
    return control;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int pixels)
{
    QPushButton* button = Named<QPushButton>(parent, name, {x, y, 75, 35});
    button->setText(caption);
    button->setFont(SizedFont(parent->font(), pixels));
    return button;
}

QLabel* TimeLabel(QWidget* parent, const char* name, int x)
{
    QLabel* label = Named<QLabel>(parent, name, {x, 8, 135, 36});
    label->setFont(SizedFont(parent->font(), 32, QStringLiteral("Arial")));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setText(QStringLiteral("0:00:00:0"));
    return label;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x)
{
    // Up to the time display beside it.
    QLabel* label = Named<QLabel>(parent, name, {x, 20, 98, 20});
    label->setFont(SizedFont(parent->font(), 16));
    label->setText(text);
    return label;
}

// Mouse presses with the left button only, so neither the keyboard nor
// another button adds a position.
class TPressFilter : public QObject {
public:
    TPressFilter(QObject* parent, std::function<void(Qt::MouseButton)> pressed)
        : QObject(parent), FPressed(std::move(pressed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reacts on the press, not the release, and passes on any button; NewPosition drops all
        // but the left one. The event still reaches the button.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QWidget*>(watched)->isEnabled())
            FPressed(static_cast<QMouseEvent*>(event)->button());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(Qt::MouseButton)> FPressed;
};

}  // namespace

// Registers with the item before anything else, so position changes reach ItemChanged; the seek
// bar's range comes from the length at this moment, truncated to whole SeekSteps.
TAdvancedPFLForm::TAdvancedPFLForm(QWidget* owner, TBrondaloSource* source, std::shared_ptr<IPlaylistItem> item,
                                   const TTimerFactory& timers, IDialogs& dialogs)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FSource(source), FItem(std::move(item)), FDialogs(dialogs), FDisplayTimer(timers())
{
    FItem->GetClients().Add(this);
    // Rebuilds come as a posted message, so they run after the change notification that asked for
    // them has returned.
    FMessages = std::make_unique<TMessageTarget>([this](unsigned message, std::intptr_t, std::intptr_t) {
        if (message == WM_REBUILD_PANELS) RunLogged([this] { BuildPanels(); });
    });
    CreateControls();
    CenterOnScreen(*this, owner);
    FSeekBar->setMaximum(static_cast<int>(FSource->GetLength() / SeekStep));
    FDisplayTimer->SetInterval(100);
    FDisplayTimer->SetOnTimer([this] {
        // The timer keeps running while the form is hidden but updates nothing then.
        if (isVisible()) RunLogged([this] { UpdateDisplay(); });
    });
    FDisplayTimer->SetEnabled(true);
    BuildPanels();
}

TAdvancedPFLForm::~TAdvancedPFLForm()
{
    // The timer stops and the item forgets the form before the panels are deleted, so neither a
    // tick nor ItemChanged meets a half-destroyed form.
    FDisplayTimer->SetEnabled(false);
    FItem->GetClients().Remove(this);
    ClearPanels();
}

void TAdvancedPFLForm::CreateControls()
{
    setFixedSize(ClientWidth, ClientHeight);
    QWidget* top = Named<QWidget>(this, "pnlTop", {0, 0, ClientWidth, TopHeight});
    Caption(top, "Label1", _("Elapsed:"), 8);
    FPositionLabel = TimeLabel(top, "lblPosition", 106);
    Caption(top, "Label4", _("Remain:"), 272);
    FRemainLabel = TimeLabel(top, "lblPositionRemain", 370);
    FSeekBar = Named<QSlider>(top, "tbPosition", {0, 48, 265, 33});
    FSeekBar->setOrientation(Qt::Horizontal);
    FSeekBar->setTickPosition(QSlider::TicksBelow);
    FSeekBar->setTickInterval(20);
    // valueChanged also fires for the timer's setValue; FUpdating lets SeekBarChanged tell the two
    // apart.
    connect(FSeekBar, &QSlider::valueChanged, this, &TAdvancedPFLForm::SeekBarChanged);
    QPushButton* play = Button(top, "btnPlay", _("PLAY"), 272, 46, 19);
    QPushButton* pause = Button(top, "btnPause", _("PAUSE"), 352, 46, 19);
    QPushButton* endMon = Button(top, "btnEndMon", _("END MON"), 432, 46, 13);
    connect(play, &QPushButton::clicked, this, [this] { RunHandler(FDialogs, this, [this] { FSource->Play(); }); });
    connect(pause, &QPushButton::clicked, this, [this] { RunHandler(FDialogs, this, [this] { FSource->Pause(); }); });
    connect(endMon, &QPushButton::clicked, this, [this] { RunHandler(FDialogs, this, [this] { EndMonitor(); }); });

    FScrollBox =
        Named<QScrollArea>(this, "sbPositions", {0, TopHeight, ClientWidth, ClientHeight - TopHeight - BottomHeight});
    // Created without a parent; setWidget takes ownership.
    FPanelHost = new QWidget;
    FScrollBox->setWidget(FPanelHost);

    QWidget* bottom = Named<QWidget>(this, "pnlBottom", {0, ClientHeight - BottomHeight, ClientWidth, BottomHeight});
    const struct {
        const char* Name;
        const char* Caption;
        int X;
        TPlaybackPositionType Kind;
    } news[] = {{"btnNewCueIn", "CUE", 112, ptCueIn},  {"btnNewRamp", "RAMP", 192, ptRamp},
                {"btnNewOutro", "OUTRO", 272, ptOutro}, {"btnNewFade", "FADE", 352, ptFadeOut},
                {"btnNewOut", "OUT", 432, ptCueOut}};
    for (const auto& entry : news) {
        QPushButton* button = Button(bottom, entry.Name, _(entry.Caption), entry.X, 4, 19);
        const TPlaybackPositionType kind = entry.Kind;
        // The filter is a child of the button and goes with it; kind is copied, so each button
        // adds its own type.
        button->installEventFilter(new TPressFilter(button, [this, kind](Qt::MouseButton pressed) {
            RunHandler(FDialogs, this, [&] { NewPosition(pressed, kind); });
        }));
    }
    // Covers only the controls made so far; BuildPanels adds the panels made later.
    FilterWheel(this);
}

void TAdvancedPFLForm::FilterWheel(QObject* object)
{
    // Installed on the object and every present descendant, since a wheel event goes to the widget
    // under the cursor.
    object->installEventFilter(this);
    for (QObject* child : object->children()) FilterWheel(child);
}

void TAdvancedPFLForm::ClearPanels()
{
    // FSelectedPanel would dangle, so it is reset too.
    for (TPlaybackPositionPanel* panel : FPanels) delete panel;
    FPanels.clear();
    FSelectedPanel = nullptr;
}

void TAdvancedPFLForm::BuildPanels()
{
    ClearPanels();
    // Cleared here so the next position-list change posts a fresh message.
    FRebuildPending = false;
    TPlaybackPositionList& positions = FItem->GetPositions();
    for (int i = 0; i < positions.Count(); ++i)
        FPanels.push_back(new TPlaybackPositionPanel(nullptr, &positions.GetItem(i), FSource->GetLength()));
    // By type first, then value; stable, so equal positions keep their list order.
    std::stable_sort(FPanels.begin(), FPanels.end(), [](TPlaybackPositionPanel* a, TPlaybackPositionPanel* b) {
        const TPlaybackPosition* x = a->Position();
        const TPlaybackPosition* y = b->Position();
        if (x->GetPositionType() != y->GetPositionType()) return x->GetPositionType() < y->GetPositionType();
        return x->GetValue() < y->GetValue();
    });
    int top = 0;
    for (TPlaybackPositionPanel* panel : FPanels) {
        panel->move(0, top);
        top += panel->height();
        // Here plus and minus only make the sender the wheel's target.
        panel->OnPlus = [this](TPlaybackPositionPanel* sender) { FSelectedPanel = sender; };
        panel->OnMinus = [this](TPlaybackPositionPanel* sender) { FSelectedPanel = sender; };
        panel->OnSet = [this](TPlaybackPositionPanel* sender) {
            FSelectedPanel = sender;
            // Set takes the source's current position.
            sender->Position()->SetValue(FSource->GetPosition());
            sender->UpdateDisplay();
        };
        panel->OnTest = [this](TPlaybackPositionPanel* sender) {
            // Test seeks to the stored value and plays from there.
            FSource->SetPosition(sender->Position()->GetValue());
            FSource->Play();
            FSelectedPanel = sender;
        };
        panel->OnDelete = [this](TPlaybackPositionPanel* sender) {
            // A deleted panel stops being the wheel's target.
            if (sender == FSelectedPanel) FSelectedPanel = nullptr;
        };
        panel->setParent(FPanelHost);
        panel->show();
        FilterWheel(panel);
    }
    // The host width is fixed at 490 and its height is the panels' total, so the scroll area
    // scrolls once they exceed it.
    FPanelHost->resize(490, top);
}

void TAdvancedPFLForm::UpdateDisplay()
{
    // Set around setValue so its valueChanged does not seek; cleared on normal and exceptional
    // exit alike.
    FUpdating = true;
    try {
        const std::int64_t position = FSource->GetPosition();
        FPositionLabel->setText(FormatPositionShort(position));
        FRemainLabel->setText(FormatPositionShort(FSource->GetLength() - position));
        FSeekBar->setValue(static_cast<int>(FSource->GetPosition() / SeekStep));
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TAdvancedPFLForm::ItemChanged(const std::shared_ptr<IPlaylistItem>&, std::uint8_t changes, TPlaybackPosition*)
{
    // A list change disables every panel and posts one rebuild, however many changes arrive before
    // it runs.
    if (changes & icPositionList) {
        // Until the rebuild runs a panel may show a freed position: none of
        // them may act on a click queued meanwhile.
        if (!FRebuildPending) TMessageTarget::Post(FMessages->Id(), WM_REBUILD_PANELS);
        FRebuildPending = true;
        for (TPlaybackPositionPanel* panel : FPanels) panel->setEnabled(false);
        return;
    }
    // A change to a position only refreshes the displays, and not while a rebuild is pending.
    if ((changes & icPosition) && !FRebuildPending)
        for (TPlaybackPositionPanel* panel : FPanels) panel->UpdateDisplay();
}

void TAdvancedPFLForm::SeekBarChanged(int value)
{
    if (FUpdating) return;
    // Bar value 3 seeks to 30000000 ticks.
    const std::int64_t ticks = static_cast<std::int64_t>(value) * SeekStep;
    try {
        FSource->SetPosition(ticks);
    } catch (...) {
        // A failed seek is shown with the bar value and the ticks, not passed on.
        FDialogs.ShowError(this, Format(_("Error seeking: tbPos: %d, RealPos: %d"), {static_cast<std::int64_t>(value), ticks}));
    }
}

void TAdvancedPFLForm::EndMonitor()
{
    // Clamped to 0 for items shorter than EndMonitorSpan.
    FSource->SetPosition(std::max<std::int64_t>(0, FSource->GetLength() - EndMonitorSpan));
    FSource->Play();
}

void TAdvancedPFLForm::NewPosition(Qt::MouseButton button, TPlaybackPositionType kind)
{
    if (button != Qt::LeftButton) return;
    TPlaybackPosition& position = FItem->GetPositions().Add();
    position.SetPositionType(kind);
    position.SetValue(FSource->GetPosition());
    position.SetIsDefault(true);
}

void TAdvancedPFLForm::Wheel(int delta)
{
    // Disabled panels, as during a pending rebuild, ignore the wheel.
    if (!FSelectedPanel || !FSelectedPanel->isEnabled()) return;
    TPlaybackPosition* position = FSelectedPanel->Position();
    // A positive delta, rotation away from the user, moves the position earlier, a negative one
    // later, by one WheelStep per event whatever the delta's size; the value stays within 0 and
    // the length, so 50000 turned up gives 0.
    if (delta > 0)
        position->SetValue(std::max<std::int64_t>(0, position->GetValue() - WheelStep));
    else
        position->SetValue(std::min(FSource->GetLength(), position->GetValue() + WheelStep));
}

// A close from the window system (a close box the window manager adds
// anyway, Alt+F4) arrives as a spontaneous event; the program's own close
// does not.
void TAdvancedPFLForm::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// A window manager may still minimise or maximise a window that offers
// neither: it is put back, after the window system has finished its change,
// so that it neither disappears while pre-listening runs nor covers the
// screen with its panels at the top left.
void TAdvancedPFLForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only top-level windows that have taken a refused state are acted on.
    if (event->type() != QEvent::WindowStateChange || !isWindow() || !(windowState() & RefusedStates)) return;
    // Clears only the refused bits, so other state bits stay.
    QMetaObject::invokeMethod(
        this, [this] { setWindowState(windowState() & ~RefusedStates); }, Qt::QueuedConnection);
}

bool TAdvancedPFLForm::eventFilter(QObject* watched, QEvent* event)
{
    // Other events pass to the base filter unchanged.
    if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta != 0) RunHandler(FDialogs, this, [this, delta] { Wheel(delta); });
    // Every wheel event is consumed, even a purely horizontal one with a y delta of 0, so neither
    // the scroll area nor the seek bar scrolls by wheel.
    return true;
}
