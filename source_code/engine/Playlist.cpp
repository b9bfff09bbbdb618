/*
 * One process-wide playlist, made on first use and never destroyed.
 */
#include "engine/Playlist.h"

std::list<PlaylistEntry>& ProcessPlaylist()
{
    static auto* list = new std::list<PlaylistEntry>();
    return *list;
}
