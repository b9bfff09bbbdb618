/*
 * Shows a details window for one file, folder or label of a device, at most one per device, item
 * id and kind. show finds or builds the window, which is keyed in two static maps kept in step.
 * PC-hosted items are shown from the item JSON alone. Hardware items post kGetDetails tagged with
 * the window's request tag and show a waiting panel until the answer arrives. applyResult routes
 * that answer by tag to updateFileDetails or updateFolderDetails, which fill the label chips and,
 * for labels, the contained counts. Closing removes the window from the maps, and the object is
 * deleted once the current event returns.
 */
#include "engine/FileServiceRoutes.h"
#include "detail/DetailFamily.h"
#include "detail/DetailUI.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/HttpResult.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "store/DBHelper.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/ItemJson.h"
#include "ui/common/UiTextHelpers.h"
#include "ui/common/WindowTitleBar.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <vector>

// Key to window, and window to key, so lookups are direct either way; registerWindow and
// unregisterWindow keep both maps in step.
std::map<DetailWindowKey, DetailUI*> DetailUI::windowsByKey;
std::map<DetailUI*, DetailWindowKey> DetailUI::keysByWindow;
// One index for every window, set just before each new window is built and read by sizes().
int DetailUI::dpiIndex = 1;

namespace {

constexpr DWORD kText = 0xFF1F1C1B;
constexpr DWORD kLine = 0xFFE6E6E6;

struct Sizes {
    int width, height, titleBar, titleIconW, titleIconH, button, nameRow, infoRow, captionW, captionH;
    int folderLabelRow, folderChip, fileLabelRow, fileChip;
};
// One row per DPI index, in the field order of Sizes.
const Sizes kSizes[9] = {
    {390, 460, 60, 13, 16, 40, 32, 25, 75, 23, 30, 72, 30, 82},
    {488, 575, 65, 17, 20, 50, 35, 28, 94, 25, 35, 82, 35, 92},
    {585, 690, 70, 21, 24, 60, 38, 31, 113, 27, 40, 92, 40, 112},
    {685, 790, 75, 25, 28, 70, 41, 34, 133, 29, 45, 102, 45, 132},
    {785, 890, 80, 29, 32, 80, 44, 37, 153, 31, 50, 112, 50, 152},
    {885, 990, 85, 29, 32, 90, 47, 40, 173, 33, 55, 122, 55, 172},
    {985, 1090, 90, 33, 36, 100, 50, 43, 193, 35, 60, 132, 60, 192},
    {1085, 1190, 95, 36, 40, 110, 53, 46, 213, 37, 65, 142, 65, 212},
    {1185, 1290, 115, 40, 44, 120, 59, 52, 233, 39, 70, 152, 75, 232},
};

const Sizes& sizes() { return dpiValueAt(kSizes, DetailUI::dpiIndex); }

// Texts of a PC-hosted item may carry "\uXXXX" escapes; hardware texts are
// UTF-8.
std::wstring textOf(const Json::Value& item, const char* name, bool pc)
{
    const std::string s = JsonText(item, name);
    return pc ? DecodeDeviceText(s) : Utf8ToWide(s);
}

// PC-hosted items are keyed by their decoded path, hardware items by their numeric id as decimal
// text; isFile in the key keeps a file 42 apart from a label 42.
std::wstring itemIdOf(const std::string& deviceId, const Json::Value& item, bool isFile)
{
    if (IsPcHostedDevice(deviceId)) return DecodeDevicePath(JsonText(item, "path"));
    return std::to_wstring(ItemInt64(item, isFile ? "file_id" : "label_id"));
}

void addSeparator(CContainerUI* layout)
{
    // A one-pixel line in the kLine colour.
    addCenteredInRow<CContainerUI>(layout, 0, 1)->SetBkColor(kLine);
}

std::uintptr_t nextTicket()
{
    // Counts up from 1, so each window made in a run gets its own ticket.
    static std::uintptr_t last = 0;
    return ++last;
}

}  // namespace

DetailUI::DetailUI() : m_ticket(nextTicket()) {}

DetailUI::~DetailUI() = default;

DetailWindowKey DetailUI::makeKey(const std::string& deviceId, const Json::Value& item, bool isFile)
{
    return DetailWindowKey{deviceId, itemIdOf(deviceId, item, isFile), isFile};
}

bool DetailUI::findWindow(const DetailWindowKey& key, DetailUI*& window)
{
    auto it = windowsByKey.find(key);
    if (it == windowsByKey.end()) return false;
    window = it->second;
    return true;
}

void DetailUI::registerWindow(const DetailWindowKey& key, DetailUI* window)
{
    windowsByKey[key] = window;
    keysByWindow[window] = key;
}

