// qm_transfer_client: the transfer engine as a process of its own, for tests
// that kill a client in the middle of a transfer and start it again.
//
//   qm_transfer_client [--limit SECONDS] DEVICE upload LOCAL_PATH DESTINATION
//   qm_transfer_client [--limit SECONDS] DEVICE download ITEM_JSON LOCAL_FOLDER
//   qm_transfer_client [--limit SECONDS] DEVICE resume
//
// Environment: QUILLMERE_HOME (the data folder), QUILLMERE_CLOUD_URL (the
// cloud), QUILLMERE_TUNNEL_DIR (optional), QM_CLIENT_MOBILE and
// QM_CLIENT_PASSWORD (the account).
//
// The client logs in, refreshes the device list and connects to DEVICE; when
// the device is connected it wakes the device's upload and download queues
// as the shell does. "upload" and "download" then queue one item; "resume"
// queues nothing. It prints progress lines and exits
//   0 when every upload and download row of the device is finished (and
//     there is at least one),
//   2 when a row failed, 3 on a set-up failure, 4 after the time limit,
//   5 on bad arguments, 6 when the workers did not stop after success.

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <json/reader.h>
#include <json/value.h>

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_device;
std::atomic<bool> g_loggedIn{false};
std::atomic<bool> g_loginFailed{false};
std::atomic<bool> g_listed{false};
std::atomic<bool> g_connected{false};

const Clock::time_point g_started = Clock::now();

// One progress line, stamped with the milliseconds since the start.
void say(const char* fmt, const std::string& a = std::string(), long long n = 0) {
    std::printf("[%lld ms] ",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_started).count()));
    std::printf(fmt, a.c_str(), n);
    std::printf("\n");
    std::fflush(stdout);
}

[[noreturn]] void finish(int code, const char* why) {
    say("exit %s (%lld)", why, code);
    // Worker threads are still parked in their queues: leave without running
    // the singletons' destructors, as a killed client would.
    std::fflush(nullptr);
    std::_Exit(code);
}

// The dispatcher of this client: what the shell's handlers would do with the
// results the set-up waits for.
void deliver(int taskId, TaskPayload& payload) {
    switch (taskId) {
    case TASK_LOGIN_SUCCEEDED:
        g_loggedIn = true;
        break;
    case TASK_LOGIN_FAILED:
        g_loginFailed = true;
        break;
    case TASK_REFRESH_DEVICE_LIST:
        g_listed = true;
        break;
    case TASK_DEVICE_CONNECTED:
        if (auto* t = payload.as<DeviceText>(); t && t->deviceId == g_device) {
            // The shell wakes the device's queues whenever it connects.
            ProcessHelper::getInstance().startUploadTasks(t->deviceId);
            ProcessHelper::getInstance().startDownloadTasks(t->deviceId);
            g_connected = true;
        }
        break;
    case TASK_DEVICE_OFFLINE:
    case TASK_DEVICE_CONNECT_TIMEOUT:
    case TASK_DEVICE_CONNECT_ERROR:
        // One channel's failure (the tunnel, say) is not the end while
        // another may still connect: only logged; the time limit decides.
        if (auto* t = payload.as<DeviceText>(); t && t->deviceId == g_device)
            say("connection result %s (%lld)", WideToUtf8(t->text), taskId);
        break;
    default:
        break;
    }
}

bool waitFor(const std::atomic<bool>& flag, const std::atomic<bool>* failed, Clock::time_point end) {
    while (Clock::now() < end) {
        if (flag) return true;
        if (failed && *failed) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return flag;
}

std::int64_t unfinished(const std::map<int32_t, int64_t>& counts, std::int64_t* finished) {
    std::int64_t other = 0;
    for (const auto& [status, n] : counts) {
        if (status == TRANSFER_STATUS_FINISHED)
            *finished += n;
        else
            other += n;
    }
    return other;
}

std::int64_t totalRows() {
    const TransferStatusCounts c = DBHelper::getInstance().getTransferStatusCounts(g_device);
    std::int64_t n = 0;
    for (const auto* m : {&c.uploadCounts, &c.downloadCounts})
        for (const auto& [status, k] : *m) n += k;
    return n;
}

bool folderRowsLeft() {
    TransferFolderInfo folder;
    DBHelper& db = DBHelper::getInstance();
    return db.getNextTransferFolder(g_device, &folder, true) || db.getNextTransferFolder(g_device, &folder, false);
}

// 0 when all rows are finished, 2 when one failed, -1 while work is left.
int rowsState() {
    DBHelper& db = DBHelper::getInstance();
    const TransferStatusCounts c = db.getTransferStatusCounts(g_device);
    // Every change of the rows' statuses goes to the output.
    static std::string shown;
    std::string now;
    for (const auto* m : {&c.uploadCounts, &c.downloadCounts}) {
        now += now.empty() ? "uploads" : " downloads";
        for (const auto& [status, n] : *m) now += " " + std::to_string(status) + ":" + std::to_string(n);
    }
    if (now != shown) say("rows %s", now);
    shown = now;
    std::int64_t finished = 0;
    std::int64_t left = unfinished(c.uploadCounts, &finished) + unfinished(c.downloadCounts, &finished);
    auto failed = [](const std::map<int32_t, int64_t>& m) {
        auto it = m.find(TRANSFER_STATUS_FAILED);
        return it != m.end() && it->second > 0;
    };
    if (failed(c.uploadCounts) || failed(c.downloadCounts)) {
        for (const UploadFileInfo& r : db.getUploadFiles(g_device, 0, 100))
            if (r.transferStatus == TRANSFER_STATUS_FAILED)
                say("failed upload %s: %lld", WideToUtf8(r.localPath) + " " + r.transferErrorMessage, r.fileId);
        for (const DownloadFileInfo& r : db.getDownloadFiles(g_device, 0, 100))
            if (r.transferStatus == TRANSFER_STATUS_FAILED)
                say("failed download %s: %lld", WideToUtf8(r.localPath) + " " + r.transferErrorMessage, r.fileId);
        return 2;
    }
    if (folderRowsLeft()) ++left;
    if (left == 0 && finished > 0) return 0;
    return -1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qm_transfer_client [--limit SECONDS] DEVICE upload LOCAL_PATH DESTINATION\n"
                 "       qm_transfer_client [--limit SECONDS] DEVICE download ITEM_JSON LOCAL_FOLDER\n"
                 "       qm_transfer_client [--limit SECONDS] DEVICE resume\n");
    return 5;
}

}  // namespace

