/*
 * Serves the device cards from the shell's engine, store, main window and menus, which it borrows
 * rather than owns. A card going online or offline is told to the main window and the save window.
 * Only an online card also wakes its queues.
 */
#include "engine/TransferRoutes.h"
#include "shell/ShellDeviceCards.h"

#include "engine/ProcessHelper.h"
#include "window_links/WindowHosts.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "save/SaveWindow.h"

std::wstring ShellDeviceCards::deviceName(const std::string& deviceId) { return engine_.getDeviceDisplayName(deviceId); }

bool ShellDeviceCards::deviceThumbnail(const std::string& deviceId, std::wstring& path)
{
    return store_.getDeviceThumbnailPath(deviceId, path);
}

void ShellDeviceCards::deviceShown(const std::string& deviceId, bool online)
{
    // Both windows follow every change of state, offline included, before the early return.
    mainWindow_.setDeviceOnline(deviceId, online);
    SaveWindow::onDeviceCardState(deviceId, online);
    if (!online) return;
    // A device shown online has its upload queues and automatic backups
    // woken.
    int parse = engine_.registerTaskQueue(deviceId + QueueSuffix::PARSE_UPLOAD_FOLDER, TASK_PARSE_UPLOAD_FOLDER);
    engine_.post(kParseUploadFolder, parse, new DeviceJob{deviceId, parse}, LINK_GROUP_NONE);
    int calc = engine_.registerTaskQueue(deviceId + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    engine_.post(kCalcFile, calc, new DeviceArgJob{deviceId, -1, calc}, LINK_GROUP_NONE);
    int upload = engine_.registerTaskQueue(deviceId + QueueSuffix::UPLOAD_FILE, TASK_UPLOAD_FILE);
    engine_.post(kUploadFile, upload, new DeviceArgJob{deviceId, -1, upload}, LINK_GROUP_NONE);
    // Backups start only after the three queues have their first jobs posted.
    engine_.startNasBackups(deviceId);
}

void ShellDeviceCards::showDeviceMenu(const std::string& deviceId) { menus_.showForHomeDevice(deviceId); }
