#pragma once

#include "app/ConfigPage.h"

class TUpDownEdit;

// The number of playlists. Changing the count, by the arrows or by typing,
// rebuilds the playlist nodes of the page tree and the action vocabulary.
class TPagePlaylists : public TConfigPage {
    Q_OBJECT
public:
    explicit TPagePlaylists(TConfigForm& form);

    void LoadControls() override;

private:
    void udPlaylistCountChange(int count);

    TUpDownEdit* udPlaylistCount;
};
