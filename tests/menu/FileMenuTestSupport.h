// Shared fixture of the file and folder menu tests: the headless
// application with the main window and its browse views, a clipboard that
// the test fills, and a recorder that stands in for the engine's handlers
// of the listing jobs during a test.
#pragma once

#include "MenuTestSupport.h"
#include "support/HostFakes.h"
#include "menu/MenuFamily.h"

#include "engine/Clipboard.h"
#include "engine/FileServiceRecords.h"
#include "results/TaskIds.h"
#include "main_window/MainWindow.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/MenuRows.h"
#include "menu/SortViewMenus.h"
#include "navigator/NavigatorUI.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <optional>
#include <vector>
#include "support/EngineIdle.h"

namespace filemenutest {

const char* const kHw = "vkhmenu0001";
const char* const kPc = "vkpmenu0001";

// A clipboard in memory: its text and its local file list (always with
// the copy-or-cut mark).
struct FakeClipboard final : SystemClipboard {
    bool writeText(const std::wstring& t) override
    {
        text = t;
        return true;
    }
    bool readText(std::wstring& out) override
    {
        out = text;
        return !out.empty();
    }
    bool readFiles(std::vector<std::wstring>& paths, bool& effect) override
    {
        paths = files;
        effect = true;
        return !paths.empty();
    }
    void clear() override
    {
        text.clear();
        files.clear();
    }
    std::wstring text;
    std::vector<std::wstring> files;
};
inline FakeClipboard& clipboard()
{
    static FakeClipboard c;
    return c;
}

// One posted job: its base task id and, for listings, the place and
// offset; for a new folder, the parent and name in `path`.
struct Posted {
    int taskId = 0;
    std::string device;
    std::string label;
    std::wstring path;
    std::int64_t offset = 0;
    std::int32_t sortType = 0;
    bool ascending = false;
};
inline std::mutex& postedLock()
{
    static std::mutex m;
    return m;
}
inline std::vector<Posted>& posted()
{
    static std::vector<Posted> v;
    return v;
}
inline void recordJob(TaskEngine& engine, int taskId, TaskPayload& payload)
{
    Posted p;
    p.taskId = engine.baseIdOf(taskId);
    if (const auto* l = payload.as<LabelListRequest>())
        p.device = l->faccId, p.label = l->labelId, p.offset = l->offset, p.sortType = l->sortType,
        p.ascending = l->asc;
    if (const auto* r = payload.as<PathListRequest>())
        p.device = r->faccId, p.path = r->path, p.offset = r->offset, p.sortType = r->sortType,
        p.ascending = r->asc;
    if (const auto* f = payload.as<NewFolderJob>()) p.device = f->facc_id, p.path = f->parent + L"/" + f->name;
    std::lock_guard<std::mutex> g(postedLock());
    posted().push_back(p);
}
// The recorded jobs after the workers that serve them have run.
inline std::vector<Posted> postedJobs()
{
    EXPECT_TRUE(qmtest::waitEngineIdle(60000));
    std::lock_guard<std::mutex> g(postedLock());
    return posted();
}
inline void clearPosted()
{
    EXPECT_TRUE(qmtest::waitEngineIdle(60000));
    std::lock_guard<std::mutex> g(postedLock());
    posted().clear();
}

inline BrowseLocation hwPlace(const std::string& parent, const std::string& label)
{
    BrowseLocation l;
    l.facc_id = kHw;
    l.parent_label_id = parent;
    l.label_id = label;
    return l;
}
inline BrowseLocation pcPlace(const std::wstring& parent, const std::wstring& path)
{
    BrowseLocation l;
    l.facc_id = kPc;
    l.parent_path = parent;
    l.path = path;
    return l;
}

class FileMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menutest::App();
        MainWindow* main = MainWindow::getInstance();
        main->initLayout();
        ShowWindow(main->GetHWND(), SW_SHOWNORMAL);
        // The menus read and write a clipboard of the test's own.
        clipboard().clear();
        menus.emplace(qmtest::shellContextWith({.clipboard = &clipboard()}));
        // A fresh engine whose listing jobs go to the recorder.
        ProcessHelper& ph = ProcessHelper::getInstance();
        ASSERT_TRUE(stopEngine());
        ASSERT_TRUE(ph.start());
        for (int id : {TASK_LIST_LABELS, TASK_LIST_LABEL_FILES, TASK_LIST_FOLDERS, TASK_LIST_FOLDER_FILES, TASK_NAVIGATE,
                       TASK_NEW_FOLDER})
            ph.engine().setHandler(id, &recordJob);
        clearPosted();
        SetCursorPosOverride(nullptr);
    }
    void TearDown() override
    {
        SetCursorPosOverride(nullptr);
        for (CommonMenuUI* m : std::initializer_list<CommonMenuUI*>{
                 FileFolderMenuUI::getInstance(), ViewMenuUI::getInstance(), SortMenuUI::getInstance()})
            hideMenuWindow(*m);
        menus.reset();
        // The real handlers again for the next test.
        EXPECT_TRUE(stopEngine());
        EXPECT_TRUE(ProcessHelper::getInstance().start());
    }
    static bool stopEngine() { return menutest::StopEngine(); }
    std::optional<qmtest::FamilyInFront<MenuFamily>> menus;
    // The navigator at `location` (a history entry of its own).
    static void placeAt(const BrowseLocation& location)
    {
        NavigatorUI* nav = NavigatorUI::getInstance();
        NavigatorHistoryEntry entry;
        entry.location = location;
        nav->history.resize(nav->currentIndex + 1);
        nav->history.push_back(entry);
        nav->currentIndex = static_cast<std::int32_t>(nav->history.size()) - 1;
    }
    static RECT rectOf(CommonMenuUI* menu)
    {
        RECT r;
        GetWindowRect(menu->GetHWND(), &r);
        return r;
    }
    static RECT desktop()
    {
        RECT d;
        GetWindowRect(GetDesktopWindow(), &d);
        return d;
    }
};

}  // namespace filemenutest
