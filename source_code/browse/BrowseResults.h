// Results of the browse views: pages of labels, folders and files, listing
// failures, thumbnails, renames, copies and moves, and removals.
#pragma once

#include <string>

namespace BrowseResults {
// A change of the user's own to `place` of `device` finished: where that
// place is on screen (below a device root), both panes list it again.
void relistIfShown(const std::string& device, const std::wstring& place);
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace BrowseResults
