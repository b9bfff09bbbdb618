/*
 * Holds the home page's device cards, keyed by device id, in a tile layout that shares the page
 * with a waiting panel; showCards and showWaiting swap which one is visible. addOrUpdateDevice
 * creates or refreshes a card, and on every call it also registers and posts the device's picture
 * and connection jobs to the engine. openDevice sends a connected device into the main window, or
 * shows a hint when the device is not connected.
 */
#include "engine/FileServiceRoutes.h"
#include "engine/EngineRoutes.h"
#include "home/HomeDevicesUI.h"

#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "ui/common/HomeDeviceItem.h"
#include "engine/DeviceConnection.h"
#include "home/HomeFamily.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/ItemJson.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/WeakHintUI.h"

namespace {
// The DPI index read when the page is built; it picks the card tile size.
int g_listDpiIndex = 1;
}  // namespace

HomeDevicesUI* HomeDevicesUI::getInstance()
{
    // Owned by the main window's layout once placed there.
    static HomeDevicesUI* instance = new HomeDevicesUI();
    return instance;
}

HomeDevicesUI::HomeDevicesUI()
{
    // The index is read before the tile size is set, because HomeDeviceItem::tileSize takes it.
    g_listDpiIndex = getDpiScaleIndex();
    SetInset(RECT{12, 12, 12, 12});
    tiles = new CTileLayoutUI();
    Add(tiles);
    tiles->EnableScrollBar(true, false);
    skinScrollBars(tiles);
    tiles->SetChildPadding(20);
    tiles->SetItemSize(HomeDeviceItem::tileSize(g_listDpiIndex));
    waiting = new CommonWaitingUI();
    Add(waiting);
}

std::string HomeDevicesUI::pictureUrl(const Json::Value& device)
{
    // A device value that is not an object, or an icon that is not a string, gives an empty
    // address.
    const Json::Value& icon = device.isObject() ? device["icon"] : Json::Value();
    return icon.isString() ? icon.asString() : std::string();
}

void HomeDevicesUI::addOrUpdateDevice(const Json::Value& device)
{
    const std::string faccid = DeviceIdOf(device);
    ProcessHelper& ph = HomeFamily::context().engine;
    HomeDeviceItem* card = findCard(faccid);
    // A new card starts in the connecting state. An existing card is set back to connecting only
    // when the engine reports the device is not connected, so a live card keeps its state.
    if (!card) {
        card = new HomeDeviceItem(HomeFamily::context().deviceCards);
        card->SetPadding(RECT{0, 0, 0, 10});
        card->buildCard();
        card->setDevice(device);
        tiles->Add(card);
        card->setConnecting();
        cards[faccid] = card;
        card->onOpen = &HomeDevicesUI::openDevice;
    } else {
        card->setDevice(device);
        if (!ph.isDeviceConnected(faccid)) card->setConnecting();
    }
    // The picture and connection jobs are posted on every call, for new and existing cards alike.
    // Each goes to a queue named after the device id plus a suffix.
    int pictureQueue = ph.registerTaskQueue(faccid + QueueSuffix::DEVICE_THUMBNAIL, TASK_DEVICE_THUMBNAIL);
    ph.post(kDeviceThumbnail, pictureQueue, new DeviceThumbnailJob{pictureQueue, faccid, pictureUrl(device)}, LINK_GROUP_NONE);
    int connectQueue = ph.registerTaskQueue(faccid + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.post(kConnectInfo, connectQueue, new DeviceJob{faccid, connectQueue}, LINK_GROUP_NONE);
}

std::vector<std::string> HomeDevicesUI::getDeviceIds() const
{
    std::vector<std::string> ids;
    // The ids come out in the map's ascending string order.
    for (const auto& [id, card] : cards) ids.push_back(id);
    return ids;
}

HomeDeviceItem* HomeDevicesUI::findCard(const std::string& faccid) const
{
    auto it = cards.find(faccid);
    return it == cards.end() ? nullptr : it->second;
}

void HomeDevicesUI::removeCard(const std::string& faccid)
{
    auto it = cards.find(faccid);
    // An unknown id leaves the page unchanged.
    if (it == cards.end()) return;
    tiles->Remove(it->second);
    cards.erase(it);
}

void HomeDevicesUI::showCards()
{
    waiting->SetVisible(false);
    tiles->SetVisible(true);
}

void HomeDevicesUI::showWaiting()
{
    tiles->SetVisible(false);
    waiting->SetVisible(true);
}

void HomeDevicesUI::openDevice(const std::string& faccid)
{
    ProcessHelper& ph = HomeFamily::context().engine;
    // A device that is not connected only gets the hint. A connected one is selected, its root is
    // pushed, and then its root listings are posted, in that order.
    if (!ph.isDeviceConnected(faccid)) {
        WeakHintUI::getMainInstance()->show(ph.getDeviceDisplayName(faccid) + L" 设备未连接", true);
        return;
    }
    MainWindowHost& main = HomeFamily::context().mainWindow;
    main.selectDevice(faccid, true);
    main.pushDeviceRoot(faccid);
    main.postDeviceRootListings(faccid);
}
