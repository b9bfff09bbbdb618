// The widgets of the transfer-list window besides its frame: the device and
// kind rows of the left list, the progress and operation cells of a transfer
// row, and the content area whose right click opens the transfer-list menu.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <cstdint>
#include <string>

class CommonCheckBox;
class CommonIconButton;
class TaskWindow;

// Size tables of the rows and cells, by DPI index 1..9.
struct TaskRowSizes {
    int rowHeight;
    int rowMinWidth;
    int toggle;
    int deviceBadgeHeight;
    int kindBadgeHeight;
    int barHeight;
    int labelHeight;
    int operationButton;
};
const TaskRowSizes& taskRowSizes(int dpiIndex);


// A row of the left list: plain, grey under the pointer, darker pressed or
// selected.
class TaskEntry : public ButtonBaseUI {
public:
    TaskWindow* owner = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintSelected() override;

protected:
    explicit TaskEntry(TaskWindow* owner);
    int m_dpi = 1;
};

class TaskDeviceEntry : public TaskEntry {
public:
    explicit TaskDeviceEntry(TaskWindow* owner);
    CommonCheckBox* toggle = nullptr;
    CLabelUI* nameLabel = nullptr;
    CLabelUI* badge = nullptr;

    void setExpanded(bool expand);
    void setCount(std::int64_t n);

    void OnSelected() override;
    // A click on the row expands or collapses it (the window's own device
    // stays expanded in a device's window).
    void OnClick() override;
    void OnDoubleClick() override;
};

class TaskTypeEntry : public TaskEntry {
public:
    explicit TaskTypeEntry(TaskWindow* owner);
    CLabelUI* kindLabel = nullptr;
    CLabelUI* badge = nullptr;

    void setCount(std::int64_t n);

    void OnSelected() override;
};

class TaskProgress : public ButtonBaseUI {
public:
    TaskProgress();
    int32_t status = 0;
    CHorizontalLayoutUI* track = nullptr;
    CHorizontalLayoutUI* bar = nullptr;
    int32_t percent = 0;
    CLabelUI* label = nullptr;

    void setStatus(int32_t status, const std::string& deviceId);
    void setPercent(int32_t p);
    void setText(const std::wstring& text);
    // The not-connected look whatever the stored status (status 4).
    void setNotConnected() { setStatus(4, std::string()); }
    void OnSizeChanged() override;

private:
    void setBarColors(DWORD first, DWORD second);
};

class TaskOperations : public CHorizontalLayoutUI {
public:
    TaskOperations();
    std::string devkey;
    int64_t fileId = -1;
    int32_t kind = 0;
    int32_t backupId = -1;
    bool finished = false;
    CommonIconButton* startButton = nullptr;
    CommonIconButton* retryButton = nullptr;
    CommonIconButton* pauseButton = nullptr;
    CommonIconButton* deleteButton = nullptr;
    CommonIconButton* locateButton = nullptr;

    void showForStatus(int32_t status);
    // Start and retry (pause false) or pause (true): the row's own job.
    void postPause(bool pause);
    static void onStartClicked(void* context);
    static void onPauseClicked(void* context);
    static void onDeleteClicked(void* context);
    static void onLocateHovered(void* context);

private:
    int m_dpi = 1;
};

class TaskContainer : public ButtonBaseUI {
public:
    TaskWindow* owner = nullptr;
    void OnRightClick() override;
};