int main(int argc, char** argv) {
    // The shell runs under the user's UTF-8 locale; the store relies on it
    // for non-ASCII paths.
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "C.utf8");

    std::vector<std::string> args(argv + 1, argv + argc);
    int limitSeconds = 180;
    if (args.size() >= 2 && args[0] == "--limit") {
        limitSeconds = std::atoi(args[1].c_str());
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2 || limitSeconds <= 0) return usage();
    g_device = args[0];
    const std::string mode = args[1];
    if (!((mode == "upload" && args.size() == 4) || (mode == "download" && args.size() == 4) ||
          (mode == "resume" && args.size() == 2)))
        return usage();
    Json::Value item;
    if (mode == "download") {
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(args[2]);
        if (!Json::parseFromStream(builder, in, &item, &errors) || !item.isObject()) return usage();
    }
    const char* mobile = std::getenv("QM_CLIENT_MOBILE");
    const char* password = std::getenv("QM_CLIENT_PASSWORD");
    if (!mobile || !password || !std::getenv("QUILLMERE_HOME")) return usage();

    const Clock::time_point end = Clock::now() + std::chrono::seconds(limitSeconds);
    SetUiHooks(UiHooks{});
    static ResultFunctionSink results(&deliver);
    ResultHandOff::process().attach(&results);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setP2pPollWaitMs(50);
    ph.setAutoReuploadWaitMs(500);
    say("start %s pid %lld", mode, static_cast<long long>(getpid()));

    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(mobile), Utf8ToWide(password)});
    if (!waitFor(g_loggedIn, &g_loginFailed, end)) finish(3, "login failed");
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    if (!waitFor(g_listed, nullptr, end)) finish(3, "no device list");
    const int connectQueue = ph.registerTaskQueue(g_device + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.postTask(connectQueue, new DeviceJob{g_device, connectQueue});
    if (!waitFor(g_connected, nullptr, end)) finish(3, "device not connected");
    say("connected %s", g_device);

    // A new job counts as queued once the intake stored its rows; before
    // that, finished rows of earlier runs must not end the wait.
    const std::int64_t rowsBefore = totalRows();
    if (mode == "upload") {
        auto* job = new AddUploadJob;
        job->facc_id = g_device;
        job->paths.push_back(Utf8ToWide(args[2]));
        job->destination = Utf8ToWide(args[3]);
        ph.postTaskFifo(TASK_ADD_UPLOAD, job);
    } else if (mode == "download") {
        auto* job = new AddDownloadJob;
        job->facc_id = g_device;
        job->local_folder = Utf8ToWide(args[3]);
        if (item.isMember("label_id") || (item.isMember("path") && !item.isMember("size")))
            job->folders.push_back(item);
        else
            job->files.push_back(item);
        ph.postTaskFifo(TASK_ADD_DOWNLOAD, job);
    }
    if (mode != "resume") {
        while (totalRows() <= rowsBefore && !folderRowsLeft()) {
            if (Clock::now() >= end) finish(4, "nothing was queued");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        say("queued %s", mode);
    }

    while (Clock::now() < end) {
        const int state = rowsState();
        if (state == 0) {
            // A worker marks its row finished before it lets go of the row's
            // files (a download's ".tmp" name goes last): join the workers so
            // the caller finds what a finished run leaves, nothing more.
            if (!ProcessHelper::getInstance().stop(std::chrono::seconds(60))) finish(6, "workers did not stop");
            finish(0, "all rows finished");
        }
        if (state == 2) finish(2, "a row failed");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    finish(4, "time limit");
}
