// How the browse views list and show a place: the sort of each pane, read
// and written through the signed-in user's stored settings, and the layout
// byte of the view menu that picks which browse instances are used.
#pragma once

#include <cstdint>

// Sort of the folder/label pane and of the device-root view.
void getLabelViewSort(std::int32_t& sortType, bool& ascending);
void setLabelViewSort(std::int32_t sortType, bool ascending);
// Sort of the file pane.
void getFileViewSort(std::int32_t& sortType, bool& ascending);
void setFileViewSort(std::int32_t sortType, bool ascending);

// Whether the layout byte of the view menu picks the live browse instances
// (always, as it is set once to 1).
bool useLiveBrowseInstances();
