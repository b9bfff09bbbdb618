// NasTreeUI: the destination tree of the save window. The root "我的设备"
// holds one row per bound device; below a device row its labels (hardware
// device) or folders (PC-hosted device), listed from the device each time a
// row is expanded. A click on a label or folder row makes it the save
// window's destination. Device rows follow their device's connection state.
//
// Only answers to this tree's own outstanding requests are applied: an
// answer for a row that was emptied since it was asked for (device
// disconnected, removed or added again), or for a node never asked for, is
// dropped, and one answer's rows never land twice under one row.
#pragma once

#include "ui/base/TwoWayMap.h"
#include "ui/common/DeviceTreeRecords.h"
#include "ui/common/CommonTreeUI.h"

#include <json/value.h>

#include <map>
#include <set>
#include <string>
#include <utility>

class NasTreeUI : public CommonTreeUI {
public:
    NasTreeUI();

    CommonTreeItem* root = nullptr;
    TwoWayMap<std::string, CommonTreeItem*> deviceItems;
    std::map<DeviceTreeNode, CommonTreeItem*> nodeItems;
    std::map<CommonTreeItem*, DeviceTreeNode> nodeRecords;

    // Called when a label or folder row is clicked (the save window).
    void (*onDestination)(const std::string& deviceId, const std::wstring& id, const std::wstring& parentId,
                          const Json::Value& node) = nullptr;

    void addDevice(const Json::Value& device);
    void removeDevice(const std::string& deviceId);
    void updateDeviceState(const std::string& deviceId, bool connected);
    void resetDeviceNode(const std::string& deviceId);
    void selectRoot();

    // Whether a page of an answer to this tree's request for (device, id)
    // is still wanted; the first page of an answer takes one outstanding
    // request. Called by the dispatcher before it applies a page.
    bool acceptPage(const std::string& deviceId, const std::wstring& id, bool appended);

    void clearLabelChildren(const std::string& deviceId, const std::wstring& parentId, const std::wstring& labelId);
    void clearPathChildren(const std::string& deviceId, const std::wstring& parentId, const std::wstring& path);
    void addLabelNode(const TreeNodeData& data);
    void addPathNode(const TreeNodeData& data);
    void finishLoading(const std::string& deviceId, const std::wstring& id);
    void markNodeLoaded(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id);
    // The listing of (device, id) failed: its rows that still wait close
    // again, so that the next expansion asks once more.
    void onNodeLoadFailed(const std::string& deviceId, const std::wstring& id);

    // Posts the listing of one row and counts it as outstanding.
    void requestSaveTreeChildren(const std::string& deviceId, const std::wstring& id);
    // Where the listing goes: the task engine's first-in-first-out queue of
    // TASK_LIST_TREE_CHILDREN (tests record it instead).
    static void (*postListing)(struct TreeChildrenRequest* request);

    // The row of a node key (device row for the device's root); null when
    // there is none.
    CommonTreeItem* findRow(const std::string& deviceId, const std::wstring& id, const std::wstring& parentId) const;

    void OnItemClick(CommonTreeItem* item) override;
    void OnItemExpand(CommonTreeItem* item) override;

private:
    void clearChildren(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id);
    void addNode(const TreeNodeData& data, bool label);
    void eraseRecords(const std::list<CommonTreeItem*>& removed);
    void forgetRequests(const std::string& deviceId);

    std::map<std::pair<std::string, std::wstring>, int> m_outstanding;
    std::set<std::pair<std::string, std::wstring>> m_answering;
};

// The root id of a device: "0" for a hardware device, empty for a PC-hosted
// one.
std::wstring deviceRootId(const std::string& deviceId);
