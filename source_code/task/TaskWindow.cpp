// The transfer-list window's frame: the two modes and their registry, the
// construction of the left list, toolbar, content area and pager, the
// loading look, the window-state hooks and the column layout.
#include "task/TaskWindow.h"
#include "task/TaskFamily.h"

#include "store/DBHelper.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/ProductName.h"
#include "task/TaskWidgets.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonTableHeader.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/PageUI.h"
#include "ui/common/WeakHintUI.h"

#include <QTimer>

#include <algorithm>

namespace {

struct FrameSizes {
    int minWidth, minHeight;
    int leftMin;
    int header;
    int logo;
    int buttonHeight;
    int narrowButton;
    int wideButton;
    int windowButton;
    int pagerHeight;
    int emptyIconW, emptyIconH;
    int emptyLabelW, emptyLabelH;
    int wideColumn;
    int narrowColumn;
    int stateColumn;
};

const FrameSizes kFrame[9] = {
    {1000, 700, 250, 60, 28, 30, 80, 106, 40, 42, 63, 76, 173, 21, 250, 160, 100},
    {1100, 800, 300, 75, 30, 38, 100, 133, 50, 53, 68, 81, 183, 25, 300, 200, 150},
    {1300, 820, 350, 90, 30, 45, 120, 159, 60, 64, 73, 86, 193, 28, 400, 300, 250},
    {1500, 920, 400, 105, 35, 50, 140, 180, 70, 75, 78, 91, 203, 31, 500, 400, 350},
    {1600, 1020, 450, 120, 45, 55, 160, 200, 80, 86, 83, 96, 213, 34, 600, 500, 450},
    {1700, 1120, 500, 135, 55, 60, 180, 220, 90, 97, 88, 101, 223, 37, 700, 600, 550},
    {1800, 1220, 550, 150, 65, 65, 200, 240, 100, 108, 93, 106, 233, 40, 800, 700, 650},
    {1900, 1320, 600, 165, 75, 70, 220, 260, 110, 119, 98, 111, 243, 43, 900, 800, 750},
    {2000, 1420, 650, 185, 85, 80, 260, 300, 120, 130, 108, 121, 263, 49, 1100, 1000, 850},
};

// Column widths of layoutColumns: B, G and F.
struct ColumnSizes {
    int b, g, f;
};
const ColumnSizes kColumns[9] = {{200, 120, 220}, {220, 140, 240}, {250, 170, 270}, {300, 220, 320}, {330, 250, 350},
                                 {360, 280, 390}, {390, 310, 420}, {420, 340, 450}, {480, 400, 510}};

constexpr DWORD kLine = 0xFFE6E6E6;
constexpr DWORD kWindowDark = 0xFF1F1C1B;
constexpr DWORD kWindowGrey = 0xFF868686;

// An unknown index takes the row of index 2.
int tableIndex(int dpi) { return dpi >= 1 && dpi <= 9 ? dpi : 2; }

TwoWayMap<std::string, TaskWindow*>& deviceWindows()
{
    static TwoWayMap<std::string, TaskWindow*> registry;
    return registry;
}

TaskWindow*& allDevicesInstance()
{
    static TaskWindow* instance = nullptr;
    return instance;
}

CControlUI* line(bool vertical)
{
    auto* c = new CControlUI();
    if (vertical)
        c->SetFixedWidth(1);
    else
        c->SetFixedHeight(1);
    c->SetBkColor(kLine);
    return c;
}

CVerticalLayoutUI* emptyPanel(const FrameSizes& s, const wchar_t* image, std::initializer_list<const wchar_t*> texts)
{
    auto* panel = new CVerticalLayoutUI();
    panel->SetChildPadding(8);
    panel->SetVisible(false);
    panel->Add(newSpacer());
    auto* icon = addCenteredInRow<CControlUI>(panel, s.emptyIconW, s.emptyIconH);
    icon->SetBkImage(imageDesc(image).c_str());
    for (const wchar_t* text : texts) {
        auto* label = addCenteredInRow<CLabelUI>(panel, s.emptyLabelW, s.emptyLabelH);
        styleLabel(label, 2, kWindowGrey, "center");
        label->SetText(text);
    }
    return panel;
}

CommonTableUI* newTable(std::initializer_list<std::pair<const wchar_t*, int>> columns)
{
    auto* table = new CommonTableUI();
    table->SetVisible(false);
    for (const auto& [title, width] : columns) {
        auto* button = new CommonTableHeaderButton();
        button->titleLabel->SetText(title);
        fitLabelWidth(button->titleLabel);
        table->header->addColumn(button);
        if (width > 0) table->header->setColumnWidth(static_cast<unsigned>(table->header->columns.size() - 1), width);
    }
    return table;
}

template <class T>
T* toolbarButton(CHorizontalLayoutUI* row, const wchar_t* text, int width, int height)
{
    auto* button = addCenteredInColumn<T>(row, width, height);
    button->SetFixedWidth(width);
    button->label->SetText(text);
    button->label->SetFont(2);
    cellOf(button)->SetVisible(false);
    return button;
}

}  // namespace

