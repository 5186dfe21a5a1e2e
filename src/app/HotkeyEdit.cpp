#include "app/HotkeyEdit.h"

#include "platform/keyboard/ShortCuts.h"
#include "platform/keyboard/VirtualKeys.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>

namespace {

// The modifier a modifier key sets: the platforms differ in whether a
// modifier's own press and release already carry it.
Qt::KeyboardModifiers OwnModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// Tab and Shift+Tab move the focus through the window, as they do from
// every field; with Ctrl or Alt they are keys to capture like any other.
// This is Qt's own rule for the focus moves, which hands only the others on
// to keyPressEvent.
bool MovesFocus(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab)
           && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

TKeyPress KeyPressOf(const QKeyEvent& event)
{
    TKeyPress press;
    press.Key = event.key();
    press.Modifiers = event.modifiers();
    press.ScanCode = event.nativeScanCode();
    press.Keysym = event.nativeVirtualKey();
    return press;
}

// The modifier prefixes as the captions write them ("Shift+Ctrl+").
QString ModifierPrefix(int bits)
{
    QString prefix;
    if (bits & scShift)
        prefix += QStringLiteral("Shift+");
    if (bits & scCtrl)
        prefix += QStringLiteral("Ctrl+");
    if (bits & scAlt)
        prefix += QStringLiteral("Alt+");
    return prefix;
}

}  // namespace

THotkeyEdit::THotkeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    // Keys must arrive as they are pressed, not composed by an input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

int THotkeyEdit::ShortCut() const
{
    return FShortCut;
}

void THotkeyEdit::SetShortCut(int shortcut)
{
    FShortCut = shortcut;
    FPending = false;
    ShowShortCut();
}

bool THotkeyEdit::event(QEvent* event)
{
    // Claimed, so that no shortcut, mnemonic or default button takes a key
    // the operator means to capture.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void THotkeyEdit::keyPressEvent(QKeyEvent* event)
{
    // Qt has tried to move the focus already and found nowhere to go.
    if (MovesFocus(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (IsModifierKey(event->key())) {
        const Qt::KeyboardModifiers held = event->modifiers() | OwnModifier(event->key());
        if (ShortCutModifiers(held) != 0)
            ShowModifiers(held);
        return;
    }
    if (event->isAutoRepeat())
        return;
    const int shortcut = ShortCutOf(KeyPressOf(*event), KeyboardLayoutFor(QGuiApplication::inputMethod()->locale()));
    if (shortcut == 0)
        return;
    FShortCut = shortcut;
    FPending = false;
    ShowShortCut();
    emit changed();
}

void THotkeyEdit::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (!FPending || !IsModifierKey(event->key()))
        return;
    const Qt::KeyboardModifiers held = event->modifiers() & ~OwnModifier(event->key());
    if (ShortCutModifiers(held) != 0)
        ShowModifiers(held);
    else {
        FPending = false;
        ShowShortCut();
    }
}

void THotkeyEdit::focusOutEvent(QFocusEvent* event)
{
    if (FPending) {
        FPending = false;
        ShowShortCut();
    }
    QLineEdit::focusOutEvent(event);
}

void THotkeyEdit::ShowShortCut()
{
    setText(ShortCutToText(FShortCut));
}

void THotkeyEdit::ShowModifiers(Qt::KeyboardModifiers modifiers)
{
    FPending = true;
    setText(ModifierPrefix(ShortCutModifiers(modifiers)));
}
