// Queueing a folder of 100,000 small files through TASK_ADD_UPLOAD and the
// folder walker until every file has its waiting row (hashing and upload
// workers are held back). Count from QM_BENCH_FILES (100000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

int main() {
    // QM_BENCH_FILES is read with atoi; unset gives 100000.
    const int count = std::getenv("QM_BENCH_FILES") ? std::atoi(std::getenv("QM_BENCH_FILES")) : 100000;
    const fs::path home = qmtest::makeTempDir("qm_bench_queue_");
    if (home.empty()) return 2;
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    Json::Value data;
    data["user"]["mobile"] = "13800000000";
    data["user"]["accountId"] = 1;
    ProcessHelper& ph = ProcessHelper::getInstance();
    // A login record is stored directly instead of signing in, so no cloud is needed.
    ph.storeLoginData(data);
    SetUiHooks(UiHooks{});
    static ResultFunctionSink results([](int, TaskPayload&) {});
    ResultHandOff::process().attach(&results);
    // Only the intake and the walker run.
    auto idle = [](TaskEngine&, int, TaskPayload&) {};
    // No-op handlers keep every queued row in its waiting state, so only intake and walking are
    // timed.
    ph.engine().setHandler(TASK_CALC_FILE, idle);
    ph.engine().setHandler(TASK_UPLOAD_FILE, idle);
    ph.engine().setHandler(TASK_AUTO_REUPLOAD, idle);
    ph.engine().setHandler(TASK_REFRESH_ENTRY, idle);

    const fs::path root = home / "local" / "Photos";
    fs::create_directories(root);
    // The 100000 offset keeps the names the same length, IMG_100000.jpg through IMG_199999.jpg.
    // Each file holds one byte.
    for (int i = 0; i < count; ++i) std::ofstream(root / ("IMG_" + std::to_string(100000 + i) + ".jpg")) << "x";

    const std::string device = "vkhbenchqueue";
    DBHelper& db = DBHelper::getInstance();
    auto t0 = std::chrono::steady_clock::now();
    auto* job = new AddUploadJob;
    job->facc_id = device;
    job->destination = L"1";
    job->paths = {Utf8ToWide(root.string())};
    ph.postTaskFifo(TASK_ADD_UPLOAD, job);
    for (;;) {
        TransferFolderInfo folder;
        // Both conditions must hold. The walk counts as unfinished while a folder is still
        // returned, even once enough rows exist.
        if (db.countUnfinishedUploads(device) >= count && !db.getNextTransferFolder(device, &folder, true)) break;
        // Polling every 5 ms bounds how late the end time can be read.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    // For example, 100000 rows in 4 s prints 25000 rows/s.
    std::printf("%d files queued as waiting rows in %.2f s (%.0f rows/s)\n", count, s, count / s);
    // Waiting for the engine to go idle comes before the folder is deleted beneath it.
    ph.engine().waitIdle(std::chrono::seconds(60));
    fs::remove_all(home);
    return 0;
}