// ----- registry -----

TaskWindow* TaskWindow::getInstance()
{
    TaskWindow*& instance = allDevicesInstance();
    if (!instance) {
        instance = new TaskWindow(false);
        instance->build();
    }
    return instance;
}

TaskWindow* TaskWindow::existingInstance() { return allDevicesInstance(); }

TaskWindow* TaskWindow::getDeviceWindow(const std::string& devkey)
{
    TaskWindow* window = findDeviceWindow(devkey);
    if (window) return window;
    window = new TaskWindow(true);
    deviceWindows().insert(devkey, window);
    window->build();
    return window;
}

bool TaskWindow::hasDeviceWindow(const std::string& devkey) { return findDeviceWindow(devkey) != nullptr; }

TaskWindow* TaskWindow::findDeviceWindow(const std::string& devkey)
{
    TaskWindow* window = nullptr;
    deviceWindows().findValue(devkey, window);
    return window;
}

void TaskWindow::removeDeviceWindow(TaskWindow* window) { deviceWindows().eraseByValue(window); }

bool TaskWindow::isDeviceWindow() const
{
    std::string key;
    return deviceWindows().findKey(const_cast<TaskWindow*>(this), key);
}

void TaskWindow::openAllDevices()
{
    TaskWindow* w = getInstance();
    w->placeAsStored();
    // Rows changed while the window was hidden: every device is counted again.
    for (const auto& [deviceId, entry] : w->deviceEntries.forward) refreshEntry(deviceId);
    w->showAndActivate();
}

void TaskWindow::openForDevice(const std::string& devkey)
{
    TaskWindow* w = getDeviceWindow(devkey);
    w->addDeviceGroup(devkey);
    w->placeAsStored();
    w->showAndActivate();
}

void TaskWindow::placeAsStored()
{
    ::ShowWindow(GetHWND(), SW_HIDE);
    int width = 0, height = 0;
    DBHelper& db = TaskFamily::context().store;
    if (m_perDevice)
        db.getSingleTaskWindowSize(&width, &height);
    else
        db.getAllTaskWindowSize(&width, &height);
    resizeAndCenter(width, height);
    maximized = m_perDevice ? db.isSingleTaskWindowMax() : db.isAllTaskWindowMax();
}

// ----- construction -----

TaskWindow::TaskWindow(bool perDevice) : m_perDevice(perDevice) { dpiIndex = getDpiScaleIndex(); }

TaskWindow::~TaskWindow()
{
    // The shared toast outlives every window that took it.
    WeakHintUI* toast = WeakHintUI::getTaskWindowInstance();
    if (toast->GetParent() && toast->GetManager() == &m_pm)
        static_cast<CContainerUI*>(toast->GetParent())->Remove(toast, true);
}

