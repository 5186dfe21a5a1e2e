#pragma once

#include "audio/BrondaloSource.h"
#include "model/PlaylistItem.h"
#include "platform/core/Timer.h"

#include <QWidget>
#include <memory>
#include <vector>

class IDialogs;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class TMessageTarget;
class TPlaybackPositionPanel;

// The rebuild of the panels, posted by the window to itself.
constexpr unsigned WM_REBUILD_PANELS = 1601;

// The advanced pre-listen window of one player: elapsed and remaining time
// with a seek bar, play, pause and end monitor on the pre-listening source,
// and one panel per cue position of the item, which it edits in place. It
// is a tool window of fixed size, always on top and centred on the screen
// when made, without border icons; it closes only when the program closes
// it, and stays neither minimised nor maximised: the player keeps it open
// and in view exactly while it pre-listens.
class TAdvancedPFLForm : public QWidget, public IPlaylistItemClient {
    Q_OBJECT
public:
    // source is not owned and must outlive the window.
    TAdvancedPFLForm(QWidget* owner, TBrondaloSource* source, std::shared_ptr<IPlaylistItem> item,
                     const TTimerFactory& timers, IDialogs& dialogs);
    ~TAdvancedPFLForm() override;

    void BuildPanels();
    void UpdateDisplay();
    void ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t changes,
                     TPlaybackPosition* data) override;

    // The panels in display order.
    const std::vector<TPlaybackPositionPanel*>& Panels() const { return FPanels; }
    TPlaybackPositionPanel* SelectedPanel() const { return FSelectedPanel; }
    bool RebuildPending() const { return FRebuildPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateControls();
    void NewPosition(Qt::MouseButton button, TPlaybackPositionType kind);
    void SeekBarChanged(int value);
    void EndMonitor();
    void Wheel(int delta);
    void FilterWheel(QObject* object);
    void ClearPanels();

    TBrondaloSource* FSource;
    std::shared_ptr<IPlaylistItem> FItem;
    IDialogs& FDialogs;
    bool FUpdating = false;
    std::vector<TPlaybackPositionPanel*> FPanels;
    TPlaybackPositionPanel* FSelectedPanel = nullptr;
    bool FRebuildPending = false;
    std::unique_ptr<ITimer> FDisplayTimer;
    std::unique_ptr<TMessageTarget> FMessages;
    QScrollArea* FScrollBox = nullptr;
    QWidget* FPanelHost = nullptr;
    QLabel* FPositionLabel = nullptr;
    QLabel* FRemainLabel = nullptr;
    QSlider* FSeekBar = nullptr;
};
