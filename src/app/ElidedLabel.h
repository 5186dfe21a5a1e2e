#pragma once

#include <QLabel>

// A one-line label for texts of any length, such as device names: a text
// wider than the label ends in "..." instead of being cut, and the tool tip
// shows it whole.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(const QString& objectName, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
