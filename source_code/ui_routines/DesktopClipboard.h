// The desktop's clipboard, through the control library (UIClipboard.h): the
// SystemClipboard the shell hands the windows in their context.
#pragma once

#include "engine/Clipboard.h"

class DesktopClipboard final : public SystemClipboard {
public:
    bool writeText(const std::wstring& text) override;
    bool readText(std::wstring& out) override;
    // A file list on the desktop's clipboard always says copy or cut.
    bool readFiles(std::vector<std::wstring>& paths, bool& hasDropEffect) override;
    void clear() override;
};
