#pragma once
// Folder trees (navigation pane and save window, TASK_LIST_TREE_CHILDREN) and
// the backup destination picker (TASK_LIST_PICKER_CHILDREN): every page of a
// node's child folders.

#include <string>

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/tasks/TaskRecords.h"

class ProcessHelper;

class FolderTrees {
public:
    explicit FolderTrees(ProcessHelper& ph) : ph_(ph) {}
    void listTreeChildrenMain(TreeChildrenRequest& request);
    void listPickerChildrenMain(DeviceText& request);

private:
    void sendPickerChildren(const DeviceText& request);
    void sendTreeNodeFailed(const TreeChildrenRequest& request, const std::wstring& node);

    ProcessHelper& ph_;
};
