#pragma once

#include "platform/text/SortedStringList.h"

#include <vector>

class TPlaylist;
class TPlaybackControl;
class TEventControl;

// The playlist named "Repository" that exists, empty at first, for the
// whole run.
extern TPlaylist* RepositoryPlaylist;
// Playback controllers and event controls, not owned: whatever adds one
// removes it again before it is destroyed.
extern std::vector<TPlaybackControl*> PlaybackControls;
extern std::vector<TEventControl*> EventControls;
// The audio file extensions the registered audio interfaces play, each with
// its full stop (".mp3"): sorted, case-insensitive, without duplicates.
// Exists, empty at first, from the start-up of this unit on; each audio
// interface adds its extensions during its own start-up.
extern TSortedStringList* SupportedFileExtensions;

void StartBrondaloGlobals();
void StopBrondaloGlobals();
