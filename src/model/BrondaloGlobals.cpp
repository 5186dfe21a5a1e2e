/*
 * Creates and destroys the model's process-wide objects. Start-up makes the extension list and the
 * repository playlist; shut-down deletes both and empties the two control lists, whose entries it
 * does not own.
 */
#include "model/BrondaloGlobals.h"

#include "model/Playlist.h"

TPlaylist* RepositoryPlaylist = nullptr;
std::vector<TPlaybackControl*> PlaybackControls;
std::vector<TEventControl*> EventControls;
TSortedStringList* SupportedFileExtensions = nullptr;

void StartBrondaloGlobals()
{
    SupportedFileExtensions = new TSortedStringList;
    RepositoryPlaylist = new TPlaylist;
    RepositoryPlaylist->Name = QStringLiteral("Repository");
}

void StopBrondaloGlobals()
{
    // Each global is set to null before its object is deleted, so nothing that reads it during the
    // delete finds an object being destroyed.
    TPlaylist* repository = RepositoryPlaylist;
    RepositoryPlaylist = nullptr;
    delete repository;
    TSortedStringList* extensions = SupportedFileExtensions;
    SupportedFileExtensions = nullptr;
    delete extensions;
    EventControls.clear();
    PlaybackControls.clear();
}
