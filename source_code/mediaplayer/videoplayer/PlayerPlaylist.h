// Previous and next through the playlist of the file page listed last, and
// the media location as it may be written to a log.
#pragma once

#include "engine/Playlist.h"

#include <list>
#include <string>

struct PlaylistStep {
    // The entry to play (empty entry when the list is empty).
    PlaylistEntry candidate;
    // The key the player keeps as its current one: the entry after (before)
    // the current item, or the current item again at the end (start) of the
    // list; empty when the current item is not in the list.
    std::wstring targetKey;
};

// Walks the list from the first entry (forward) or the last one (backward)
// looking for currentKey: the entry after it is the step; at the end of the
// walk the last entry walked is.
PlaylistStep stepPlaylist(const std::list<PlaylistEntry>& list, const std::wstring& currentKey, bool forward);

// The text with the query of every address or request path removed (from a
// "?" inside a word to the end of that word): play links carry the device's
// token in their query.
std::string StripLocationQueries(const std::string& text);
