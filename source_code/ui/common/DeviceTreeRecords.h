// Records of the device trees (the main window's device pane and the save
// window's destination tree).
#pragma once

#include <json/value.h>

#include <string>

class CommonTreeItem;

// One label or folder row: keyed by device id, id and parent id (a label
// filed under two labels has a row, and a key, under each).
struct DeviceTreeNode {
    std::string deviceId;
    std::wstring id;
    std::wstring parentId;
    Json::Value node;
    CommonTreeItem* row = nullptr;

    bool operator<(const DeviceTreeNode& other) const
    {
        if (deviceId != other.deviceId) return deviceId < other.deviceId;
        if (id != other.id) return id < other.id;
        return parentId < other.parentId;
    }
};

// One child entry of a listed row, as the dispatcher hands it to a tree:
// for a hardware device the listed label and that row's own parent, for a
// PC-hosted device the listed path and that row's own parent path.
struct TreeNodeData {
    std::string deviceId;
    std::string labelParentId;
    std::string labelId;
    std::wstring pathParentId;
    std::wstring path;
    Json::Value node;
};
