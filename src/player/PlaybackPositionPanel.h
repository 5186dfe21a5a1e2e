#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class TPlaybackPosition;

// A row showing one cue position of an item: its kind and whether it is in
// effect, its value, and buttons to nudge, set, test and delete it. The
// panel changes only the position's value, default flag and existence; its
// owner answers the events and refreshes it through UpdateDisplay.
class TPlaybackPositionPanel : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TPlaybackPositionPanel* sender)>;

    // maxValue bounds "+" (ticks).
    TPlaybackPositionPanel(QWidget* owner, TPlaybackPosition* position, std::int64_t maxValue);

    TPlaybackPosition* Position() const { return FPosition; }
    std::int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(std::int64_t value) { FMaxValue = value; }

    TNotifyEvent OnPlus;
    TNotifyEvent OnMinus;
    TNotifyEvent OnSet;
    TNotifyEvent OnTest;
    TNotifyEvent OnDelete;

    virtual void PlusClick();
    virtual void MinusClick();
    virtual void SetMouseDown(Qt::MouseButton button);
    virtual void TestMouseDown(Qt::MouseButton button);
    // Deletes the position; the panel must not be used on it afterwards.
    virtual void DeleteClick();
    virtual void RadioClick();
    virtual void UpdateDisplay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fire(const TNotifyEvent& event);

    TPlaybackPosition* FPosition;
    std::int64_t FMaxValue;
    QRadioButton* FRadioButton;
    QLabel* FValueLabel;
    QPushButton* FPlusButton;
    QPushButton* FMinusButton;
    QPushButton* FSetButton;
    QPushButton* FTestButton;
    QPushButton* FDeleteButton;
};
