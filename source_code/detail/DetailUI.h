// DetailUI: the details window of one item of a device: a file, a folder of
// a PC-hosted device or a label of a hardware device. The upper part comes
// from the item's JSON as the caller holds it; for a hardware device the
// window asks the device for the item's labels (and, for a label, how many
// sub-labels and files it holds). One window per item: a second request for
// the same item brings the open window to the front. Closing destroys it.
#pragma once

#include "ui/base/WindowBaseUI.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CListUI;
class CommonEdit;
class CommonImage;
class CommonWaitingUI;
struct DetailsResult;

struct DetailWindowKey {
    std::string deviceId;
    std::wstring itemId;
    bool isFile = false;

    bool operator<(const DetailWindowKey& other) const
    {
        if (deviceId != other.deviceId) return deviceId < other.deviceId;
        if (itemId != other.itemId) return itemId < other.itemId;
        return isFile < other.isFile;
    }
};

class DetailUI : public WindowBaseUI {
public:
    // Open or re-show the window of the item (UI thread).
    static void showFileDetails(const std::string& deviceId, const Json::Value& item);
    static void showFolderDetails(const std::string& deviceId, const Json::Value& item);

    // The dispatcher's side of TASK_GET_DETAILS: the result goes to the
    // window that asked, and only while that window is open; a result for a
    // closed window is dropped untouched.
    static void applyResult(const DetailsResult& result);

    void updateFileDetails(const Json::Value& reply);
    void updateFolderDetails(const Json::Value& reply);

    // The key of an item (its id: PC-hosted path with single backslashes,
    // or the hardware file / label id in decimal).
    static DetailWindowKey makeKey(const std::string& deviceId, const Json::Value& item, bool isFile);

    // Registry of the open windows (UI thread only).
    static std::map<DetailWindowKey, DetailUI*> windowsByKey;
    static std::map<DetailUI*, DetailWindowKey> keysByWindow;
    static bool findWindow(const DetailWindowKey& key, DetailUI*& window);
    static void registerWindow(const DetailWindowKey& key, DetailUI* window);
    static void unregisterWindow(DetailUI* window);

    // Fields (null until the window is built).
    CLabelUI* containsValue = nullptr;
    CLabelUI* titleLabel = nullptr;
    CControlUI* titleIcon = nullptr;
    CommonEdit* nameBox = nullptr;
    CommonImage* icon = nullptr;
    CommonWaitingUI* waitingPanel = nullptr;
    CListUI* labelList = nullptr;
    // The value labels of the info rows, in order (read by tests and
    // screenshots).
    std::vector<CLabelUI*> infoValues;
    std::vector<CLabelUI*> infoCaptions;

    // What a request carries as its window: a number that names this window
    // for its whole life and is never given to another one, so a result
    // that outlived its window can never reach a newer window that happens
    // to sit at the same address.
    void* requestTag() const { return reinterpret_cast<void*>(m_ticket); }

    bool OnCloseQuery() override;
    void OnFinalMessage(HWND hWnd) override;

    // Title-bar callbacks (context = the window).
    static void onCloseClicked(void* context);

    // The DPI index copy shared by every details window.
    static int dpiIndex;

private:
    DetailUI();
    ~DetailUI() override;

    static void show(const std::string& deviceId, const Json::Value& item, bool isFile);
    void buildFileDetails(const std::string& deviceId, const Json::Value& item);
    void buildFolderDetails(const std::string& deviceId, const Json::Value& item);
    void buildWindow(const std::string& deviceId, const Json::Value& item, bool isFile);
    void buildTitleBar(CContainerUI* layout);
    void buildNameRow(CContainerUI* layout);
    void buildLabelArea(CContainerUI* layout);
    CLabelUI* addInfoRow(CContainerUI* layout, const std::wstring& caption, const std::wstring& value);
    void applyLabels(const Json::Value& labels, bool folderTable);

    std::uintptr_t m_ticket = 0;
};