void DetailUI::unregisterWindow(DetailUI* window)
{
    auto it = keysByWindow.find(window);
    if (it != keysByWindow.end()) {
        auto byKey = windowsByKey.find(it->second);
        // Only the key's own window leaves: a key is never taken over, but
        // the registry stays consistent even if it were.
        if (byKey != windowsByKey.end() && byKey->second == window) windowsByKey.erase(byKey);
    }
    // The reverse entry is removed in every case, so a second call, as the close and final-message
    // paths make, finds nothing left.
    keysByWindow.erase(window);
}

void DetailUI::showFileDetails(const std::string& deviceId, const Json::Value& item) { show(deviceId, item, true); }

void DetailUI::showFolderDetails(const std::string& deviceId, const Json::Value& item)
{
    show(deviceId, item, false);
}

void DetailUI::show(const std::string& deviceId, const Json::Value& item, bool isFile)
{
    // Showing the same item again reuses and raises its window instead of building another.
    const DetailWindowKey key = makeKey(deviceId, item, isFile);
    DetailUI* window = nullptr;
    if (!findWindow(key, window)) {
        window = new DetailUI();
        // dpiIndex is set before building, since every size used below comes from it.
        dpiIndex = getDpiScaleIndex();
        registerWindow(key, window);
        if (isFile) window->buildFileDetails(deviceId, item);
        else window->buildFolderDetails(deviceId, item);
    }
    // PC-hosted items post no request; the label list replaces the waiting panel at once.
    if (IsPcHostedDevice(deviceId)) {
        window->waitingPanel->SetVisible(false);
        window->labelList->SetVisible(true);
    } else {
        // Hardware items fetch again on every show: old chips are removed and the waiting panel
        // returns until the answer arrives.
        window->waitingPanel->SetVisible(true);
        window->labelList->SetVisible(false);
        window->labelList->RemoveAll();
        DetailFamily::context().engine.postFifo(kGetDetails, new DetailsRequest{deviceId, key.itemId, isFile, window->requestTag()});
    }
    window->showAndActivate();
}

void DetailUI::applyResult(const DetailsResult& result)
{
    for (const auto& [window, key] : keysByWindow) {
        // Results are matched by request tag, not by key. The first window with that tag takes the
        // result and the search stops.
        if (window->requestTag() != result.window) continue;
        if (result.is_file) window->updateFileDetails(result.reply);
        else window->updateFolderDetails(result.reply);
        return;
    }
}

void DetailUI::buildFileDetails(const std::string& deviceId, const Json::Value& item)
{
    buildWindow(deviceId, item, true);
}

void DetailUI::buildFolderDetails(const std::string& deviceId, const Json::Value& item)
{
    buildWindow(deviceId, item, false);
}

