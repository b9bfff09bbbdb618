// Shared set-up of the transfer-list tests: the headless application at a
// chosen DPI, a recorder of the jobs the windows post (it stands in for the
// engine's handlers of those ids during a test), and small record builders.
#pragma once

#include "dispatch/EngineToasts.h"
#include "dispatch/ShellTestSupport.h"

#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"
#include "platform/ui/UIWin32.h"
#include "shell/ShellStart.h"
#include "task/TaskWidgets.h"
#include "task/TaskWindow.h"
#include "ui/common/CommonTableUI.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>
#include "support/EngineIdle.h"
#include "support/TestShell.h"

namespace tasktest {

struct Posted {
    int taskId;  // the base id (a named queue's base)
    std::shared_ptr<TaskPayload> payload;
};

inline std::mutex& postedLock()
{
    static std::mutex m;
    return m;
}
inline std::vector<Posted>& postedJobs()
{
    static std::vector<Posted> v;
    return v;
}

inline void recordJob(TaskEngine& engine, int taskId, TaskPayload& payload)
{
    auto kept = std::make_shared<TaskPayload>(std::move(payload));
    std::lock_guard<std::mutex> g(postedLock());
    postedJobs().push_back(Posted{engine.baseIdOf(taskId), kept});
}

// Replaces the engine's handlers of these ids by the recorder. The engine
// is started afresh (real handlers) before the next test.
inline void recordPosts(std::initializer_list<int> ids)
{
    for (int id : ids) ProcessHelper::getInstance().engine().setHandler(id, &recordJob);
    std::lock_guard<std::mutex> g(postedLock());
    postedJobs().clear();
}

// Every recorded job of the id, after the workers that serve them have run.
// A job of the id whose payload is not a T fails the test: it would
// otherwise look as if nothing had been posted.
template <class T>
std::vector<T> jobsOf(int taskId)
{
    EXPECT_TRUE(qmtest::waitEngineIdle(60000));
    std::vector<T> out;
    std::lock_guard<std::mutex> g(postedLock());
    for (const Posted& p : postedJobs()) {
        if (p.taskId != taskId) continue;
        if (const T* t = p.payload->as<T>()) out.push_back(*t);
        else ADD_FAILURE() << "a job of id " << taskId << " was posted with another payload";
    }
    return out;
}

inline void clearJobs()
{
    EXPECT_TRUE(qmtest::waitEngineIdle(60000));
    std::lock_guard<std::mutex> g(postedLock());
    postedJobs().clear();
}

// Hands a result to the dispatcher on the UI thread, as the result window does.
template <class T>
void deliver(int taskId, T* record)
{
    TaskPayload payload(record);
    qmtest::windowShell();  // hands the families to the dispatcher
    ProcessUIHelper::getInstance().dispatch(taskId, payload);
}

inline void setUpApp()
{
    shelltest::AppWithStore();
    // The windows' toasts become engine jobs, as the running client's
    // dispatcher arranges it.
    InstallEngineToasts(ProcessHelper::getInstance());
}

// A device id no other test uses.
inline std::string freshDevice(const char* prefix = "vkh")
{
    static int n = 0;
    return std::string(prefix) + "list" + std::to_string(getpid()) + "n" + std::to_string(++n);
}

inline UploadFileInfo upload(int64_t id, int status = 0, int32_t backupId = -1)
{
    UploadFileInfo r;
    r.fileId = id;
    r.backupId = backupId;
    r.localPath = L"/home/u/up" + std::to_wstring(id) + L".bin";
    r.fileBytes = 1000;
    r.transferOffset = 250;
    r.transferStatus = status;
    return r;
}

inline DownloadFileInfo download(int64_t id, int status = 8)
{
    DownloadFileInfo r;
    r.fileId = id;
    r.localPath = L"/home/u/down" + std::to_wstring(id) + L".bin";
    r.fileBytes = 2000;
    r.transferOffset = 0;
    r.transferStatus = status;
    return r;
}

inline TaskPageResult page(const std::string& device, int kind, int64_t total, int64_t offset = 0)
{
    TaskPageResult p;
    p.facc_id = device;
    p.kind = kind;
    p.total = total;
    p.offset = offset;
    return p;
}

// The cell of a row as a widget type.
template <class C>
C* cell(CommonTableUI* table, CommonTableRow* row, unsigned index)
{
    return dynamic_cast<C*>(table->getCell(row, index));
}

inline std::wstring text(CLabelUI* label) { return label ? std::wstring(label->GetText()) : std::wstring(); }

}  // namespace tasktest
