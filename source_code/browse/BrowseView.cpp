/*
 * Builds and drives one browse view: stacked panels (waiting, empty, search-empty, retry, and
 * content holding a tile list and a table, each with a pager), of which one set is visible at a
 * time. A listing goes out through postListing, which first records the expected place, so that
 * acceptsListing can later reject late or foreign answers. The derived views fill a page with
 * beginPage, addItemRow and addItemTile, and afterPageShown then ends a relist begun by
 * relistKeeping. Static callbacks of the tile list, table and header buttons find their view
 * through the owners() map, filled in the constructor and emptied in the destructor. Sort order is
 * read and stored through the settings functions, and search, refresh, relist and drag-out act on
 * the instance pickInstance returns.
 */
#include "engine/FileServiceRoutes.h"
#include "engine/TransferRoutes.h"
#include "browse/BrowseView.h"
#include "browse/BrowseFamily.h"
#include "engine/DeviceConnection.h"

#include "browse/BrowseItems.h"
#include "browse/BrowseListItem.h"
#include "browse/BrowseSettings.h"
#include "engine/ProcessHelper.h"
#include "results/TaskRecords.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"
#include "platform/ui/UIList.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/PageUI.h"
#include "ui/common/WeakHintUI.h"

#include <set>

namespace {

// Rows of sizes, one per DPI index 1 to 9, in the field order of BrowseSizes; browseSizes picks
// the row and adjusts some root-view fields.
constexpr BrowseSizes kViewSizes[9] = {
    {47, 57, 71, 55, 76, 66, 21, 38, 110, 160, 42, 240, 140},
    {57, 67, 81, 65, 86, 76, 25, 45, 120, 170, 53, 250, 150},
    {67, 77, 91, 75, 96, 86, 28, 55, 130, 180, 64, 260, 160},
    {67, 77, 91, 75, 96, 86, 31, 65, 140, 190, 74, 270, 170},
    {77, 87, 101, 85, 106, 96, 34, 75, 150, 200, 84, 280, 180},
    {77, 87, 101, 85, 106, 96, 37, 85, 160, 210, 94, 290, 190},
    {87, 97, 111, 95, 116, 106, 40, 95, 170, 220, 104, 300, 200},
    {87, 97, 111, 95, 116, 106, 43, 105, 180, 230, 114, 310, 210},
    {97, 107, 121, 105, 126, 116, 47, 115, 190, 240, 124, 320, 220},
};

// Which view a tile list, table or header column belongs to.
std::map<CControlUI*, BrowseView*>& owners()
{
    // Allocated on first use and never freed, so the lookups of the static callbacks and the
    // erasures in ~BrowseView find it whenever they run.
    static auto* map = new std::map<CControlUI*, BrowseView*>();
    return *map;
}

// A separator one pixel high, filled with the given ARGB colour; it goes under the search box and
// above the pagers.
CControlUI* line(DWORD color)
{
    auto* c = new CControlUI();
    c->SetFixedHeight(1);
    c->SetBkColor(color);
    return c;
}

}  // namespace

BrowseSizes browseSizes(BrowseKind kind, int index)
{
    // An index outside 1..9 falls back to the second row. Example: index 0 or 12 gives
    // kViewSizes[1], and index 9 gives kViewSizes[8].
    BrowseSizes s = index >= 1 && index <= 9 ? kViewSizes[index - 1] : kViewSizes[1];
    // Only the root view at indexes 8 and 9 gets its own empty-picture sizes, and at 9 also its
    // own text row height. Example: Root at 9 takes row 9 but with labelEmptyW 131 and textRowH 49
    // instead of that row's 121 and 47.
    if (kind == BrowseKind::Root && index == 8) {
        s.labelEmptyW = 121, s.labelEmptyH = 105, s.searchEmptyW = 126, s.searchEmptyH = 116;
    } else if (kind == BrowseKind::Root && index == 9) {
        s.labelEmptyW = 131, s.labelEmptyH = 115, s.searchEmptyW = 136, s.searchEmptyH = 126, s.textRowH = 49;
    }
    return s;
}

