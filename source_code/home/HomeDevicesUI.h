// HomeDevicesUI: the home page, one card per bound device in a tile layout,
// with a waiting panel until the first device list arrives. Adding a card
// also starts the work on its device (picture and connection queues).
#pragma once

#include "platform/ui/UIContainer.h"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

class CommonWaitingUI;
class HomeDeviceItem;

class HomeDevicesUI : public CContainerUI {
public:
    static HomeDevicesUI* getInstance();

    void addOrUpdateDevice(const Json::Value& device);
    std::vector<std::string> getDeviceIds() const;
    static void openDevice(const std::string& faccid);

    HomeDeviceItem* findCard(const std::string& faccid) const;
    void removeCard(const std::string& faccid);
    void showCards();
    void showWaiting();
    bool hasCards() const { return !cards.empty(); }

    std::map<std::string, HomeDeviceItem*> cards;
    CTileLayoutUI* tiles = nullptr;
    CommonWaitingUI* waiting = nullptr;

    // The address a device picture is fetched from: the device list's own,
    // unchanged (an https address stays https).
    static std::string pictureUrl(const Json::Value& device);

private:
    HomeDevicesUI();
};