void TaskWindow::build()
{
    const FrameSizes& s = kFrame[tableIndex(dpiIndex) - 1];
    create(L"任务列表", true, nullptr);
    SetIcon(101);

    auto* root = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    auto* frame = new CHorizontalLayoutUI();
    frame->SetBkColor(0xFFFFFFFF);
    root->Add(frame);

    // Left side: header with logo and name, the device list.
    leftPanel = createSplitRow(s.leftMin);
    leftPanel->SetBkColor(0xFFF3F3F3);
    frame->Add(leftPanel);
    auto* leftBox = new CVerticalLayoutUI();
    leftBox->SetInset(RECT{1, 1, 1, 1});
    leftPanel->Add(leftBox);
    auto* header = appendRow(leftBox, {.height = s.header, .inset = RECT{24, 0, 0, 0}, .padding = 10});
    auto* logo = addCenteredInColumn<CControlUI>(header, s.logo, s.logo);
    logo->SetBkImage(imageDesc(L"png/3/logo.png").c_str());
    titleLabel = addLabel(header, 1, kWindowDark, "center", kProductName);
    fitLabelWidth(titleLabel);
    leftBox->Add(line(false));
    deviceList = new CListUI();
    deviceList->EnableScrollBar(true, true);
    leftBox->Add(deviceList);
    skinScrollBars(deviceList);

    frame->Add(line(true));

    // Right column: toolbar, content, pager, toast.
    auto* right = new CVerticalLayoutUI();
    frame->Add(right);
    auto* toolbar = appendRow(right, {.height = s.header, .inset = RECT{10, 0, 10, 0}});
    captionControl = toolbar;
    auto* buttons = new CHorizontalLayoutUI();
    buttons->SetChildPadding(10);
    toolbar->Add(buttons);
    addBackupButton = addCenteredInColumn<CommonMainButton>(buttons, s.wideButton, s.buttonHeight);
    addBackupButton->SetFixedWidth(s.wideButton);
    addBackupButton->label->SetText(L"添加自动备份");
    cellOf(addBackupButton)->SetVisible(false);
    pauseAllButton = toolbarButton<CommonSecondButton>(buttons, L"全部暂停", s.narrowButton, s.buttonHeight);
    startAllButton = toolbarButton<CommonSecondButton>(buttons, L"全部开始", s.narrowButton, s.buttonHeight);
    deleteAllButton = toolbarButton<CommonSecondButton>(buttons, L"全部删除", s.narrowButton, s.buttonHeight);
    clearRecordsButton = toolbarButton<CommonSecondButton>(buttons, L"清空全部记录", s.wideButton, s.buttonHeight);
    pauseAllButton->onClick = &TaskWindow::onPauseAllClicked;
    startAllButton->onClick = &TaskWindow::onStartAllClicked;
    deleteAllButton->onClick = &TaskWindow::onDeleteAllClicked;
    clearRecordsButton->onClick = &TaskWindow::onClearRecordsClicked;
    for (CommonSecondButton* b : {pauseAllButton, startAllButton, deleteAllButton, clearRecordsButton})
        b->onClickContext = this;
    toolbar->Add(newSpacer());
    auto* minButton = addCenteredInColumn<CommonMinWindowButton>(toolbar, s.windowButton, s.windowButton);
    minButton->SetFixedWidth(s.windowButton);
    minButton->onClickContext = this;
    minButton->onClick = [](void* context) {
        auto* w = static_cast<TaskWindow*>(context);
        w->maximized = IsZoomed(w->GetHWND());
        ::ShowWindow(w->GetHWND(), SW_MINIMIZE);
    };
    maxButton = addCenteredInColumn<CommonMaxWindowButton>(toolbar, s.windowButton, s.windowButton);
    maxButton->SetFixedWidth(s.windowButton);
    maxButton->onToggle = &TaskWindow::onMaximizeClicked;
    maxButton->onToggleContext = this;
    auto* closeButton = addCenteredInColumn<CommonCloseWindowButton>(toolbar, s.windowButton, s.windowButton);
    closeButton->SetFixedWidth(s.windowButton);
    closeButton->SetName(L"close");
    closeButton->onClick = &TaskWindow::onCloseClicked;
    closeButton->onClickContext = this;
    for (CControlUI* c : std::initializer_list<CControlUI*>{addBackupButton, pauseAllButton, startAllButton,
                                                            deleteAllButton, clearRecordsButton, minButton, maxButton,
                                                            closeButton})
        nonCaptionControls.insert(c);
    right->Add(line(false));

    container = new TaskContainer();
    container->owner = this;
    right->Add(container);
    auto* stack = new CVerticalLayoutUI();
    container->Add(stack);
    loadingPanel = new CommonWaitingUI();
    loadingPanel->SetVisible(false);
    stack->Add(loadingPanel);
    uploadsEmptyPanel = emptyPanel(s, L"png/empty_8.png", {L"无上传任务"});
    downloadsEmptyPanel = emptyPanel(s, L"png/empty_10.png", {L"无下载任务"});
    backupTasksEmptyPanel = emptyPanel(s, L"png/empty_14.png", {L"自动备份", L"新增/修改文件将实时备份"});
    {
        // The panel's last spacer goes after the button.
        auto* start = addCenteredInRow<CommonMainButton>(backupTasksEmptyPanel, 132, 34);
        start->label->SetText(L"开启自动备份");
        backupTasksEmptyPanel->Add(newSpacer());
    }
    finishedEmptyPanel = emptyPanel(s, L"png/empty_12.png", {L"无已完成的任务"});
    for (CVerticalLayoutUI* p : {uploadsEmptyPanel, downloadsEmptyPanel, finishedEmptyPanel}) p->Add(newSpacer());
    for (CVerticalLayoutUI* p : {uploadsEmptyPanel, downloadsEmptyPanel, backupTasksEmptyPanel, finishedEmptyPanel})
        stack->Add(p);
    const int wide = s.wideColumn, narrow = s.narrowColumn;
    uploadsTable = newTable({{L"名称", wide}, {L"大小", narrow}, {L"进度", wide}, {L"操作", 0}});
    downloadsTable = newTable({{L"名称", wide}, {L"大小", narrow}, {L"进度", wide}, {L"操作", 0}});
    finishedTable =
        newTable({{L"名称", wide}, {L"大小", narrow}, {L"完成时间", narrow}, {L"状态", s.stateColumn}, {L"操作", 0}});
    backupTasksTable = newTable({{L"名称", wide}, {L"大小", narrow}, {L"进度", wide}, {L"操作", 0}});
    for (CommonTableUI* t : {uploadsTable, downloadsTable, finishedTable, backupTasksTable}) stack->Add(t);
    backupFilesPanel = new CVerticalLayoutUI();
    backupFilesPanel->SetVisible(false);
    auto* head = new CHorizontalLayoutUI();
    head->SetFixedHeight(38);
    backupFilesPanel->Add(head);
    auto* back = new CommonButton();
    back->SetFixedWidth(38);
    back->SetFixedHeight(38);
    back->setIcons(L"png/previous_2.png", L"png/previous_2.png", 20, 20);
    head->Add(back);
    head->Add(line(true));
    auto* gap = new CControlUI();
    gap->SetFixedWidth(4);
    head->Add(gap);
    backupFilesTitle = addLabel(head, 2, kWindowDark, "left");
    backupFilesTable = newTable({{L"名称", wide}, {L"大小", narrow}, {L"进度", wide}, {L"操作", 0}});
    backupFilesTable->SetVisible(true);
    backupFilesPanel->Add(backupFilesTable);
    stack->Add(backupFilesPanel);

    right->Add(line(false));
    pager = new PageUI();
    pager->SetVisible(false);
    pager->SetFixedHeight(s.pagerHeight);
    pager->onPage = &TaskWindow::onPageChanged;
    pager->onPageContext = this;
    right->Add(pager);

    m_pm.SetMinInfo(s.minWidth, s.minHeight);

    // The one toast of the transfer lists shows in the window built last.
    WeakHintUI* toast = WeakHintUI::getTaskWindowInstance();
    if (toast->GetParent()) static_cast<CContainerUI*>(toast->GetParent())->Remove(toast, true);
    toast->SetVisible(false);
    right->Add(toast);
}