void DetailUI::buildWindow(const std::string& deviceId, const Json::Value& item, bool isFile)
{
    const bool pc = IsPcHostedDevice(deviceId);
    const Sizes& s = sizes();
    // Three captions: files, PC-hosted folders and hardware labels.
    const std::wstring caption = isFile ? L"文件详情" : (pc ? L"目录详情" : L"标签详情");
    // Hardware files carry their name in file_name; every other item uses name.
    const std::wstring name = textOf(item, (isFile && !pc) ? "file_name" : "name", pc);
    const std::wstring itemId = itemIdOf(deviceId, item, isFile);

    auto* layout = createFixedFrame(caption, s.width, s.height);
    // If the frame cannot be made, nothing else is built.
    if (!layout) return;
    // The rows keep apart as in a folder's window, a file's too (touching
    // rows read as one block).
    layout->SetChildPadding(13);
    buildTitleBar(layout);
    addSeparator(layout);
    buildNameRow(layout);

    if (isFile) {
        icon->setImage(getFileTypeInfo(name, FILE_TYPE_SMALL_ICON));
        std::wstring cached;
        // A stored thumbnail takes the place of the file-type icon set just above.
        if (DetailFamily::context().store.getFileThumbnailPath(deviceId, itemId, cached)) icon->setImage(cached);
        else icon->setImage(getFileTypeInfo(name, FILE_TYPE_SMALL_ICON));
    } else {
        icon->setImage(DetailFamily::context().store.isLabelMode() ? L"png/folder_2.png" : L"png/folder_4.png");
    }
    nameBox->setText(name, L"left");
    // A long name ends in an ellipsis in the box; the tooltip has it whole.
    nameBox->SetToolTip(name.c_str());
    nameBox->editor->SetToolTip(name.c_str());
    addSeparator(layout);

    auto time = [&](const char* m) { return FormatDateTime(ItemInt64(item, m)); };
    // Four layouts: PC-hosted file, hardware file, PC-hosted folder and hardware label. The
    // PC-hosted ones also show the path, which is their id.
    if (pc && isFile) {
        addInfoRow(layout, L"文件路径 :", itemId);
        addInfoRow(layout, L"类型 :", getFileTypeInfo(name, FILE_TYPE_TEXT));
        addInfoRow(layout, L"大小 :", formatByteSize(ItemInt64(item, "size")));
        addInfoRow(layout, L"创建时间 :", time("create_time"));
        addInfoRow(layout, L"修改时间 :", time("modify_time"));
        addInfoRow(layout, L"访问时间 :", time("visite_time"));
    } else if (isFile) {
        addInfoRow(layout, L"类型 :", getFileTypeInfo(name, FILE_TYPE_TEXT));
        addInfoRow(layout, L"大小 :", formatByteSize(ItemInt64(item, "file_size")));
        addInfoRow(layout, L"创建时间 :", time("image_shooting_time"));
        addInfoRow(layout, L"修改时间 :", time("updated_time"));
    } else if (pc) {
        addInfoRow(layout, L"目录路径 :", itemId);
        addInfoRow(layout, L"创建时间 :", time("create_time"));
        addInfoRow(layout, L"修改时间 :", time("modify_time"));
        addInfoRow(layout, L"访问时间 :", time("visite_time"));
    } else {
        // Only hardware labels keep a pointer to this value; updateFolderDetails fills it later.
        containsValue = addInfoRow(layout, L"包含 :", L"加载中...");
        addInfoRow(layout, L"创建时间 :", time("created_time"));
        addInfoRow(layout, L"修改时间 :", time("updated_time"));
    }
    if (!pc) addSeparator(layout);
    buildLabelArea(layout);
}

void DetailUI::buildTitleBar(CContainerUI* layout)
{
    const Sizes& s = sizes();
    const TitleBar bar = buildWindowTitleBar(this, layout, {s.titleBar, s.titleIconW, s.titleIconH, s.button},
                                             L"png/detail_2.png", L"详细信息", &DetailUI::onCloseClicked);
    titleIcon = bar.icon;
    titleLabel = bar.title;
}

void DetailUI::buildNameRow(CContainerUI* layout)
{
    const Sizes& s = sizes();
    // Name row: the icon is 7 pixels smaller than the row, e.g. 25 at a row of 32, followed by a
    // disabled edit box.
    auto* row = appendRow(layout, {.height = s.nameRow, .inset = MakeRect(10, 0, 10, 0), .padding = 6});
    const int side = s.nameRow - 7;
    icon = addCenteredInColumn<CommonImage>(row, side, side);
    icon->SetFixedWidth(side);
    icon->SetFixedHeight(side);
    nameBox = addCenteredInColumn<CommonEdit>(row, 0, s.nameRow);
    nameBox->editor->SetBorderColor(0xFFD5995C);
    nameBox->editor->SetBorderSize(1);
    nameBox->editor->SetEnabled(false);
    // Committing does nothing; the box only displays the name.
    nameBox->onCommit = [](const std::wstring&, void*, bool) {};
}

// The value label is returned so the caller can update it later, as the contains row does.
// Captions and values are also kept in lists.
CLabelUI* DetailUI::addInfoRow(CContainerUI* layout, const std::wstring& caption, const std::wstring& value)
{
    const Sizes& s = sizes();
    auto* row = appendRow(layout, {.height = s.infoRow, .inset = MakeRect(20, 0, 20, 0)});
    auto* captionLabel = addCenteredInColumn<CLabelUI>(row, s.captionW, s.captionH);
    styleLabel(captionLabel, 2, kText, "left");
    captionLabel->SetText(caption.c_str());
    auto* valueLabel = new CLabelUI();
    styleLabel(valueLabel, 2, kText, "left");
    valueLabel->SetText(value.c_str());
    // A value cut by the ellipsis is still readable in full.
    valueLabel->SetToolTip(value.c_str());
    row->Add(valueLabel);
    infoCaptions.push_back(captionLabel);
    infoValues.push_back(valueLabel);
    return valueLabel;
}

