#include "helper/ProcessHelper/FileServiceRoutes.h"
#include "save/SaveFamily.h"
#include "save/NasTreeUI.h"

#include "helper/ProcessHelper/DeviceConnection.h"
#include "helper/ProcessHelper/FileServiceCommon.h"
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"
#include "ui/common/CommonImage.h"
#include "ui/common/WeakHintUI.h"

#include <vector>

namespace {

constexpr DWORD kOnlineText = 0xFF1F1C1B;
constexpr DWORD kOfflineText = 0xFF868686;

// Decimal text of a 64-bit label id given as a number or as decimal text;
// empty for anything else (such an entry names no label).
std::wstring labelIdText(const Json::Value& v)
{
    if (v.isIntegral() && !(v.isUInt64() && !v.isInt64())) return std::to_wstring(v.asInt64());
    if (v.isString()) {
        const std::string s = v.asString();
        if (s.empty() || s.size() > 20) return std::wstring();
        std::size_t i = s[0] == '-' ? 1 : 0;
        if (i == s.size()) return std::wstring();
        for (; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return std::wstring();
        return Utf8ToWide(s);
    }
    return std::wstring();
}

void postToEngine(TreeChildrenRequest* request)
{
    SaveFamily::context().engine.postFifo(kListTreeChildren, request);
}

}  // namespace

void (*NasTreeUI::postListing)(TreeChildrenRequest*) = &postToEngine;

std::wstring deviceRootId(const std::string& deviceId) { return IsPcHostedDevice(deviceId) ? std::wstring() : L"0"; }

NasTreeUI::NasTreeUI()
{
    root = new CommonTreeItem();
    addMyDevicesRoot(root);
    // The root's rows come from the device list, never from a listing.
    root->showBox();
    root->select();
}

void NasTreeUI::addDevice(const Json::Value& device)
{
    const std::string id = DeviceIdOf(device);
    CommonTreeItem* existing = nullptr;
    if (id.empty() || deviceItems.findValue(id, existing)) return;
    auto* item = new CommonTreeItem();
    addChild(root, item, false);
    std::wstring picture;
    if (SaveFamily::context().store.getDeviceThumbnailPath(id, picture)) item->setIcon(picture, true);
    else item->setIcon(L"png/nas_6.png", false);
    const std::wstring name = SaveFamily::context().engine.getDeviceDisplayName(id);
    item->label->SetText(name.c_str());
    item->setToolTip(name);
    item->icon->setActive(false);
    item->label->SetTextColor(kOfflineText);
    deviceItems.insert(id, item);
    // Answers asked for by an earlier row of this device are not for this one.
    forgetRequests(id);
    root->showBox();
    root->setExpanded(true);
}

void NasTreeUI::removeDevice(const std::string& deviceId)
{
    CommonTreeItem* item = nullptr;
    if (!deviceItems.findValue(deviceId, item)) return;
    std::list<CommonTreeItem*> removed;
    removeDescendants(removed, item);
    eraseRecords(removed);
    removeItem(item);
    deviceItems.eraseByKey(deviceId);
    for (auto it = nodeItems.begin(); it != nodeItems.end();) {
        if (it->first.deviceId == deviceId) {
            nodeRecords.erase(it->second);
            it = nodeItems.erase(it);
        } else {
            ++it;
        }
    }
    forgetRequests(deviceId);
}

void NasTreeUI::updateDeviceState(const std::string& deviceId, bool connected)
{
    CommonTreeItem* item = nullptr;
    if (!deviceItems.findValue(deviceId, item)) return;
    if (connected) {
        item->setIcon(L"png/nas_4.png", false);
        collapseIfEmpty(item);
        item->icon->setActive(true);
        item->label->SetTextColor(kOnlineText);
    } else {
        item->setIcon(L"png/nas_6.png", false);
        std::list<CommonTreeItem*> removed;
        removeDescendants(removed, item);
        eraseRecords(removed);
        item->onChildrenLoaded();
        item->icon->setActive(false);
        item->label->SetTextColor(kOfflineText);
        // What was asked before the device went away no longer has a row.
        forgetRequests(deviceId);
    }
    std::wstring picture;
    if (SaveFamily::context().store.getDeviceThumbnailPath(deviceId, picture)) item->setIcon(picture, true);
}

void NasTreeUI::resetDeviceNode(const std::string& deviceId)
{
    CommonTreeItem* item = nullptr;
    if (!deviceItems.findValue(deviceId, item)) return;
    if (!item->selected) item->select();
    item->setExpanded(false);
}

void NasTreeUI::selectRoot()
{
    if (!root->selected) root->select();
    setCurrentItem(root);
}

CommonTreeItem* NasTreeUI::findRow(const std::string& deviceId, const std::wstring& id,
                                   const std::wstring& parentId) const
{
    if (parentId.empty() && id == deviceRootId(deviceId)) {
        CommonTreeItem* item = nullptr;
        return deviceItems.findValue(deviceId, item) ? item : nullptr;
    }
    DeviceTreeNode key;
    key.deviceId = deviceId;
    key.id = id;
    key.parentId = parentId;
    auto it = nodeItems.find(key);
    return it == nodeItems.end() ? nullptr : it->second;
}

bool NasTreeUI::acceptPage(const std::string& deviceId, const std::wstring& id, bool appended)
{
    const auto key = std::make_pair(deviceId, id);
    if (appended) return m_answering.count(key) != 0;
    auto it = m_outstanding.find(key);
    if (it == m_outstanding.end() || it->second <= 0) {
        m_answering.erase(key);
        return false;
    }
    if (--it->second == 0) m_outstanding.erase(it);
    m_answering.insert(key);
    return true;
}

void NasTreeUI::clearChildren(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id)
{
    CommonTreeItem* row = findRow(deviceId, id, parentId);
    if (!row) return;
    std::list<CommonTreeItem*> removed;
    removeDescendants(removed, row);
    eraseRecords(removed);
}

void NasTreeUI::clearLabelChildren(const std::string& deviceId, const std::wstring& parentId,
                                   const std::wstring& labelId)
{
    clearChildren(deviceId, parentId, labelId);
}

void NasTreeUI::clearPathChildren(const std::string& deviceId, const std::wstring& parentId,
                                  const std::wstring& path)
{
    clearChildren(deviceId, parentId, path);
}

void NasTreeUI::addLabelNode(const TreeNodeData& data) { addNode(data, true); }

void NasTreeUI::addPathNode(const TreeNodeData& data) { addNode(data, false); }

void NasTreeUI::addNode(const TreeNodeData& data, bool label)
{
    const std::wstring listed = label ? Utf8ToWide(data.labelId) : data.path;
    const std::wstring listedParent = label ? Utf8ToWide(data.labelParentId) : data.pathParentId;
    CommonTreeItem* parent = listed == deviceRootId(data.deviceId)
                                 ? findRow(data.deviceId, listed, std::wstring())
                                 : findRow(data.deviceId, listed, listedParent);
    if (!parent) return;

    DeviceTreeNode record;
    record.deviceId = data.deviceId;
    record.id = label ? labelIdText(JsonMember(data.node, "label_id"))
                      : DecodeDevicePath(JsonText(data.node, "path"));
    // An entry that names no label or folder cannot be a destination.
    if (record.id.empty()) return;
    record.parentId = listed;
    record.node = data.node;
    record.row = parent;
    const std::wstring name = label ? Utf8ToWide(JsonText(data.node, "name"))
                                    : DecodeDeviceText(JsonText(data.node, "name"));

    // The same child listed again under the same row (a page that overlaps
    // the one before, or an entry the device repeats): the row is brought up
    // to date, never doubled. Under another row of the same label it is a
    // row of its own.
    for (CommonTreeItem* child : items[parent].children) {
        auto known = nodeRecords.find(child);
        if (known == nodeRecords.end() || known->second.id != record.id) continue;
        child->label->SetText(name.c_str());
        child->setToolTip(name);
        known->second = record;
        nodeItems[record] = child;
        return;
    }
    auto* row = new CommonTreeItem();
    addChild(parent, row, false);
    row->showEntry(name, label && SaveFamily::context().store.isLabelMode() ? L"png/folder_2.png" : L"png/folder_4.png");
    nodeItems[record] = row;
    nodeRecords[row] = record;
}

void NasTreeUI::finishLoading(const std::string& deviceId, const std::wstring& id)
{
    std::vector<std::wstring> parents;
    for (const auto& [key, row] : nodeItems)
        if (key.deviceId == deviceId && key.id == id) parents.push_back(key.parentId);
    for (const std::wstring& parentId : parents) markNodeLoaded(deviceId, parentId, id);
    if (id == deviceRootId(deviceId)) markNodeLoaded(deviceId, std::wstring(), id);
}

void NasTreeUI::markNodeLoaded(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id)
{
    if (CommonTreeItem* row = findRow(deviceId, id, parentId)) row->onChildrenLoaded();
}

void NasTreeUI::onNodeLoadFailed(const std::string& deviceId, const std::wstring& id)
{
    std::vector<CommonTreeItem*> rows;
    for (const auto& [key, row] : nodeItems)
        if (key.deviceId == deviceId && key.id == id) rows.push_back(row);
    if (id == deviceRootId(deviceId))
        if (CommonTreeItem* device = findRow(deviceId, id, std::wstring())) rows.push_back(device);
    // Only a row that still waits (expanded, nothing below it) changes: it
    // closes with its expander, so a new expansion asks again.
    for (CommonTreeItem* row : rows)
        if (row->isExpanded() && !hasChildren(row)) collapseIfEmpty(row);
}

void NasTreeUI::requestSaveTreeChildren(const std::string& deviceId, const std::wstring& id)
{
    ++m_outstanding[std::make_pair(deviceId, id)];
    auto* request = new TreeChildrenRequest();
    request->faccId = deviceId;
    if (IsPcHostedDevice(deviceId)) request->path = id;
    else request->labelId = WideToAnsi(id);
    request->offset = 0;
    request->requester = 1;
    postListing(request);
}

void NasTreeUI::OnItemExpand(CommonTreeItem* item)
{
    if (item == root) return;
    std::string deviceId;
    if (deviceItems.findKey(item, deviceId)) {
        ProcessHelper& ph = SaveFamily::context().engine;
        if (!ph.isDeviceConnected(deviceId)) {
            WeakHintUI::getMainInstance()->show(ph.getDeviceDisplayName(deviceId) + L" 设备未连接", true);
            updateDeviceState(deviceId, false);
            return;
        }
        requestSaveTreeChildren(deviceId, deviceRootId(deviceId));
        return;
    }
    auto it = nodeRecords.find(item);
    if (it != nodeRecords.end()) requestSaveTreeChildren(it->second.deviceId, it->second.id);
}

void NasTreeUI::OnItemClick(CommonTreeItem* item)
{
    auto it = nodeRecords.find(item);
    if (it == nodeRecords.end()) return;
    const DeviceTreeNode& record = it->second;
    if (onDestination) onDestination(record.deviceId, record.id, record.parentId, record.node);
}

void NasTreeUI::eraseRecords(const std::list<CommonTreeItem*>& removed)
{
    for (CommonTreeItem* row : removed) {
        auto it = nodeRecords.find(row);
        if (it == nodeRecords.end()) continue;
        auto byKey = nodeItems.find(it->second);
        if (byKey != nodeItems.end() && byKey->second == row) nodeItems.erase(byKey);
        nodeRecords.erase(it);
    }
}

void NasTreeUI::forgetRequests(const std::string& deviceId)
{
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();)
        it = it->first.first == deviceId ? m_outstanding.erase(it) : std::next(it);
    for (auto it = m_answering.begin(); it != m_answering.end();)
        it = it->first == deviceId ? m_answering.erase(it) : std::next(it);
}
