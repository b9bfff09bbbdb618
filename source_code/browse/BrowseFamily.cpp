#include "browse/BrowseFamily.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "helper/ProcessHelper/DeviceConnection.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/tasks/TaskIds.h"

void BrowseFamily::listPlace(const BrowseLocation& where)
{
    const std::string& device = where.facc_id;
    if (device.empty()) return;
    const bool pc = IsPcHostedDevice(device);
    const std::string label = pc ? std::string() : (where.label_id.empty() ? std::string("0") : where.label_id);
    const bool root = context().menus.arrangeFor(where);
    BrowseView* folders = root ? static_cast<BrowseView*>(SingleBrowse::getInstance()) : LabelBrowse::picked();
    folders->listPlace(device, label, where.path, where.label_page_offset, LINK_GROUP_MAIN_VIEW);
    // A device's root shows only the root view: its file pane asks nothing
    // (a PC-hosted device refuses a file listing of no folder).
    if (root) return;
    FileBrowse::picked()->listPlace(device, label, where.path, where.file_page_offset, LINK_GROUP_NONE);
}

void BrowseFamily::refreshPlace()
{
    SingleBrowse* root = SingleBrowse::getInstance();
    if (root->IsVisible()) return root->refresh();
    LabelBrowse::picked()->refresh();
    FileBrowse::picked()->refresh();
}
