#pragma once
// The music and movie files of the file page shown last, in page order:
// what the media player steps through. Filled and read on the UI thread.

#include <list>
#include <string>

struct PlaylistEntry {
    std::wstring key;       // item id: file id text or path
    std::wstring title;     // file name
    std::string deviceId;
    std::string url;        // the device's download address of the file
    int mediaType = 0;      // MEDIA_TYPE_MUSIC or MEDIA_TYPE_MOVIE
};

std::list<PlaylistEntry>& ProcessPlaylist();
