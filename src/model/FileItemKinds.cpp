/*
 * Defines the four built-in kinds of file item as static descriptors and registers their addresses
 * with the factory in this order. Stopping empties the registry and leaves the descriptors in
 * place.
 */
#include "model/FileItemKinds.h"

#include "model/MP3FilePlaylistItem.h"
#include "model/OggFilePlaylistItem.h"
#include "model/PlaylistFilePlaylistItem.h"
#include "model/RotationFilePlaylistItem.h"

namespace {

// The descriptors live for the whole run, because the registry keeps only their addresses.
const TFileItemKind<TRotationFilePlaylistItem> RotationKind("RotationFile", "ROTATION");
const TFileItemKind<TOggFilePlaylistItem> OggKind("OggFile", "OGG");
const TFileItemKind<TMP3FilePlaylistItem> MP3Kind("MP3File", "MP3");
const TFileItemKind<TPlaylistFilePlaylistItem> PlaylistKind("Playlist", "M3U", "M3U8");

} // namespace

void StartFileItemKinds()
{
    RegisterFileItemClass(&RotationKind);
    RegisterFileItemClass(&OggKind);
    RegisterFileItemClass(&MP3Kind);
    RegisterFileItemClass(&PlaylistKind);
}

void StopFileItemKinds()
{
    FileItemClasses().clear();
}
