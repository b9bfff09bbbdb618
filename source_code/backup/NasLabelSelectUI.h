// The destination picker "自动备份到": the connected bound devices as
// cards, then the labels (hardware device) or folders (PC-hosted device)
// of one device as a tree loaded level by level. It writes its choice
// straight into the backup settings window: showing a device's tree sets
// the destination device, clicking a node the destination id and text.
// One picker per process, built hidden on first use and hidden, never
// destroyed, when closed.
#pragma once

#include "platform/ui/UIContainer.h"
#include "ui/base/TwoWayMap.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonTreeUI.h"

#include <json/value.h>

#include <set>
#include <string>

class CommonListUI;
class CommonMainButton;
class CommonSecondButton;
class CommonWaitingUI;

class NasLabelTreeUI : public CommonTreeUI {
public:
    ~NasLabelTreeUI() override;
    void OnItemClick(CommonTreeItem* item) override;
    void OnItemExpand(CommonTreeItem* item) override;
    // The names of the item and its ancestors, root first, joined by "\".
    std::wstring getNodePath(CommonTreeItem* item);
    // Removes every row.
    void clearRows();
};

class NasLabelSelectUI : public WindowBaseUI {
public:
    static NasLabelSelectUI* getInstance();
    // The picker when it was made already; null otherwise.
    static NasLabelSelectUI* existingInstance();

    CControlUI* titleRow = nullptr;
    CLabelUI* titleLabel = nullptr;
    CommonListUI* deviceList = nullptr;
    NasLabelTreeUI* tree = nullptr;
    CommonWaitingUI* waitingPanel = nullptr;
    TwoWayMap<std::wstring, CommonTreeItem*> nodes;
    CommonSecondButton* newFolderButton = nullptr;
    CommonMainButton* okButton = nullptr;
    CommonSecondButton* cancelButton = nullptr;
    CommonSecondButton* backButton = nullptr;
    // A tree (loading or loaded) is the page on show; answers are taken
    // only then.
    bool treeShown = false;

    void showDevices();
    void showTree(const std::string& device, bool fromBackupWindow);
    static void onDeviceChosen(const std::string& device);
    // One page of children; dropped unless it belongs to the tree on show.
    void onTreeNodesLoaded(const std::string& faccId, const std::wstring& nodeId, const Json::Value& reply);
    void setOkEnabled(bool enabled);

    static void onOkClicked(void* context);
    static void onCancelClicked(void* context);
    static void onBackClicked(void* context);

    bool OnCloseQuery() override;

    static int dpiIndex;

private:
    NasLabelSelectUI();
    ~NasLabelSelectUI() override;
    void buildTitleBar(CContainerUI* layout);
    void buildContent(CContainerUI* layout);
    void buildButtonRow(CContainerUI* layout);
    void clearTree();
    // Ids of the rows right below parent (the roots when parent is null).
    std::set<std::wstring> idsBelow(CommonTreeItem* parent) const;
};
