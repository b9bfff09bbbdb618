// Shared set-up of the backup window tests: bound, connected simulated
// devices of both kinds, the headless application, and the engine's
// results of the backup windows (and toasts) handed to the dispatcher as
// the result window does; every result is recorded as well.
#pragma once

#include "engine/ResultKinds.h"
#include "TaskTestSupport.h"
#include "TransferTestSupport.h"

#include "backup/BackupTasksWindow.h"
#include "backup/BackupWindow.h"
#include "support/ResultSinks.h"
#include "support/ScreenshotDir.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace backuptest {

using namespace txtest;

// While a test runs, results go to the windows; the engine is stopped
// after the test on the UI thread, which then serves no worker waiting to
// hand over a result, so the hand-over ends first.
inline std::atomic<bool> g_toUi{false};
inline std::atomic<int> g_handingOver{0};

// A result is recorded once the window has handled it.
inline void forwardResult(int taskId, TaskPayload& payload)
{
    simtest::Delivery d;
    d.taskId = taskId;
    d.hadPayload = !payload.empty();
    static const std::set<int> ids = {TASK_GET_BACKUP_TASK,      TASK_BACKUP_DESTINATION, TASK_BACKUP_TASK_CREATED,
                                      TASK_DELETE_BACKUP_TASKS,  TASK_LIST_PICKER_CHILDREN, TASK_WEAKHINT,
                                      kEngineToast.id};
    ++g_handingOver;
    if (g_toUi.load() && ids.count(taskId)) ProcessUIHelper::getInstance().deliver(taskId, payload);
    --g_handingOver;
    simtest::recorder().add(d);
}

inline int delivered(int taskId) { return simtest::recorder().count(taskId); }

inline std::string shotPath(const std::string& name)
{
    return ScreenshotDir("backup") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

inline bool visible(WindowBaseUI* w) { return w && IsWindowVisible(w->GetHWND()); }

// The cell (the column or row made by a centring template) is shown.
inline bool cellShown(CControlUI* c)
{
    CControlUI* cell = reinterpret_cast<CControlUI*>(c->GetTag());
    return cell && cell->IsVisible();
}

class BackupFixture : public TransferFixture {
protected:
    static void SetUpTestSuite()
    {
        TransferFixture::SetUpTestSuite();
        tasktest::setUpApp();
    }
    void SetUp() override
    {
        TransferFixture::SetUp();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        qmtest::AttachResultsForProcess(&forwardResult);
        g_toUi = true;
    }
    void TearDown() override
    {
        if (StrongHintUI::current()) StrongHintUI::onCancel(nullptr);
        shelltest::WaitFor([] { return StrongHintUI::current() == nullptr; });
        for (WindowBaseUI* w : std::initializer_list<WindowBaseUI*>{BackupTasksWindow::existingInstance(),
                                                                    BackupWindow::existingInstance()})
            if (w) ::ShowWindow(w->GetHWND(), SW_HIDE);
        g_toUi = false;
        EXPECT_TRUE(shelltest::WaitFor([] { return g_handingOver.load() == 0; }));
        // The folder watchers of the tasks run until the engine stops after
        // the test, so the engine is not waited for here.
        for (TxDevice& d : devices_) {
            d.dev.device->clearFaults();
            simtest::keepAlive(d.dev);
        }
    }
    // A local folder of this test with a file in it.
    fs::path folder(const std::string& name)
    {
        const fs::path p = local_ / name;
        writeFile(p / "a.txt", "a");
        return p;
    }
    // The jobs the recorder holds for the id so far (no wait for the engine).
    template <class T>
    static std::vector<T> recorded(int taskId)
    {
        std::vector<T> out;
        std::lock_guard<std::mutex> g(tasktest::postedLock());
        for (const tasktest::Posted& p : tasktest::postedJobs())
            if (p.taskId == taskId)
                if (const T* t = p.payload->as<T>()) out.push_back(*t);
        return out;
    }
    // Stores a backup task of the device and returns its id; its creation
    // answer has reached the windows.
    static int storeTask(const std::string& device, const fs::path& local, const std::wstring& destinationText,
                         const std::wstring& destinationId)
    {
        const int before = delivered(TASK_BACKUP_TASK_CREATED);
        db().addBackupTask(Utf8ToWide(local.string()), destinationText, device, destinationId);
        EXPECT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_BACKUP_TASK_CREATED) > before; }));
        const std::vector<int32_t> ids = db().getBackupIds(device);
        return ids.empty() ? -1 : ids.back();
    }
};

}  // namespace backuptest
