// The frame shared by the three browse views (file pane, folder/label pane,
// device-root view): waiting, empty, search-empty, retry and content panels;
// the tile list and the table, each with its pager; paging, search,
// refresh, header sorting, selection, removal, drag-out and inline rename.
// What a view shows for a result is in the views themselves.
#pragma once

#include "engine/FileServiceRecords.h"
#include "window_links/BrowsePane.h"
#include "ui/base/ButtonBaseUI.h"
#include "ui/base/TwoWayMap.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class BrowseListItem;
class CommonContainer;
class CommonListItem;
class CommonListUI;
class CommonRetryUI;
class CommonSearchUI;
class CommonTableHeaderButton;
class CommonTableName;
class CommonTableRow;
class CommonTableUI;
class CommonWaitingUI;
class PageUI;

class BrowseView : public ButtonBaseUI, public BrowsePane {
public:
    BrowseView(BrowseKind kind, int instance);
    ~BrowseView() override;

    const BrowseKind kind;
    // 0 the live instance, 1 the stacked one.
    const int instance;
    int dpiIndex = 1;

    CommonWaitingUI* waitingPanel = nullptr;
    CVerticalLayoutUI* emptyPanel = nullptr;
    CLabelUI* emptyText = nullptr;
    CVerticalLayoutUI* searchEmptyPanel = nullptr;
    CommonRetryUI* retryPanel = nullptr;
    CVerticalLayoutUI* contentPanel = nullptr;
    CommonSearchUI* searchBox = nullptr;
    CVerticalLayoutUI* tilePanel = nullptr;
    CommonListUI* tileList = nullptr;
    PageUI* tilePager = nullptr;
    CVerticalLayoutUI* tablePanel = nullptr;
    CommonTableUI* table = nullptr;
    PageUI* tablePager = nullptr;
    // Header columns that sort: 名称 (type 0) and 修改时间 (type 2).
    CommonTableHeaderButton* nameColumn = nullptr;
    CommonTableHeaderButton* timeColumn = nullptr;

    // The listing shown.
    std::string deviceId;
    std::string labelId;
    std::wstring path;
    TwoWayMap<std::wstring, CommonTableRow*> rowIds;
    TwoWayMap<std::wstring, CommonListItem*> tileIds;
    std::map<std::wstring, Json::Value> items;

    void hideAllPanels();
    void showTileView();
    void showListView();
    // showTileView or showListView by the view's tile/list setting.
    void showByMode() override;
    void showWaiting() override;
    // The retry panel with the text (or the default failure text).
    void showFailure(const std::wstring& text);
    bool tileMode() const;

    void refresh() override;
    // The place on screen listed again after a change of the user's own
    // there finished: no waiting panel, and the page, search text, scroll
    // position and selection (of the items still listed) are kept. While
    // such a listing is on its way, more calls make one more after it, so a
    // burst of changes costs two listings at most.
    void relistKeeping();
    // A page was shown here: a relist ends (its scroll position and
    // selection restored) and the one asked for meanwhile is posted.
    void afterPageShown();
    // A page past the first without entries (its last entries went since
    // the offset was stored): asks for the last page that has entries, the
    // first when none has, and says so; the empty page is not shown.
    bool turnBackFromEmptyPage(const Json::Value& list, std::int64_t count, std::int64_t offset, std::int64_t limit);
    // Waiting panel, search box emptied, and a listing of the place asked
    // for (the view's device and place become that place's).
    void listPlace(const std::string& device, const std::string& label, const std::wstring& place,
                   std::int64_t offset, int linkGroup);
    void requestPage(std::int64_t offset);
    void onSearch(const std::wstring& text);
    std::wstring getSearchKeyword() const override;
    void clearOwnSearchText();

    Json::Value getSelectedItems() const;
    void selectAll();
    void clearOwnSelection();
    void removeItems(const std::list<std::wstring>& ids);
    // Opens the one selected item, as its double click does.
    void openSelected();
    // Opens the inline rename of a listed item (no effect for an unknown id
    // or in the device-root view).
    void startRename(const std::wstring& id) override;
    void clearSearch() override {}

