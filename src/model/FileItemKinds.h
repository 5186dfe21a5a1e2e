#pragma once

// Registers the kinds of file item with the factory in their order
// (rotation lists, Ogg Vorbis, MP3, M3U lists); the last one that takes an extension
// wins. Called at start-up before any item is made.
void StartFileItemKinds();
// Empties the factory's registry.
void StopFileItemKinds();