void DetailUI::buildLabelArea(CContainerUI* layout)
{
    // The waiting panel and the label list share one area. The list starts hidden, and applyLabels
    // swaps the two.
    auto* area = new CContainerUI();
    layout->Add(area);
    waitingPanel = new CommonWaitingUI();
    waitingPanel->setText(L"加载中...");
    // The panel is white: its text keeps the panel's own dark colour, so it
    // can be read (a near-white text would vanish on it).
    area->Add(waitingPanel);
    labelList = new CListUI();
    labelList->SetVisible(false);
    area->Add(labelList);
    labelList->EnableScrollBar(true, false);
    skinScrollBars(labelList);
    labelList->GetHeader()->SetVisible(false);
    labelList->SetInset(MakeRect(20, 0, 20, 0));
    labelList->SetChildPadding(10);
    addSpacer(layout, 10);
}

void DetailUI::updateFileDetails(const Json::Value& reply)
{
    // Both updates do nothing if the label area was never built.
    if (!labelList) return;
    labelList->RemoveAll();
    applyLabels(JsonMember(reply, "labels"), false);
}

// Where a member of a label's details is: in the answer itself, else in the
// label record the device answers with ("label").
static const Json::Value& labelDetail(const Json::Value& reply, const char* name)
{
    return JsonMember(reply, name).isNull() ? JsonMember(reply, "label") : reply;
}

void DetailUI::updateFolderDetails(const Json::Value& reply)
{
    if (!labelList) return;
    labelList->RemoveAll();
    // Only hardware label windows have the contains row. For example, 3 sub-labels and 12 files
    // read "3目录 / 12文件".
    if (containsValue) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, "%lld%s / %lld%s",
                      static_cast<long long>(ItemInt64(labelDetail(reply, "son_labels_count"), "son_labels_count")), "目录",
                      static_cast<long long>(ItemInt64(labelDetail(reply, "son_files_count"), "son_files_count")), "文件");
        const std::wstring text = Utf8ToWide(buffer);
        containsValue->SetText(text.c_str());
        containsValue->SetToolTip(text.c_str());
    }
    // Parent labels are read from the answer or from its label record, the same way as the counts.
    applyLabels(JsonMember(labelDetail(reply, "parent_labels"), "parent_labels"), true);
}

void DetailUI::applyLabels(const Json::Value& labels, bool folderTable)
{
    const Sizes& s = sizes();
    // Folder and file windows size their rows and chips differently.
    const int rowHeight = folderTable ? s.folderLabelRow : s.fileLabelRow;
    const int chipWidth = folderTable ? s.folderChip : s.fileChip;
    std::vector<std::wstring> system, custom;
    if (labels.isArray()) {
        // A nonzero type sorts a label as system and zero as custom, keeping the answer's order
        // within each group.
        for (const Json::Value& label : labels) {
            if (!label.isObject()) continue;
            const std::wstring name = Utf8ToWide(JsonText(label, "name"));
            (ItemInt64(label, "type") != 0 ? system : custom).push_back(name);
        }
    }
    waitingPanel->SetVisible(false);
    labelList->SetVisible(true);
    auto addList = [&](const wchar_t* header, const std::vector<std::wstring>& names, DWORD chipColor, bool tip) {
        // An empty group gets no heading.
        if (names.empty()) return;
        auto* head = new CLabelUI();
        styleLabel(head, 2, kText, "left");
        head->SetText(header);
        head->SetFixedHeight(rowHeight);
        labelList->Add(head);
        CHorizontalLayoutUI* row = nullptr;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Four chips per row, so six names make rows of 4 and 2.
            if (i % 4 == 0) {
                row = new CHorizontalLayoutUI();
                row->SetFixedHeight(rowHeight);
                row->SetChildPadding(10);
                labelList->Add(row);
            }
            auto* chip = new CLabelUI();
            styleLabel(chip, 3, 0xFFFFFFFF, "center");
            chip->SetFixedWidth(chipWidth);
            chip->SetText(names[i].c_str());
            chip->SetBkColor(chipColor);
            // Only custom chips carry a tooltip.
            if (tip) chip->SetToolTip(names[i].c_str());
            row->Add(chip);
        }
    };
    addList(L"系统标签:", system, 0xFF697080, false);
    addList(L"自定义标签:", custom, 0xFF63B3E6, true);
}

bool DetailUI::OnCloseQuery()
{
    // Unregisters as soon as a close is asked, so a later show builds a new window for this key
    // rather than finding the closing one.
    unregisterWindow(this);
    return false;
}

void DetailUI::OnFinalMessage(HWND)
{
    // A close also arrives from the window's own close button: the object
    // goes once the event in progress has returned.
    unregisterWindow(this);
    DetailUI* self = this;
    // The object deletes itself on the next pass of the Qt event loop, after this message handling
    // has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [self] { delete self; });
}

// The context passed from the title bar is the window itself, closed with code 1.
void DetailUI::onCloseClicked(void* context) { static_cast<WindowBaseUI*>(context)->Close(1); }
