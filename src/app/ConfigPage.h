#pragma once

#include "audio/Dialogs.h"

#include <QWidget>
#include <functional>
#include <utility>

class QPushButton;
class TConfigForm;
class TElidedLabel;
struct TConfigData;
struct TConfigDevice;

// One page of the main window's page stack. A page builds its controls in
// its constructor and keeps no state of its own: the values live in the
// window's configuration, which a page copies into its controls and back.
// The window calls the hooks; each page overrides those it needs.
class TConfigPage : public QWidget {
    Q_OBJECT
public:
    TConfigPage(TConfigForm& form, const QString& objectName);

    // After the configuration has been loaded: copy it into the controls.
    virtual void LoadControls() {}
    // After every page has loaded: bring the enabled states in line with
    // the loaded switches.
    virtual void UpdateEnabledStates() {}
    // Each time a node of the page tree selects this page, also when the
    // page is already shown (the playlist and player pages show another
    // element then).
    virtual void ShowPage() {}
    // Before the save: copy what the controls hold into the configuration.
    virtual void StoreControls() {}

protected:
    TConfigForm& Form() const { return FForm; }
    TConfigData& Config() const;

    // Runs an event handler of the page: an error it raises is shown in the
    // error box and the window stays open.
    template <typename Handler>
    bool Handle(Handler&& handler) const
    {
        return RunHandler(Dialogs(), window(), std::forward<Handler>(handler));
    }

    // Makes button one of the device buttons: a click runs the device
    // chooser on the device that device() names at that moment (the player
    // page's device changes with the node shown), and OK stores the choice
    // and shows the device's name in label.
    void ConnectDeviceButton(QPushButton* button, TElidedLabel* label, std::function<TConfigDevice&()> device);
    // Shows a configured device in its label: the device's name, or a text
    // that could not be read as it stands, greyed, with a tool tip saying so.
    static void ShowDevice(TElidedLabel* label, const TConfigDevice& device);

private:
    IDialogs& Dialogs() const;

    TConfigForm& FForm;
};
