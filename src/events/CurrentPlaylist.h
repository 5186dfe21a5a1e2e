#pragma once

#include "model/PlaylistItem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TSongDatabase;

// The songs of the planned playlist that went on air within the last hour,
// read whole before anyone touches the playlist on air, so that a failing
// database leaves that playlist as it was.
//
// MariaDB and PostgreSQL judge "the last hour" by the server's clock, since
// the planned air dates are the server's; SQLite has no server, so unixNow
// (Unix seconds) stands in for its clock.
//
// Gives no value when no playlist went on air in that hour, else the items of
// its songs in their order, with artist, title, end type, record key and
// duration set. A song whose file name is refused or whose item cannot be
// made is left out and told to skipped. A failing statement, row or song
// record raises.
using TSkippedSong = std::function<void(const QString& message)>;
std::optional<std::vector<std::shared_ptr<IPlaylistItem>>>
ReadCurrentPlaylist(TSongDatabase& db, std::int64_t unixNow, const TSkippedSong& skipped);
