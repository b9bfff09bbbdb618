// Hands the main window's shortcuts (copy, cut, rename, refresh, open) the
// selections and actions of the browse views.
#pragma once

void registerBrowseSelectionReaders();