BrowseView::BrowseView(BrowseKind k, int inst) : kind(k), instance(inst)
{
    // The index is stored so that buildEmptyPanel looks up the same size row as the constructor.
    dpiIndex = getDpiScaleIndex();
    const BrowseSizes s = browseSizes(kind, dpiIndex);
    SetBkColor(0xFFFFFFFF);

    waitingPanel = new CommonWaitingUI();
    Add(waitingPanel);

    // Files views use their own picture, text and size fields for the empty panel; Labels and Root
    // share the label ones.
    const bool files = kind == BrowseKind::Files;
    emptyPanel = buildEmptyPanel(files ? L"png/empty_6.png" : L"png/empty_4.png",
                                 files ? L"该目录下没有文件" : L"该目录下没有子目录", files ? s.fileEmptyW : s.labelEmptyW,
                                 files ? s.fileEmptyH : s.labelEmptyH, &emptyText);
    // No label pointer is kept for the search-empty panel, unlike emptyText for the plain empty
    // panel.
    searchEmptyPanel =
        buildEmptyPanel(L"png/empty_16.png", L"没有搜索到相关结果", s.searchEmptyW, s.searchEmptyH, nullptr);

    retryPanel = new CommonRetryUI();
    // The lambda has no capture, so it walks up the parents of the clicked button to the first
    // BrowseView and refreshes that view.
    retryPanel->retryButton->onClick = [](CommonMainButton* button) {
        for (CControlUI* c = button; c; c = c->GetParent())
            if (auto* view = dynamic_cast<BrowseView*>(c)) return view->refresh();
    };
    Add(retryPanel);

    contentPanel = new CVerticalLayoutUI();
    Add(contentPanel);
    searchBox = new CommonSearchUI();
    searchBox->SetFixedHeight(s.searchH);
    searchBox->edit->placeholder->SetText(files ? L"搜索“文件”" : L"搜索“目录”");
    // The box calls the static onSearchBox with this view as its context.
    searchBox->onSearch = &BrowseView::onSearchBox;
    searchBox->onSearchContext = this;
    contentPanel->Add(searchBox);
    contentPanel->Add(line(0xFFE6E6E6));

    tilePanel = new CVerticalLayoutUI();
    contentPanel->Add(tilePanel);
    tileList = new CommonListUI();
    tileList->setItemSize(s.tileW, s.tileH);
    tilePanel->Add(tileList);
    tilePanel->Add(line(0xFFE6E6E6));
    tilePager = new PageUI();
    tilePager->SetFixedHeight(s.pagerH);
    tilePanel->Add(tilePager);

    tablePanel = new CVerticalLayoutUI();
    contentPanel->Add(tablePanel);
    table = new CommonTableUI();
    tablePanel->Add(table);
    // Only the root view has no separator between its table and its pager.
    if (kind != BrowseKind::Root) tablePanel->Add(line(0xFFE6E6E6));
    tablePager = new PageUI();
    tablePager->SetFixedHeight(s.pagerH);
    tablePanel->Add(tablePager);

    // Files and Labels get sortable name and time columns and keep them in nameColumn and
    // timeColumn. Root leaves both null, which makes setHeaderArrows, onHeaderClick and
    // onHeaderHover do nothing for it.
    switch (kind) {
    case BrowseKind::Files:
        addHeaderColumn(L"名称", true);
        addHeaderColumn(L"修改时间", true);
        addHeaderColumn(L"类型", true);
        addHeaderColumn(L"大小", true);
        nameColumn = table->header->columns[0];
        timeColumn = table->header->columns[1];
        table->header->setColumnWidth(0, s.nameWidth);
        table->header->setColumnWidth(1, s.timeWidth);
        break;
    case BrowseKind::Labels:
        addHeaderColumn(L"名称", true);
        addHeaderColumn(L"修改时间", true);
        nameColumn = table->header->columns[0];
        timeColumn = table->header->columns[1];
        table->header->setColumnWidth(0, s.nameWidth);
        break;
    case BrowseKind::Root:
        // The rows' time cells go into a second column of width 0.
        addHeaderColumn(L"名称", false);
        addHeaderColumn(L"", false);
        table->header->setColumnWidth(0, s.nameWidth);
        table->header->setColumnWidth(1, 0);
        table->header->columns[1]->SetVisible(false);
        break;
    }

    for (PageUI* pager : {tilePager, tablePager}) {
        pager->onPage = &BrowseView::onPagerPage;
        pager->onPageContext = this;
    }
    // The static selection, drag and double-click callbacks get only the container, so both
    // containers are registered for ownerOf to find this view.
    owners()[tileList] = this;
    owners()[table] = this;
    tileList->onSelectionChanged = &BrowseView::onContainerSelection;
    tileList->onSelectionChangedContext = this;
    table->onSelectionChanged = &BrowseView::onContainerSelection;
    table->onSelectionChangedContext = this;
    tileList->dragOutName = &BrowseView::onContainerDragName;
    table->dragOutName = &BrowseView::onContainerDragName;
    tileList->onDragFinished = &BrowseView::onContainerDragOut;
    table->onDragFinished = &BrowseView::onContainerDragOut;
    tileList->onItemDoubleClick = &BrowseView::onTileDoubleClick;
    table->onRowDoubleClick = &BrowseView::onRowDoubleClick;

    // A new view starts on the waiting panel until its first page or failure is shown.
    hideAllPanels();
    waitingPanel->SetVisible(true);
}

