// SaveWindow: "转存到其他设备", the one window that copies the items the
// user selected on one device to a label or folder chosen in the tree of
// all bound devices (another device, or another place on the same device).
// Created hidden on first use, hidden (never destroyed) when closed; the
// main window is disabled while it is shown.
#pragma once

#include "ui/base/WindowBaseUI.h"
#include "ui/base/WindowInstance.h"
#include "ui/common/DeviceTreeRecords.h"

#include <json/value.h>

#include <string>
#include <vector>

class CommonCloseWindowButton;
class CommonMainButton;
class CommonSecondButton;
class NasTreeUI;

class SaveWindow : public WindowBaseUI, public SingleWindow<SaveWindow> {
public:
    // A device card showed its device online (true) or not: the tree
    // follows, except the source device's row (it keeps the state it had
    // when the window opened); a destination on a device that went
    // offline, the source included, is cleared. No window: nothing.
    static void onDeviceCardState(const std::string& deviceId, bool online);

    NasTreeUI* tree = nullptr;
    std::vector<std::string> knownDeviceIds;
    std::string sourceDeviceId;
    std::vector<Json::Value> items;
    bool itemsAreFolders = false;
    std::string destinationDeviceId;
    std::wstring destinationId;

    CLabelUI* titleLabel = nullptr;
    CommonCloseWindowButton* closeButton = nullptr;
    CommonMainButton* okButton = nullptr;
    CommonSecondButton* cancelButton = nullptr;

    // Shows the window for these items (selection of a browse view or one
    // node of the navigation tree).
    void open(const std::string& sourceDeviceId, std::vector<Json::Value> items, bool itemsAreFolders);
    void addDevice(const Json::Value& device);
    // The device left the account: its row goes, and a destination on it is
    // cleared with 确定 disabled.
    void removeDevice(const std::string& deviceId);
    void addLabelNode(TreeNodeData data);
    void addPathNode(TreeNodeData data);
    void setDestination(const std::string& deviceId, const std::wstring& id, const std::wstring& parentId,
                        const Json::Value& node);
    void onOkClick();
    void cancel();
    // No destination any more: 确定 is disabled until the next choice.
    void clearDestination();

    bool OnCloseQuery() override;

    // The modal message box of the refusal (tests replace it).
    static void (*messageBox)(const std::wstring& text, const std::wstring& caption);

private:
    friend class SingleWindow<SaveWindow>;
    SaveWindow();
    void buildTitleRow(CContainerUI* layout);
    void buildButtonRow(CContainerUI* layout);
    void hideAndReturnToMain();
};
