#pragma once

#include <QLineEdit>

// The key-capture field: while it has the focus, every key press with its
// modifiers becomes its shortcut code, Tab, Enter and Esc included (so they
// neither move the focus nor reach the dialog's default and cancel
// buttons); the mouse leaves it. Modifiers held alone show as pending
// ("Ctrl+") until a key completes them; released without a key, the last
// full combination shows again.
class THotkeyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit THotkeyEdit(QWidget* parent = nullptr);

    // The captured shortcut code; 0 when none.
    int ShortCut() const;
    // Shows the code's caption (empty for 0 or a key without a caption);
    // does not emit changed.
    void SetShortCut(int shortcut);

signals:
    // The operator captured a key combination.
    void changed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowShortCut();
    void ShowModifiers(Qt::KeyboardModifiers modifiers);

    int FShortCut = 0;
    bool FPending = false;
};
