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

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class NasTreeUI : public CommonTreeUI {
public:
    NasTreeUI();

    CommonTreeItem* root = nullptr;
    TwoWayMap<std::string, CommonTreeItem*> deviceItems;
    std::map<DeviceTreeNode, CommonTreeItem*> nodeItems;
    std::unordered_map<CommonTreeItem*, DeviceTreeNode> nodeRecords;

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
    void addLabelNode(TreeNodeData data);
    void addPathNode(TreeNodeData data);
    // The entries of one listing page of (device, listed) under its row
    // whose parent is `listedParent`: labels of a hardware device, folders
    // of a PC-hosted one (each entry as addLabelNode or addPathNode adds it).
    void addListedEntries(const std::string& deviceId, const std::wstring& listed, const std::wstring& listedParent,
                          const Json::Value& entries, bool labels);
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
    // A listed child under the row it was listed under.
    struct ChildKey {
        const CommonTreeItem* row;
        std::wstring id;
        bool operator==(const ChildKey& other) const { return row == other.row && id == other.id; }
    };
    struct ChildKeyHash {
        std::size_t operator()(const ChildKey& k) const
        {
            return std::hash<const void*>()(k.row) ^ (std::hash<std::wstring>()(k.id) * 31);
        }
    };

    void clearChildren(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id);
    // The row a listing of `listed` fills (the device row for its root).
    CommonTreeItem* listedRow(const std::string& deviceId, const std::wstring& listed,
                              const std::wstring& listedParent) const;
    void eraseRecords(const std::list<CommonTreeItem*>& removed);
    // Forgets the record of a row that goes.
    void forgetRecord(CommonTreeItem* row);
    void forgetRequests(const std::string& deviceId);
    // The rows of (device, id) under every row it was listed under, in the
    // order of their parents' ids.
    std::vector<std::pair<std::wstring, CommonTreeItem*>> rowsOf(const std::string& deviceId,
                                                                  const std::wstring& id) const;
    // The picture of a label row; the store's setting is read once a
    // listing (when its first page is accepted), or at the first row added
    // without one.
    const wchar_t* labelPicture();

    std::map<std::pair<std::string, std::wstring>, int> m_outstanding;
    std::set<std::pair<std::string, std::wstring>> m_answering;
    // Every listed child's row by the row it lies under and its id: a child
    // listed again is found without a look at its brothers.
    std::unordered_map<ChildKey, CommonTreeItem*, ChildKeyHash> m_children;
    int m_labelMode = -1;  // -1: to be read
};

// The root id of a device: "0" for a hardware device, empty for a PC-hosted
// one.
std::wstring deviceRootId(const std::string& deviceId);