    // Whether a listing for this device and place may be shown here: while
    // this view waits for a place it asked for, only that place; otherwise
    // the place the navigator is at. Any other answer is late or for
    // somewhere else. An accepted answer ends the wait.
    bool acceptsListing(const std::string& device, const std::string& label, const std::wstring& place);
    // Remembers the place of a listing this view asks for.
    void expectListing(const std::string& device, const std::string& label, const std::wstring& place) override;

    BrowseKind paneKind() const override { return kind; }
    void setDeviceId(const std::string& device) override { deviceId = device; }

    void getSort(std::int32_t& type, bool& asc) const;
    void setSort(std::int32_t type, bool asc);
    void setHeaderArrows();

    void OnRightClick() override;

    // Whether the device id names a PC-hosted device.

protected:
    // A new page: rows, tiles and the three maps emptied.
    void beginPage();
    CommonTableRow* addItemRow(const std::wstring& id, const std::wstring& name, bool keepExtension,
                               CommonTableName** cellOut);
    BrowseListItem* addItemTile(const std::wstring& id, const std::wstring& name, bool isFile);
    // A page of labels (hardware) or folders (PC-hosted) replacing the
    // view's items; the root view counts the folders it got.
    void showLabelPage(const LabelListResult& result);
    void showPathPage(const PathListResult& result, bool rootView);
    // A page of labels or folders: rows with time cells and tiles.
    void fillFolderPage(const Json::Value& list, bool pc);
    // The ids of the items selected in the look shown (tiles or table), an
    // empty id for a control that is no longer listed.
    std::vector<std::wstring> shownSelectionIds() const;
    // Pager texts and paging of both pagers.
    void finishPaging(const std::wstring& countText, std::int64_t count, std::int64_t offset, std::int64_t limit);
    // Posts a listing of the place with the view's list task.
    void postListing(const std::string& device, const std::string& label, const std::wstring& place,
                     std::int64_t offset, const std::wstring& keyword, int linkGroup);
    // The instance the layout byte picks among this view's kind.
    virtual BrowseView* pickInstance() = 0;
    virtual void openItem(const std::wstring& id) = 0;
    virtual void afterSelectionChanged(bool ownSelectionEmpty) = 0;

private:
    CVerticalLayoutUI* buildEmptyPanel(const wchar_t* picture, const wchar_t* text, int w, int h, CLabelUI** label);
    void addHeaderColumn(const wchar_t* title, bool sortable);
    std::wstring idOfControl(CControlUI* control) const;

    static BrowseView* ownerOf(CControlUI* control);
    static void onPagerPage(std::int64_t offset, void* context);
    static void onSearchBox(const std::wstring& text, void* context, bool changed);
    static void onHeaderClick(CommonTableHeaderButton* button, bool arrowNotChecked);
    static void onHeaderHover(CommonTableHeaderButton* button, bool inside);
    static void onContainerSelection(CommonContainer* container, void* context);
    static std::wstring onContainerDragName(CommonContainer* container);
    static bool onContainerDragOut(CommonContainer* container, const std::wstring& folder);
    static void onTileDoubleClick(CommonListUI* list, CommonListItem* item);
    static void onRowDoubleClick(CommonTableUI* table, CommonTableRow* row);
    static void onTableRenamed(const std::wstring& newName, void* row);

    std::vector<std::wstring> selectedIds() const;

    bool m_relisting = false;
    bool m_relistAgain = false;
    std::string m_relistDevice;
    std::string m_relistLabel;
    std::wstring m_relistPlace;
    std::vector<std::wstring> m_keptSelection;
    SIZE m_keptTableScroll{};
    SIZE m_keptTileScroll{};

    std::string m_expectDevice;
    std::string m_expectLabel;
    std::wstring m_expectPlace;
    bool m_expecting = false;
};

// Sizes of the browse views by DPI index (rows 1 to 9; others take row 2).
struct BrowseSizes {
    int fileEmptyW, fileEmptyH, labelEmptyW, labelEmptyH, searchEmptyW, searchEmptyH, textRowH, searchH, tileW,
        tileH, pagerH, nameWidth, timeWidth;
};
BrowseSizes browseSizes(BrowseKind kind, int dpiIndex);