// ----- loading look and window state -----

void TaskWindow::showLoading()
{
    loadingPanel->SetVisible(true);
    for (CControlUI* c : std::initializer_list<CControlUI*>{uploadsTable, downloadsTable, finishedTable,
                                                            backupTasksTable, backupFilesPanel, uploadsEmptyPanel,
                                                            downloadsEmptyPanel, backupTasksEmptyPanel,
                                                            finishedEmptyPanel, pager})
        c->SetVisible(false);
}

void TaskWindow::onCloseClicked(void* context)
{
    auto* w = static_cast<TaskWindow*>(context);
    if (w->isDeviceWindow())
        w->Close();
    else
        ::ShowWindow(w->GetHWND(), SW_HIDE);
}

void TaskWindow::onMaximizeClicked(bool toMax, void* context)
{
    auto* w = static_cast<TaskWindow*>(context);
    w->maximized = toMax;
    ::ShowWindow(w->GetHWND(), toMax ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

bool TaskWindow::OnCloseQuery()
{
    if (!m_perDevice) {
        ::ShowWindow(GetHWND(), SW_HIDE);
        return true;
    }
    removeDeviceWindow(this);
    // The toast moves to a window that stays: the all-devices one, else
    // another device's window.
    WeakHintUI* toast = WeakHintUI::getTaskWindowInstance();
    TaskWindow* heir = existingInstance();
    if (!heir && !deviceWindows().forward.empty()) heir = deviceWindows().forward.begin()->second;
    if (toast->GetParent() && toast->GetManager() == &m_pm) {
        static_cast<CContainerUI*>(toast->GetParent())->Remove(toast, true);
        if (heir) {
            auto* column = static_cast<CContainerUI*>(heir->pager->GetParent());
            toast->SetVisible(false);
            column->Add(toast);
        }
    }
    return false;
}

void TaskWindow::OnFinalMessage(HWND)
{
    // A per-device window is freed once its native window is gone, after
    // the handler that closed it has returned.
    if (!m_perDevice) return;
    QTimer::singleShot(0, [this] { delete this; });
}

void TaskWindow::OnMaximized()
{
    rememberMaximized(true);
    layoutColumns();
}

void TaskWindow::OnRestored() { rememberMaximized(false); }

void TaskWindow::rememberMaximized(bool maximizedNow)
{
    maxButton->setMaximized(maximizedNow);
    if (m_perDevice)
        TaskFamily::context().store.setSingleTaskWindowMax(maximizedNow);
    else
        TaskFamily::context().store.setAllTaskWindowMax(maximizedNow);
}

void TaskWindow::OnSizeChanged(int width, int height)
{
    if (m_perDevice)
        TaskFamily::context().store.setSingleTaskWindowSize(width, height);
    else
        TaskFamily::context().store.setAllTaskWindowSize(width, height);
    layoutColumns();
}

void TaskWindow::layoutColumns()
{
    // The left side is 320 px, or its minimum width where that is larger
    // (from DPI index 3 on), so the columns are computed from what is left.
    const int left = std::max(320, kFrame[tableIndex(dpiIndex) - 1].leftMin);
    leftPanel->SetFixedWidth(left);
    RECT rc{};
    GetWindowRect(GetHWND(), &rc);
    // What a list gets: the window less its 1-px frame on either side, the
    // left side and the line beside it, and the room of the list's vertical
    // scroll bar (kept free, so a list whose rows overflow needs no
    // sideways bar either).
    const int list = (rc.right - rc.left) - 2 - left - 1 - scrollBarThickness(dpiIndex);
    const ColumnSizes& c = kColumns[tableIndex(dpiIndex) - 1];
    // Sizes: "done/ whole" while a transfer runs, the whole when finished.
    const int size = columnFloor(L"大小", L"1023.99MB/ 1023.99MB", 2, 20);
    const int finishedSize = columnFloor(L"大小", L"1023.99MB", 2, 20);
    // An unfinished row shows up to three buttons (start, retry or pause;
    // locate; delete), a finished one two; a status too long for its
    // column ends in "…".
    const int side = taskRowSizes(dpiIndex).operationButton;
    const int progress = columnFloor(L"进度", L"100%", 7, 40);
    for (CommonTableUI* t : {uploadsTable, downloadsTable})
        fitColumns(t, list, {{c.b, size}, {c.b + 40, progress}, {c.b - 20, columnFloor(L"操作", nullptr, 2, 20 + 3 * side + 2 * 20)}});
    fitColumns(finishedTable, list,
               {{c.g, finishedSize}, {c.f, columnFloor(L"完成时间", L"  2026-12-31 23:59:59", 2, 0)},
                {c.b - 20, columnFloor(L"状态", L"  上传完成", 2, 0)},
                {c.b - 20, columnFloor(L"操作", nullptr, 2, 20 + 2 * side + 20)}});
}

int TaskWindow::columnFloor(const wchar_t* title, const wchar_t* widestCell, int cellFont, int cellInsets)
{
    auto width = [this](const wchar_t* text, int font) {
        return static_cast<int>(CRenderEngine::GetTextSize(nullptr, &m_pm, text, font, 0).cx);
    };
    // A title button: its insets (24 and 19), the gap and the sort arrow's
    // cell beside the title.
    const int arrow = CommonTableHeader::sortArrowSize(dpiIndex) + 3;
    const int header = 24 + width(title, 3) + 6 + arrow + 19;
    const int cell = cellInsets + (widestCell ? width(widestCell, cellFont) : 0);
    return std::max(header, cell) + 4;
}

void TaskWindow::fitColumns(CommonTableUI* table, int list, const std::vector<std::pair<int, int>>& others)
{
    // The name column takes what the other columns (at the widths of the
    // size tables) leave, less the 1-px lines between the columns. Where
    // that is less than room for about 20 characters, the other columns give
    // up what they hold beyond their titles and widest cells, each in
    // proportion; only then does the name column get less (never less than
    // half of it), and only a window narrower still scrolls sideways.
    const int room = list - static_cast<int>(others.size());
    std::vector<int> widths;
    std::vector<std::pair<int, int>> columns = others;
    int wanted = 0, slack = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A column's box is never narrower than its own least width.
        auto& [want, floor] = columns[i];
        if (i + 1 < table->header->columns.size())
            floor = std::max(floor, CommonTableHeader::boxOf(table->header->columns[i + 1])->GetMinWidth());
        widths.push_back(want);
        wanted += want;
        slack += std::max(0, want - floor);
    }
    const int minName = minNameColumnWidth();
    if (room - wanted < minName && slack > 0) {
        const int take = std::min(minName - (room - wanted), slack);
        int taken = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int spare = std::max(0, columns[i].first - columns[i].second);
            const int cut = static_cast<int>(static_cast<long long>(spare) * take / slack);
            widths[i] -= cut;
            taken += cut;
        }
        // What the rounding left goes from the first column with room.
        for (std::size_t i = 0; i < columns.size() && taken < take; ++i) {
            const int more = std::min(take - taken, widths[i] - columns[i].second);
            if (more > 0) widths[i] -= more, taken += more;
        }
        wanted -= taken;
    }
    table->header->setColumnWidth(0, std::max(minName / 2, room - wanted));
    for (std::size_t i = 0; i < widths.size(); ++i) table->header->setColumnWidth(static_cast<unsigned>(i + 1), widths[i]);
}

int TaskWindow::minNameColumnWidth()
{
    // Ten CJK and ten Latin characters of the rows' font, beside the name
    // cell's icon and its margins.
    const int text = static_cast<int>(
        CRenderEngine::GetTextSize(nullptr, &m_pm, L"文件名称示例报告资料abcdefghij", 2, 0).cx);
    return 24 + CommonTableName::iconSize(dpiIndex) + 6 + text + 10;
}