BrowseView::~BrowseView()
{
    // Erases every entry mapped to this view (the tile list, the table and each header button from
    // addHeaderColumn), so that ownerOf gives null for them afterwards.
    for (auto it = owners().begin(); it != owners().end();)
        it = it->second == this ? owners().erase(it) : std::next(it);
}

CVerticalLayoutUI* BrowseView::buildEmptyPanel(const wchar_t* pictureName, const wchar_t* text, int w, int h,
                                               CLabelUI** labelOut)
{
    // The same size row as the constructor's, read here for the text row height.
    const BrowseSizes s = browseSizes(kind, dpiIndex);
    auto* panel = new CVerticalLayoutUI();
    panel->SetChildPadding(8);
    panel->Add(newSpacer());
    auto* picture = addCenteredInRow<CommonImage>(panel, w, h);
    picture->setImage(pictureName);
    // The text fills its row and is centred in it, under the picture.
    auto* label = addCenteredInRow<CLabelUI>(panel, 0, s.textRowH);
    styleLabel(label, 2, 0xFF868686, "center");
    label->SetText(text);
    panel->Add(newSpacer());
    // The panel is added to the view itself, next to the other top-level panels, not to the
    // content panel.
    Add(panel);
    // Callers may pass null when they do not need the label.
    if (labelOut) *labelOut = label;
    return panel;
}

void BrowseView::addHeaderColumn(const wchar_t* title, bool sortable)
{
    auto* button = new CommonTableHeaderButton();
    button->titleLabel->SetText(title);
    button->sortable = sortable;
    button->sortArrow->setImages(L"png/asc_4.png", L"png/desc_4.png");
    button->onClick = &BrowseView::onHeaderClick;
    button->onHover = &BrowseView::onHeaderHover;
    // Registered so that onHeaderClick and onHeaderHover, which get only the button, can find the
    // view.
    owners()[button] = this;
    table->header->addColumn(button);
}

BrowseView* BrowseView::ownerOf(CControlUI* control)
{
    // Null for a control that no view registered, or one whose view has been destroyed.
    auto it = owners().find(control);
    return it == owners().end() ? nullptr : it->second;
}

// ----- panels -----

void BrowseView::hideAllPanels()
{
    // Hides the tile and table panels too, not only the top-level ones, so each show method starts
    // with nothing visible.
    for (CControlUI* c : std::initializer_list<CControlUI*>{waitingPanel, emptyPanel, searchEmptyPanel, retryPanel,
                                                            contentPanel, tilePanel, tablePanel})
        c->SetVisible(false);
}

void BrowseView::showWaiting()
{
    hideAllPanels();
    waitingPanel->SetVisible(true);
}

bool BrowseView::tileMode() const
{
    // Files views read the file pane's mode from the store; Labels and Root both read the label
    // pane's mode.
    DBHelper& db = BrowseFamily::context().store;
    return kind == BrowseKind::Files ? db.isFileListMode() : db.isLabelListMode();
}

void BrowseView::showTileView()
{
    hideAllPanels();
    contentPanel->SetVisible(true);
    // Order of choice: tiles when any are listed; otherwise the search-empty panel when the search
    // box has text; otherwise the plain empty panel.
    if (!tileList->items.empty())
        tilePanel->SetVisible(true);
    else if (!searchBox->getText().empty())
        searchEmptyPanel->SetVisible(true);
    else
        emptyPanel->SetVisible(true);
}

void BrowseView::showListView()
{
    hideAllPanels();
    contentPanel->SetVisible(true);
    if (!table->rows.empty()) {
        tablePanel->SetVisible(true);
        return;
    }
    (searchBox->getText().empty() ? emptyPanel : searchEmptyPanel)->SetVisible(true);
    // The header stays in sight over an empty list, except at the root.
    if (kind != BrowseKind::Root) tablePanel->SetVisible(true);
}

void BrowseView::showByMode()
{
    // The mode is read from the store on every call, so a changed setting takes effect the next
    // time this runs.
    if (tileMode())
        showTileView();
    else
        showListView();
}

