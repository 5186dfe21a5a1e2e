#pragma once

class QWidget;

// Places a window that is not shown yet in the middle of the available area
// of its owner's screen, or of the primary screen without an owner.
void CenterOnScreen(QWidget& window, const QWidget* owner = nullptr);
