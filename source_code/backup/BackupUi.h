// Small helpers the backup windows share.
#pragma once

#include "quillmerecommon/FileHelpers.h"
#include "ui/base/ButtonBaseUI.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/ItemJson.h"

#include <json/value.h>

#include <cstdint>

#include <string>

namespace backupui {

// Shows or hides a control placed by a centring template, through its cell.
inline void setCellVisible(CControlUI* control, bool visible)
{
    if (CControlUI* cell = cellOf(control)) cell->SetVisible(visible);
}

// Enables (normal look) or disables (disabled look) a button.
inline void setButtonEnabled(ButtonBaseUI* button, bool enabled) { button->enable(enabled); }

// A secondary button in the window's button row, centred in a column of
// that width; the window does not take a press on it for a caption drag.
inline CommonSecondButton* addSecondButton(WindowBaseUI& window, CContainerUI* row, const wchar_t* text, int width,
                                           int height, void (*click)(void*))
{
    auto* button = addCenteredInColumn<CommonSecondButton>(row, width, height);
    button->label->SetText(text);
    button->onClick = click;
    window.nonCaptionControls.insert(button);
    return button;
}

// The folder name of a local path (a trailing separator is not a name).
inline std::wstring localFolderName(std::wstring path)
{
    while (path.size() > 1 && path.back() == kLocalPathSep) path.pop_back();
    return GetFileName(path, kLocalPathSep);
}

// A byte count of a device's information ("used_space", "all_space"): a
// number or decimal text; 0 for anything else or a negative value.
inline std::uint64_t storageBytes(const Json::Value& info, const char* key)
{
    const std::int64_t n = ItemInt64(info, key);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

}  // namespace backupui