void BrowseView::showFailure(const std::wstring& text)
{
    // The failure answers the listing this view waited for.
    m_expecting = false;
    m_relisting = false;
    m_relistAgain = false;
    hideAllPanels();
    // An empty text gives the default failure message.
    retryPanel->label->SetText(text.empty() ? L"加载失败，请检查网络后重新尝试" : text.c_str());
    retryPanel->SetVisible(true);
}

// ----- listing requests -----

void BrowseView::expectListing(const std::string& device, const std::string& label, const std::wstring& place)
{
    // Overwrites any earlier expectation, so only the latest request's answer passes
    // acceptsListing.
    m_expectDevice = device;
    m_expectLabel = label;
    m_expectPlace = place;
    m_expecting = true;
}

bool BrowseView::acceptsListing(const std::string& device, const std::string& label, const std::wstring& place)
{
    // A listing without a device is never accepted.
    if (device.empty()) return false;
    const bool pc = IsPcHostedDevice(device);
    // PC-hosted devices are matched on device and path, the others on device and label. Example:
    // for a hardware device, an expectation of device d and label L accepts a listing for d and L
    // whatever its path.
    auto same = [&](const std::string& d, const std::string& l, const std::wstring& p) {
        return d == device && (pc ? p == place : l == label);
    };
    // While waiting, only the expected place passes, and the first such answer clears the wait;
    // after that, answers are checked against the navigator's current place.
    if (m_expecting) {
        if (!same(m_expectDevice, m_expectLabel, m_expectPlace)) return false;
        m_expecting = false;
        return true;
    }
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    return same(here.facc_id, here.label_id, here.path);
}

void BrowseView::getSort(std::int32_t& type, bool& asc) const
{
    if (kind == BrowseKind::Files)
        getFileViewSort(type, asc);
    else
        getLabelViewSort(type, asc);
}

void BrowseView::setSort(std::int32_t type, bool asc)
{
    if (kind == BrowseKind::Files)
        setFileViewSort(type, asc);
    else
        setLabelViewSort(type, asc);
}

void BrowseView::postListing(const std::string& device, const std::string& label, const std::wstring& place,
                             std::int64_t offset, const std::wstring& keyword, int linkGroup)
{
    if (device.empty()) return;
    // Sort type and direction come from this pane's stored settings, so every page and search
    // follows the current header sort.
    std::int32_t sortType = 0;
    bool asc = false;
    getSort(sortType, asc);
    const bool pc = IsPcHostedDevice(device);
    // The expectation is set before posting, so an answer to an older request is dropped by
    // acceptsListing.
    expectListing(device, label, place);
    ProcessHelper& ph = BrowseFamily::context().engine;
    const bool files = kind == BrowseKind::Files;
    if (pc) {
        // Pages hold 100 entries. PC-hosted places are addressed by path and hardware ones by
        // label; the Files kind asks for files, the other kinds for folders or labels.
        auto* request = new PathListRequest{device, place, offset, 100, sortType, asc, keyword};
        files ? ph.post(kListFolderFiles, request, linkGroup) : ph.post(kListFolders, request, linkGroup);
    } else {
        auto* request = new LabelListRequest{device, label, offset, 100, sortType, asc, keyword};
        files ? ph.post(kListLabelFiles, request, linkGroup) : ph.post(kListLabels, request, linkGroup);
    }
}

void BrowseView::requestPage(std::int64_t offset)
{
    // A negative offset is refused with a hint and nothing is posted; the view stays as it was.
    if (offset < 0) {
        if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(L"页码超出有效范围", true);
        return;
    }
    showWaiting();
    // The current search text is kept. Files pages are posted without a link group; folder and
    // root pages use the main view's group.
    postListing(deviceId, labelId, path, offset, searchBox->getText(),
                kind == BrowseKind::Files ? LINK_GROUP_NONE : LINK_GROUP_MAIN_VIEW);
}

void BrowseView::onSearch(const std::wstring& text)
{
    // A search goes to the picked instance, at the navigator's current place, and always starts at
    // offset 0.
    BrowseView* view = pickInstance();
    view->showWaiting();
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    view->postListing(here.facc_id, here.label_id, here.path, 0, text, LINK_GROUP_NONE);
}

void BrowseView::refresh()
{
    BrowseView* view = pickInstance();
    view->showWaiting();
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    // The page offset stored in the current location for this kind is kept, along with the picked
    // instance's search text.
    const std::int64_t offset = kind == BrowseKind::Files ? here.file_page_offset : here.label_page_offset;
    view->postListing(here.facc_id, here.label_id, here.path, offset, view->searchBox->getText(), LINK_GROUP_NONE);
}

