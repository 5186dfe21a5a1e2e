#pragma once

#include <QLineEdit>

// The key-capture field: while it has the focus, every key press with its
// modifiers becomes its shortcut code, Enter and Esc included (so that
// neither presses the dialog's default or cancel button behind the
// operator's back), but for Tab and Shift+Tab, which move the focus as from
// any other field; with Ctrl or Alt, Tab is captured too. Modifiers held
// alone show as pending ("Ctrl+") until a key completes them; released
// without a key, the last full combination shows again.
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
