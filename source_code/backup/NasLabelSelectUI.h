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
#include "ui/base/WindowInstance.h"
#include "ui/common/CommonTreeUI.h"

#include <json/value.h>

#include <set>
#include <string>
#include <vector>

class CommonListUI;
class CommonMainButton;
class CommonRetryUI;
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

class NasLabelSelectUI : public WindowBaseUI, public SingleWindow<NasLabelSelectUI> {
public:
    CControlUI* titleRow = nullptr;
    CLabelUI* titleLabel = nullptr;
    CommonListUI* deviceList = nullptr;
    NasLabelTreeUI* tree = nullptr;
    CommonWaitingUI* waitingPanel = nullptr;
    // In place of the tree when the device's first level could not be
    // listed; its button asks again.
    CommonRetryUI* retryPanel = nullptr;
    // Below the tree: says that a node's children could not be listed (the
    // node closes again, so expanding it asks again); hidden otherwise.
    CLabelUI* failureLabel = nullptr;
    TwoWayMap<std::wstring, CommonTreeItem*> nodes;
    CommonSecondButton* newFolderButton = nullptr;
    CommonMainButton* okButton = nullptr;
    CommonSecondButton* cancelButton = nullptr;
    CommonSecondButton* backButton = nullptr;
    // A tree (loading or loaded) is the page on show; answers are taken
    // only then.
    bool treeShown = false;
    // Nodes of the tree on show asked for and not answered yet, oldest
    // first. The queue serves only the newest request waiting, so after
    // each answer the others are asked again (the newest last).
    std::vector<std::wstring> waitingNodes;

    // Asks for a node's children of the tree on show.
    void requestChildren(const std::wstring& nodeId);

    void showDevices();
    void showTree(const std::string& device, bool fromBackupWindow);
    static void onDeviceChosen(const std::string& device);
    // One page of children; dropped unless it belongs to the tree on show.
    void onTreeNodesLoaded(const std::string& faccId, const std::wstring& nodeId, const Json::Value& reply);
    // The children of a node could not be listed (the device did not
    // answer in time, refused or is gone); dropped unless the node belongs
    // to the tree on show.
    void onTreeNodesFailed(const std::string& faccId, const std::wstring& nodeId);
    // 重新加载 of the failure panel: the device's first level again.
    static void onRetryClicked(void* context);
    // The text of the failure line; empty hides it.
    void setFailureText(const std::wstring& text);
    void setOkEnabled(bool enabled);

    static void onOkClicked(void* context);
    static void onCancelClicked(void* context);
    static void onBackClicked(void* context);

    bool OnCloseQuery() override;

    static int dpiIndex;

private:
    friend class SingleWindow<NasLabelSelectUI>;
    NasLabelSelectUI();
    ~NasLabelSelectUI() override;
    void buildTitleBar(CContainerUI* layout);
    void buildContent(CContainerUI* layout);
    void buildButtonRow(CContainerUI* layout);
    void clearTree();
    // Which of the waiting sign, the retry panel and the tree shows.
    void showTreePage(CControlUI* page);
    // An answer (or failure) for the node came: it waits no more, and the
    // nodes still waiting are asked again.
    void nodeAnswered(const std::wstring& nodeId);
    // Ids of the rows right below parent (the roots when parent is null).
    std::set<std::wstring> idsBelow(CommonTreeItem* parent) const;
};