void BrowseView::relistKeeping()
{
    // Only the picked instance relists; a call made on another instance is forwarded to it.
    BrowseView* view = pickInstance();
    if (view != this) return view->relistKeeping();
    // While a relist is in flight, further calls only set m_relistAgain, and afterPageShown posts
    // the one extra listing.
    if (m_relisting) {
        m_relistAgain = true;
        return;
    }
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    // With no device at the current location, nothing is posted and no relist starts.
    if (here.facc_id.empty()) return;
    m_relisting = true;
    m_relistDevice = here.facc_id;
    m_relistLabel = here.label_id;
    m_relistPlace = here.path;
    // The selection is taken from both containers, and both scroll positions are kept, whichever
    // look is shown, so afterPageShown can restore either.
    m_keptSelection = selectedIds();
    m_keptTableScroll = table->body->GetList()->GetScrollPos();
    m_keptTileScroll = tileList->tileLayout->GetScrollPos();
    const std::int64_t offset = kind == BrowseKind::Files ? here.file_page_offset : here.label_page_offset;
    postListing(here.facc_id, here.label_id, here.path, offset, searchBox->getText(), LINK_GROUP_NONE);
}

bool BrowseView::turnBackFromEmptyPage(const Json::Value& list, std::int64_t count, std::int64_t offset,
                                       std::int64_t limit)
{
    // Acts only on an empty page past the first. Example: count 250, limit 100, offset 300 gives
    // last = 249/100*100 = 200, which is below 300, so page 200 is requested and true returned.
    // With count 250 and offset 200, last 200 is not below the offset, so false. A count of 0
    // gives last 0.
    if (offset <= 0 || limit <= 0 || (list.isArray() && !list.empty())) return false;
    const std::int64_t last = count > 0 ? (count - 1) / limit * limit : 0;
    if (last >= offset) return false;
    requestPage(last);
    return true;
}

void BrowseView::afterPageShown()
{
    // A page that does not end a relist leaves the kept state untouched.
    if (!m_relisting) return;
    m_relisting = false;
    const bool pc = IsPcHostedDevice(m_relistDevice);
    // Another place came first (the user went on): nothing of the old
    // place's selection or scroll position applies, nor a further relist.
    if (deviceId != m_relistDevice || (pc ? path != m_relistPlace : labelId != m_relistLabel)) {
        m_relistAgain = false;
        return;
    }
    std::vector<CommonTableRow*> rows;
    std::vector<CommonListItem*> tiles;
    // Ids no longer listed are skipped, since rowIds and tileIds no longer hold them.
    for (const std::wstring& id : m_keptSelection) {
        CommonTableRow* row = nullptr;
        if (rowIds.findValue(id, row)) rows.push_back(row);
        CommonListItem* tile = nullptr;
        if (tileIds.findValue(id, tile)) tiles.push_back(tile);
    }
    if (!rows.empty()) table->selectRows(rows);
    if (!tiles.empty()) tileList->selectItems(tiles);
    // Clamped to the new contents at their next layout.
    table->body->SetScrollPos(m_keptTableScroll);
    tileList->tileLayout->SetScrollPos(m_keptTileScroll);
    // A relist asked for while this one was on its way starts now, taking a fresh snapshot of the
    // selection and scroll positions.
    if (m_relistAgain) {
        m_relistAgain = false;
        relistKeeping();
    }
}

void BrowseView::listPlace(const std::string& device, const std::string& label, const std::wstring& place,
                           std::int64_t offset, int linkGroup)
{
    // Only the device is set here; labelId and path are not changed by this method.
    deviceId = device;
    showWaiting();
    // The search box is emptied so the new place is listed without a keyword.
    searchBox->clear();
    postListing(device, label, place, offset, L"", linkGroup);
}

std::wstring BrowseView::getSearchKeyword() const { return searchBox->getText(); }
void BrowseView::clearOwnSearchText() { searchBox->clear(); }

// The pager passes the offset of the chosen page; the context is the view set in the constructor.
void BrowseView::onPagerPage(std::int64_t offset, void* context) { static_cast<BrowseView*>(context)->requestPage(offset); }

void BrowseView::onSearchBox(const std::wstring& text, void* context, bool changed)
{
    // Only a changed text starts a search.
    if (changed) static_cast<BrowseView*>(context)->onSearch(text);
}

// ----- pages -----

void BrowseView::beginPage()
{
    // Both containers and all three maps are cleared together, keeping ids, rows, tiles and item
    // JSON in step for removeItems and the selection lookups.
    table->clear();
    tileList->clear();
    rowIds.clear();
    tileIds.clear();
    items.clear();
}

