// Showing a place of a device in the browse views: the device-root view
// for a root, the folder/label pane beside the file pane below it, each
// waiting for its first page.
#pragma once

#include "helper/ProcessHelper/FileServiceRecords.h"

void listBrowsePlace(const BrowseLocation& where);
// Re-lists the place shown (the navigator's refresh, F5).
void refreshBrowsePlace();
// Fills BrowseLinks with the two above (UI thread, at start-up).
void InstallBrowseLinks();
