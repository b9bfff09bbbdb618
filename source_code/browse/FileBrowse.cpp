/*
 * Lists one page of a device's files, taken from a label of a hardware device or from a folder of
 * a PC-hosted one, as table rows and as tiles. listLabelFiles and listFolderFiles post the
 * request. The answer comes back through showLabelFiles or showFolderFiles, which record the
 * device and place and hand the JSON to showFiles. showFiles refills the process playlist with the
 * page's music and movies, keeps each item's JSON in items by id, and posts one request for the
 * thumbnails it has no stored path for. updateNasFileThumbnail later puts each arriving thumbnail
 * on the row and tile with that id.
 */
#include "engine/FileServiceRoutes.h"
#include "browse/FileBrowse.h"
#include "engine/DeviceConnection.h"

#include "browse/BrowseItems.h"
#include "browse/BrowseListItem.h"
#include "browse/BrowseSettings.h"
#include "browse/LabelBrowse.h"
#include "engine/HttpResult.h"
#include "engine/Playlist.h"
#include "engine/ProcessHelper.h"
#include "ui_routines/OpenNasFile.h"
#include "store/DBHelper.h"
#include "browse/BrowseFamily.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/UiTextHelpers.h"
#include "ui/base/WindowBaseUI.h"

#include "ui/base/LayoutHelpers.h"

#include <algorithm>

namespace {

// A table column's box is never narrower (the header's column boxes).
constexpr int kLeastColumnWidth = 100;

// Widths of the time, type and size columns at one DPI index; the names column gets whatever room
// is left.
struct ColumnWidths {
    int time, type, size;
};
// One row per DPI index, read through dpiValueAt; every width grows with the index.
constexpr ColumnWidths kColumns[9] = {{180, 100, 150}, {250, 120, 200}, {250, 150, 250},
                                      {300, 180, 300}, {350, 200, 350}, {400, 200, 400},
                                      {450, 250, 450}, {500, 300, 500}, {600, 400, 600}};

}  // namespace


FileBrowse::FileBrowse(int inst) : BrowseView(BrowseKind::Files, inst) {}

std::array<int, 4> FileBrowse::columnWidthsFor(int dpiIndex, int w, int p)
{
    const ColumnWidths& c = dpiValueAt(kColumns, dpiIndex);
    // The lines between the columns, the window's frame and a vertical
    // scroll bar (a long page has one) take their pixels too.
    const int room = w * 2 / 3 - p - 8 - scrollBarThickness(dpiIndex);
    // The pane gets two thirds of the window less the device pane. For example, w 1500 and p 300
    // leave 700 before the frame's 8 pixels and the scroll bar come off.
    const int firstName = browseSizes(BrowseKind::Files, dpiIndex).nameWidth;
    const int others = c.time + c.type + c.size;
    // Wide enough case: room 1000 with others 180+100+150=430 gives the names 570, and the other
    // three keep their table widths.
    if (room >= firstName + others) return {room - others, c.time, c.type, c.size};
    // Too narrow for the names' first width beside the others: all four
    // shrink alike, none below the least width a column box takes.
    const long long natural = firstName + others;
    // Each width scales by room/natural, multiplied in long long so width times room stays exact.
    // A room of zero or less counts as 0, which pins every column at 100; the loop below then
    // stops at once, and the four add up to more than the room.
    auto scaled = [&](int width) {
        return std::max(kLeastColumnWidth, static_cast<int>(width * static_cast<long long>(std::max(room, 0)) / natural));
    };
    // Example: room 600, names 400, natural 830. The names get 289, time 130, type 72 raised to
    // 100 and size 108, which sums to 627.
    std::array<int, 4> out{scaled(firstName), scaled(c.time), scaled(c.type), scaled(c.size)};
    // What the least widths added comes off the widest columns; the names
    // take what rounding left over.
    int excess = out[0] + out[1] + out[2] + out[3] - room;
    // Continuing the example, the excess of 27 comes off the widest column, the names, leaving
    // 262. The loop repeats only while some column can still give.
    while (excess > 0) {
        int* widest = std::max_element(out.begin(), out.end());
        const int give = std::min(excess, *widest - kLeastColumnWidth);
        if (give <= 0) break;  // every column at its least width
        *widest -= give;
        excess -= give;
    }
    // Rounding down can leave the sum a few pixels under the room; the names take that shortfall,
    // so the four fill the room exactly.
    if (excess < 0) out[0] -= excess;
    return out;
}