CommonTableRow* BrowseView::addItemRow(const std::wstring& id, const std::wstring& name, bool keepExtension,
                                       CommonTableName** cellOut)
{
    CommonTableRow* row = table->addRow();
    // Row and id are linked both ways, so selection, rename and removal can go from either one to
    // the other.
    rowIds.insert(id, row);
    auto* cell = new CommonTableName();
    // The name keeps to its column and ends in an ellipsis when too long.
    cell->nameButton->style = 2;
    cell->setName(name, keepExtension);
    cell->nameButton->disabled = true;
    cell->nameButton->PaintDisabled();
    // The row is the rename callback's context; onTableRenamed goes from it to its table and then
    // to the view.
    cell->onRenamed = &BrowseView::onTableRenamed;
    cell->onRenamedContext = row;
    cell->renameEdit->onMaxChar = &showNameTooLong;
    table->addCell(row, cell);
    if (cellOut) *cellOut = cell;
    return row;
}

BrowseListItem* BrowseView::addItemTile(const std::wstring& id, const std::wstring& name, bool isFile)
{
    auto* tile = new CommonListItem();
    auto* item = new BrowseListItem();
    tile->content->Add(item);
    // The tag holds the BrowseListItem, so startRename can reach it from the tile.
    tile->SetTag(reinterpret_cast<UINT_PTR>(item));
    item->isFile = isFile;
    (isFile ? item->fileId : item->labelIdOrPath) = id;
    item->setName(name);
    tileList->addItem(tile);
    tileIds.insert(id, tile);
    return item;
}

void BrowseView::finishPaging(const std::wstring& countText, std::int64_t count, std::int64_t offset,
                              std::int64_t limit)
{
    for (PageUI* pager : {tilePager, tablePager}) {
        pager->countLabel->SetText(countText.c_str());
        fitLabelWidth(pager->countLabel);
        // Both pagers get the same count and offset. The layout changes only when setPaging
        // returns true and there is more than one page: layoutFew is tried first, and
        // layoutWindowed is used when it returns false.
        if (pager->setPaging(count, offset, static_cast<std::int32_t>(limit)) && pager->pageCount > 1) {
            if (!pager->layoutFew()) pager->layoutWindowed();
        }
    }
}

// ----- header sorting -----

void BrowseView::setHeaderArrows()
{
    // Every arrow is cleared first, including on columns that do not sort.
    for (CommonTableHeaderButton* column : table->header->columns) {
        column->sortArrow->setChecked(false);
        if (CControlUI* cell = column->sortArrowCell()) cell->SetVisible(false);
    }
    // Root has no nameColumn, so no arrow is ever shown there.
    if (!nameColumn) return;
    std::int32_t type = 0;
    bool asc = false;
    getSort(type, asc);
    // Only a name or time sort marks a column; any other stored type leaves every arrow hidden.
    CommonTableHeaderButton* marked = type == SORT_TYPE_NAME ? nameColumn : type == SORT_TYPE_TIME ? timeColumn : nullptr;
    if (!marked) return;
    marked->sortArrow->setChecked(asc);
    if (CControlUI* cell = marked->sortArrowCell()) cell->SetVisible(true);
}

void BrowseView::onHeaderClick(CommonTableHeaderButton* button, bool arrowNotChecked)
{
    BrowseView* view = ownerOf(button);
    if (!view || !view->nameColumn) return;
    // Clicks on any column other than name and time are ignored.
    const std::int32_t type = button == view->nameColumn ? SORT_TYPE_NAME : button == view->timeColumn ? SORT_TYPE_TIME : -1;
    if (type < 0) return;
    std::int32_t stored = 0;
    bool asc = false;
    view->getSort(stored, asc);
    // Clicking the current sort column takes the direction from arrowNotChecked; clicking the
    // other column starts it with asc false. The setting is stored before refresh, so the new
    // listing uses it.
    view->setSort(type, type == stored ? arrowNotChecked : false);
    view->refresh();
}

void BrowseView::onHeaderHover(CommonTableHeaderButton* button, bool inside)
{
    BrowseView* view = ownerOf(button);
    if (!view || !view->nameColumn || (button != view->nameColumn && button != view->timeColumn)) return;
    std::int32_t type = 0;
    bool asc = false;
    view->getSort(type, asc);
    CommonTableHeaderButton* current = type == SORT_TYPE_NAME ? view->nameColumn : type == SORT_TYPE_TIME ? view->timeColumn : nullptr;
    // The column of the current sort keeps its arrow while hovered.
    if (button == current) return;
    CControlUI* cell = button->sortArrowCell();
    // Entering another sortable column previews its arrow unchecked; leaving it hides that arrow
    // and redraws all arrows from the stored sort.
    if (inside) {
        button->sortArrow->setChecked(false);
        if (cell) cell->SetVisible(true);
    } else {
        if (cell) cell->SetVisible(false);
        view->setHeaderArrows();
    }
}

