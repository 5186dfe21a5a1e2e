#pragma once

#include "app/ConfigPage.h"

class TUpDownEdit;

// The number of playlists. Stepping the count rebuilds the playlist nodes
// of the page tree and the action vocabulary.
class TPagePlaylists : public TConfigPage {
    Q_OBJECT
public:
    explicit TPagePlaylists(TConfigForm& form);

    void LoadControls() override;

private:
    void udPlaylistCountClick();

    TUpDownEdit* udPlaylistCount;
};
