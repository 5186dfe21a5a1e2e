#pragma once

#include "platform/SortedStringList.h"

// The audio file extensions the registered audio interfaces play, each with
// its full stop (".mp3"): sorted, case-insensitive, without duplicates.
// Exists, empty at first, from the start-up of this unit on; each audio
// interface adds its extensions during its own start-up.
extern TSortedStringList* SupportedFileExtensions;

void StartBrondaloGlobals();
void StopBrondaloGlobals();