// ----- selection -----

std::wstring BrowseView::idOfControl(CControlUI* control) const
{
    std::wstring id;
    // A control found in neither map gives an empty id.
    if (auto* tile = dynamic_cast<CommonListItem*>(control)) tileIds.findKey(tile, id);
    if (auto* row = dynamic_cast<CommonTableRow*>(control)) rowIds.findKey(row, id);
    return id;
}

std::vector<std::wstring> BrowseView::selectedIds() const
{
    // Collects from both containers whatever look is shown; relistKeeping keeps these ids.
    std::vector<std::wstring> ids;
    std::set<CommonListItem*> tiles;
    tileList->getSelectedItems(tiles);
    for (CommonListItem* tile : tiles) ids.push_back(idOfControl(tile));
    std::set<CommonTableRow*> rows;
    table->getSelectedRows(rows);
    for (CommonTableRow* row : rows) ids.push_back(idOfControl(row));
    return ids;
}

std::vector<std::wstring> BrowseView::shownSelectionIds() const
{
    std::vector<std::wstring> ids;
    // Only the container of the current look counts, so a selection left in the hidden one is
    // ignored by getSelectedItems.
    if (tileMode()) {
        std::set<CommonListItem*> tiles;
        tileList->getSelectedItems(tiles);
        for (CommonListItem* tile : tiles) ids.push_back(idOfControl(tile));
    } else {
        std::set<CommonTableRow*> rows;
        table->getSelectedRows(rows);
        for (CommonTableRow* row : rows) ids.push_back(idOfControl(row));
    }
    return ids;
}

Json::Value BrowseView::getSelectedItems() const
{
    Json::Value out(Json::arrayValue);
    for (const std::wstring& id : shownSelectionIds()) {
        // Selected controls without an entry in items, such as those with an empty id, are
        // skipped.
        auto it = items.find(id);
        if (it != items.end()) out.append(it->second);
    }
    return out;
}

void BrowseView::selectAll()
{
    if (tileMode())
        tileList->selectAll();
    else
        table->selectAll();
}

void BrowseView::clearOwnSelection()
{
    // An empty selection is passed to both containers, clearing them.
    table->OnSelectionChanged({});
    tileList->OnSelectionChanged({});
}

void BrowseView::onContainerSelection(CommonContainer* container, void* context)
{
    auto* view = static_cast<BrowseView*>(context);
    bool empty = true;
    // Reports whether the selection is empty only in the container that fired, not in the other
    // one.
    if (container == view->tileList) {
        std::set<CommonListItem*> tiles;
        view->tileList->getSelectedItems(tiles);
        empty = tiles.empty();
    } else {
        std::set<CommonTableRow*> rows;
        view->table->getSelectedRows(rows);
        empty = rows.empty();
    }
    view->afterSelectionChanged(empty);
}

void BrowseView::removeItems(const std::list<std::wstring>& ids)
{
    for (const std::wstring& id : ids) {
        // Ids not in items are skipped; for the rest, the row and the tile are removed where
        // present and both maps are updated.
        if (!items.erase(id)) continue;
        CommonTableRow* row = nullptr;
        if (rowIds.findValue(id, row)) table->removeRow(row);
        CommonListItem* tile = nullptr;
        if (tileIds.findValue(id, tile)) tileList->removeItem(tile);
        rowIds.eraseByKey(id);
        tileIds.eraseByKey(id);
    }
}

// ----- rename -----

void BrowseView::startRename(const std::wstring& id)
{
    // Rename is never started in the root view.
    if (kind == BrowseKind::Root) return;
    if (tileMode()) {
        CommonListItem* tile = nullptr;
        if (!tileIds.findValue(id, tile)) return;
        // The tag was set to the BrowseListItem in addItemTile.
        reinterpret_cast<BrowseListItem*>(tile->GetTag())->startRename();
        return;
    }
    CommonTableRow* row = nullptr;
    if (!rowIds.findValue(id, row)) return;
    // In the list look the name cell is column 0, as addItemRow placed it.
    if (auto* cell = dynamic_cast<CommonTableName*>(table->getCell(row, 0))) cell->beginRename();
}

