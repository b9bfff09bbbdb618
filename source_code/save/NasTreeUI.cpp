#include "engine/FileServiceRoutes.h"
#include "save/SaveFamily.h"
#include "save/NasTreeUI.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/HttpResult.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "store/DBHelper.h"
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
    if (v.isIntegral() && !(v.isUInt64() && !v.isInt64())) {
        const std::string digits = std::to_string(v.asInt64());
        return std::wstring(digits.begin(), digits.end());
    }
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
    // The device's keys lie together, its id first in the key's order.
    DeviceTreeNode first;
    first.deviceId = deviceId;
    for (auto it = nodeItems.lower_bound(first); it != nodeItems.end() && it->first.deviceId == deviceId;) {
        forgetRecord(it->second);
        it = nodeItems.erase(it);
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
    // A new listing reads the setting its label rows' picture follows.
    m_labelMode = -1;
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

void NasTreeUI::addLabelNode(TreeNodeData data)
{
    Json::Value entries(Json::arrayValue);
    entries.append(std::move(data.node));
    addListedEntries(data.deviceId, Utf8ToWide(data.labelId), Utf8ToWide(data.labelParentId), entries, true);
}

void NasTreeUI::addPathNode(TreeNodeData data)
{
    Json::Value entries(Json::arrayValue);
    entries.append(std::move(data.node));
    addListedEntries(data.deviceId, data.path, data.pathParentId, entries, false);
}

CommonTreeItem* NasTreeUI::listedRow(const std::string& deviceId, const std::wstring& listed,
                                     const std::wstring& listedParent) const
{
    return listed == deviceRootId(deviceId) ? findRow(deviceId, listed, std::wstring())
                                            : findRow(deviceId, listed, listedParent);
}

void NasTreeUI::addListedEntries(const std::string& deviceId, const std::wstring& listed,
                                 const std::wstring& listedParent, const Json::Value& entries, bool labels)
{
    if (!entries.isArray()) return;
    CommonTreeItem* parent = listedRow(deviceId, listed, listedParent);
    if (!parent) return;

    // The page's rows are made in steps, each over the whole page: its
    // records, the new rows, their places in the tree, then their texts and
    // pictures. Row by row, every row ran through all of that code at once
    // (more than the processor keeps at hand) and took half as long again.
    struct Listed {
        DeviceTreeNode record;
        std::wstring name;
        CommonTreeItem** row;  // the row under `parent` with the record's id
        bool fresh;
    };
    std::vector<Listed> page;
    page.reserve(entries.size());
    for (const Json::Value& entry : entries) {
        DeviceTreeNode record;
        record.id = labels ? labelIdText(JsonMember(entry, "label_id")) : DecodeDevicePath(JsonText(entry, "path"));
        // An entry that names no label or folder cannot be a destination.
        if (record.id.empty()) continue;
        record.deviceId = deviceId;
        record.parentId = listed;
        record.node = entry;
        record.row = parent;
        std::wstring name = labels ? Utf8ToWide(JsonText(entry, "name")) : DecodeDeviceText(JsonText(entry, "name"));
        // The same child listed again under the same row (a page that
        // overlaps the one before, or an entry the device repeats, even
        // within one page): the row is brought up to date, never doubled.
        // Under another row of the same label it is a row of its own.
        auto [known, fresh] = m_children.try_emplace(ChildKey{parent, record.id}, nullptr);
        page.push_back(Listed{std::move(record), std::move(name), &known->second, fresh});
    }
    for (Listed& l : page)
        if (l.fresh) *l.row = new CommonTreeItem();
    for (Listed& l : page)
        if (l.fresh) addChild(parent, *l.row, false);
    const wchar_t* picture = labels ? labelPicture() : L"png/folder_4.png";
    for (Listed& l : page) {
        CommonTreeItem* row = *l.row;
        if (l.fresh) {
            row->showEntry(l.name, picture);
        } else {
            row->label->SetText(l.name.c_str());
            row->setToolTip(l.name);
        }
    }
    for (Listed& l : page) {
        DeviceTreeNode& record = l.record;
        // The key alone: its node is the record's.
        nodeItems[DeviceTreeNode{record.deviceId, record.id, record.parentId, Json::Value(), nullptr}] = *l.row;
        nodeRecords[*l.row] = std::move(record);
    }
}

const wchar_t* NasTreeUI::labelPicture()
{
    if (m_labelMode < 0) m_labelMode = SaveFamily::context().store.isLabelMode() ? 1 : 0;
    return m_labelMode ? L"png/folder_2.png" : L"png/folder_4.png";
}

std::vector<std::pair<std::wstring, CommonTreeItem*>> NasTreeUI::rowsOf(const std::string& deviceId,
                                                                         const std::wstring& id) const
{
    // The keys of one (device, id) lie together, the parent's id last in
    // the key's order.
    DeviceTreeNode first;
    first.deviceId = deviceId;
    first.id = id;
    std::vector<std::pair<std::wstring, CommonTreeItem*>> rows;
    for (auto it = nodeItems.lower_bound(first);
         it != nodeItems.end() && it->first.deviceId == deviceId && it->first.id == id; ++it)
        rows.emplace_back(it->first.parentId, it->second);
    return rows;
}

void NasTreeUI::finishLoading(const std::string& deviceId, const std::wstring& id)
{
    for (const auto& [parentId, row] : rowsOf(deviceId, id)) markNodeLoaded(deviceId, parentId, id);
    if (id == deviceRootId(deviceId)) markNodeLoaded(deviceId, std::wstring(), id);
}

void NasTreeUI::markNodeLoaded(const std::string& deviceId, const std::wstring& parentId, const std::wstring& id)
{
    if (CommonTreeItem* row = findRow(deviceId, id, parentId)) row->onChildrenLoaded();
}

void NasTreeUI::onNodeLoadFailed(const std::string& deviceId, const std::wstring& id)
{
    std::vector<CommonTreeItem*> rows;
    for (const auto& [parentId, row] : rowsOf(deviceId, id)) rows.push_back(row);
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
        forgetRecord(row);
    }
}

void NasTreeUI::forgetRecord(CommonTreeItem* row)
{
    auto it = nodeRecords.find(row);
    if (it == nodeRecords.end()) return;
    auto child = m_children.find(ChildKey{it->second.row, it->second.id});
    if (child != m_children.end() && child->second == row) m_children.erase(child);
    nodeRecords.erase(it);
}

void NasTreeUI::forgetRequests(const std::string& deviceId)
{
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();)
        it = it->first.first == deviceId ? m_outstanding.erase(it) : std::next(it);
    for (auto it = m_answering.begin(); it != m_answering.end();)
        it = it->first == deviceId ? m_answering.erase(it) : std::next(it);
}