void FileBrowse::updateColumnWidths(int w, int p)
{
    // Each instance of the pair uses its own DPI index, so the stacked pane's widths can differ
    // from the primary's.
    for (FileBrowse* view : {getInstance(), getStackedInstance()}) {
        const std::array<int, 4> widths = columnWidthsFor(view->dpiIndex, w, p);
        for (unsigned i = 0; i < widths.size(); ++i) view->table->header->setColumnWidth(i, widths[i]);
    }
}

void FileBrowse::listLabelFiles(const std::string& label)
{
    showWaiting();
    searchBox->clear();
    // Offset 0 asks for the first page. The listing uses this pane's deviceId, which the callers
    // in the label and root views set before calling.
    postListing(deviceId, label, L"", 0, L"", LINK_GROUP_NONE);
}

void FileBrowse::listFolderFiles(const std::wstring& folder)
{
    showWaiting();
    searchBox->clear();
    // Folder listings pass an empty label and give the folder path in its place.
    postListing(deviceId, "", folder, 0, L"", LINK_GROUP_NONE);
}

void FileBrowse::showLabelFiles(const LabelListResult& result)
{
    // Device and place are taken from the echoed request, so openItem and thumbnail results are
    // matched against the page actually shown.
    deviceId = result.request.faccId;
    labelId = result.request.labelId;
    showFiles(deviceId, result.answer, result.request.offset, result.request.limit);
}

void FileBrowse::showFolderFiles(const PathListResult& result)
{
    deviceId = result.request.faccId;
    path = result.request.path;
    showFiles(deviceId, result.answer, result.request.offset, result.request.limit);
}