void BrowseView::onTableRenamed(const std::wstring& newName, void* context)
{
    auto* row = static_cast<CommonTableRow*>(context);
    // A row that has no table is ignored.
    if (!useLiveBrowseInstances() || !row->table) return;
    BrowseView* view = ownerOf(row->table);
    std::wstring id;
    // Root rows are never renamed, and a row whose id is not found sends nothing.
    if (!view || view->kind == BrowseKind::Root || !view->rowIds.findKey(row, id)) return;
    const bool isFile = view->kind == BrowseKind::Files;
    // Files views rename a file and the other kinds a folder or label; a hint then shows the
    // rename in progress.
    BrowseFamily::context().engine.renameNasLabelOrFile(id, newName, isFile);
    if (WeakHintUI* bar = WeakHintUI::getMainInstance())
        bar->show(isFile ? L"正在重命名文件..." : L"正在重命名目录...", false);
}

// ----- opening, context menu, drag-out -----

void BrowseView::openSelected()
{
    const Json::Value selected = getSelectedItems();
    // Opens only when exactly one item is selected; its id is found by comparing its JSON with
    // each entry of items.
    if (selected.size() != 1) return;
    for (const auto& [id, json] : items)
        if (json == selected[0]) return openItem(id);
}

void BrowseView::onTileDoubleClick(CommonListUI* list, CommonListItem* item)
{
    BrowseView* view = ownerOf(list);
    std::wstring id;
    if (view && view->tileIds.findKey(item, id)) view->openItem(id);
}

void BrowseView::onRowDoubleClick(CommonTableUI* t, CommonTableRow* row)
{
    BrowseView* view = ownerOf(t);
    std::wstring id;
    if (view && view->rowIds.findKey(row, id)) view->openItem(id);
}

void BrowseView::OnRightClick()
{
    // The container has already made the clicked item the selection, or
    // cleared it on a blank area.
    if (deviceId.empty()) return;
    // PC-hosted places are given by path, hardware ones by label id converted to wide text.
    const std::wstring location = IsPcHostedDevice(deviceId) ? path : Utf8ToWide(labelId);
    const bool fileView = kind == BrowseKind::Files;
    const Json::Value selected = getSelectedItems();
    MenuHost& menus = BrowseFamily::context().menus;
    // With no selection the blank-area menu is shown; otherwise the selection menu, with the
    // selected items' JSON.
    if (selected.empty()) return menus.showForBlankArea(deviceId, location, fileView, this);
    menus.showForSelection(deviceId, location, std::list<Json::Value>(selected.begin(), selected.end()), fileView,
                           this);
}

std::wstring BrowseView::onContainerDragName(CommonContainer* container)
{
    // The name the drag offers the file manager: the first dragged item's.
    BrowseView* view = ownerOf(container);
    if (!view) return std::wstring();
    const Json::Value selected = view->getSelectedItems();
    if (selected.empty()) return std::wstring();
    const bool pc = IsPcHostedDevice(view->deviceId);
    // Items of a hardware file view carry their name under "file_name"; all others under "name".
    return ItemText(selected[0], view->kind == BrowseKind::Files && !pc ? "file_name" : "name", pc);
}

bool BrowseView::onContainerDragOut(CommonContainer* container, const std::wstring& folder)
{
    // The drop target named the folder: every selected item goes there.
    BrowseView* sender = ownerOf(container);
    if (!sender || folder.empty()) return false;
    // The download is built from the picked instance's selection, device and place, which may
    // differ from the view whose container started the drag.
    BrowseView* view = sender->pickInstance();
    const Json::Value selected = view->getSelectedItems();
    if (selected.empty() || view->deviceId.empty()) return false;
    ProcessHelper& ph = BrowseFamily::context().engine;
    auto* job = new AddDownloadJob;
    // The task queue is keyed by the device id with the download suffix appended.
    job->queue_id = ph.registerTaskQueue(view->deviceId + QueueSuffix::DOWNLOAD_PUSHBACK, TASK_ADD_DOWNLOAD);
    job->facc_id = view->deviceId;
    job->local_folder = folder;
    job->source = IsPcHostedDevice(view->deviceId) ? view->path : Utf8ToWide(view->labelId);
    for (const Json::Value& item : selected)
        (view->kind == BrowseKind::Files ? job->files : job->folders).push_back(item);
    ph.postFifo(kAddDownload, job);
    activateRunningInstance(kProductName);
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(L"正在下载，请稍候...", false);
    // True is returned only after the job is posted; each earlier exit posts nothing.
    return true;
}
