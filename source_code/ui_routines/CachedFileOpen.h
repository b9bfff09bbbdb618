#pragma once

#include <string>

// Whether a file of the local cache may be handed to the desktop's default
// handler: an existing regular file (not a link), not executable by anyone
// and not a desktop entry (by name or by content), since opening either would
// run something the device supplied. `why` gets the reason of a refusal.
bool IsSafeToOpenCachedFile(const std::string& path, std::string* why = nullptr);