void FileBrowse::showFiles(const std::string& device, const Json::Value& answer, std::int64_t offset,
                           std::int64_t limit)
{
    // Starts a new page before any row is added; finishPaging closes it after the loop.
    beginPage();
    setHeaderArrows();
    // The process playlist is replaced, not extended. After this page it holds only this page's
    // music and movies, in list order.
    std::list<PlaylistEntry>& playlist = ProcessPlaylist();
    playlist.clear();
    // PC-hosted and hardware answers name the same fields differently; pc picks the key for each
    // field below.
    const bool pc = IsPcHostedDevice(device);
    const std::int64_t count = JsonInt(answer, "count", 0);
    const Json::Value& list = JsonMember(answer, pc ? "data" : "contents");
    ProcessHelper& ph = BrowseFamily::context().engine;
    DBHelper& db = BrowseFamily::context().store;
    std::vector<std::wstring> missing;
    if (list.isArray()) {
        for (const Json::Value& element : list) {
            if (!element.isObject()) continue;
            const std::wstring id = pc ? ItemText(element, "path", true) : ItemIdText(element, "file_id");
            // An item without an id cannot be addressed (or told apart).
            if (id.empty() || items.count(id)) continue;
            const std::wstring name = ItemText(element, pc ? "name" : "file_name", pc);
            const std::wstring time = FormatDateTime(JsonInt(element, pc ? "modify_time" : "updated_time", 0));
            const std::int64_t size = JsonInt(element, pc ? "size" : "file_size", 0);
            // The media kind comes from the name alone.
            const int media = MediaKindOf(name);
            if (media == MEDIA_TYPE_MUSIC || media == MEDIA_TYPE_MOVIE)
                playlist.push_back(PlaylistEntry{id, name, device, ph.getNasFileDownloadUrl(device, id), media});
            bool wantsThumbnail = false;
            // PC-hosted devices give thumbnails only to pictures flagged with thumb_exists.
            // Hardware devices give them to music, to movies and to pictures whose thumb_upload is
            // not set.
            if (pc)
                wantsThumbnail = media == MEDIA_KIND_PICTURE && ItemTruth(element, "thumb_exists");
            else
                wantsThumbnail = (media == MEDIA_KIND_PICTURE && !ItemTruth(element, "thumb_upload")) ||
                                 media == MEDIA_TYPE_MUSIC || media == MEDIA_TYPE_MOVIE;
            std::wstring thumbnail;
            if (wantsThumbnail) {
                std::wstring stored;
                // A stored path shows at once. Otherwise the id waits in missing for the single
                // request posted after the loop.
                if (db.getFileThumbnailPath(device, id, stored))
                    thumbnail = stored;
                else
                    missing.push_back(id);
            }
            items[id] = element;

            CommonTableName* cell = nullptr;
            // addItemRow returns the name cell through cell; the thumbnail and badge steps below
            // rely on it.
            CommonTableRow* row = addItemRow(id, name, true, &cell);
            if (!thumbnail.empty()) cell->icon->setImage(thumbnail);
            auto* timeCell = new CommonTableLabel();
            timeCell->label->SetText(time.c_str());
            timeCell->label->SetToolTip(time.c_str());
            table->addCell(row, timeCell);
            const std::wstring type = getFileTypeInfo(name, FILE_TYPE_TEXT);
            auto* typeCell = new CommonTableLabel();
            typeCell->label->SetText(type.c_str());
            typeCell->label->SetToolTip(type.c_str());
            table->addCell(row, typeCell);
            auto* sizeCell = new CommonTableBytes();
            sizeCell->SetInset(MakeRect(20, 0, 0, 0));
            // The size is shown as both done and total bytes, so the cell reads as one plain size.
            sizeCell->doneBytes = sizeCell->totalBytes = size;
            sizeCell->updateText();
            table->addCell(row, sizeCell);

            BrowseListItem* tile = addItemTile(id, name, true);
            tile->setPicture(getFileTypeInfo(name, FILE_TYPE_LARGE_ICON));
            if (!thumbnail.empty()) tile->setPicture(thumbnail);
            // Hardware items whose is_exists_in_nas is false get the badge on both the row and the
            // tile.
            if (!pc && !ItemTruth(element, "is_exists_in_nas")) {
                cell->setBadgeVisible(true);
                tile->badge->SetVisible(true);
            }
        }
    }
    // count is the device's total, not the number of rows added, so skipped items do not change
    // the paging text.
    finishPaging(std::to_wstring(count) + L"文件", count, offset, limit);
    // All missing ids go in one request, together with the device, so the answers can be checked
    // against deviceId.
    if (!missing.empty())
        ph.post(kDownloadNasFileThumbnail, new ThumbnailRequest{device, missing}, LINK_GROUP_NONE);
}

void FileBrowse::updateNasFileThumbnail(const ThumbnailResult& result)
{
    // Drops answers for another device, or for ids no longer on the page once a newer page has
    // replaced the one that asked.
    if (result.facc_id != deviceId || !items.count(result.file_id)) return;
    CommonListItem* tile = nullptr;
    // A tile's tag holds its BrowseListItem, and column 0 of a row is its name cell; both are
    // updated when found.
    if (tileIds.findValue(result.file_id, tile))
        reinterpret_cast<BrowseListItem*>(tile->GetTag())->setPicture(result.local_path);
    CommonTableRow* row = nullptr;
    if (rowIds.findValue(result.file_id, row))
        if (auto* cell = dynamic_cast<CommonTableName*>(table->getCell(row, 0))) cell->icon->setImage(result.local_path);
}

void FileBrowse::openItem(const std::wstring& id)
{
    auto it = items.find(id);
    // Unknown ids are ignored. The stored JSON, not just the id, goes to the opener.
    if (it != items.end()) openFile(deviceId, it->second);
}

void FileBrowse::openFile(const std::string& device, const Json::Value& item)
{
    OpenNasFile(BrowseFamily::context().engine, device, item);
}

void FileBrowse::afterSelectionChanged(bool)
{
    // Focus moves to this pane and the label pane's selection is cleared, so only one of the two
    // panes holds a selection.
    BrowseFamily::context().engine.focusedBrowsePane = FOCUSED_PANE_FILES;
    LabelBrowse::clearSelection();
    BrowseFamily::context().mainWindow.selectDevice(deviceId, true);
}
