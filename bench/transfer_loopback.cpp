// Upload and download of one large file to the simulated hardware device on
// loopback through the transfer engine, beside curl doing the same transfer.
// Size in MiB from QM_BENCH_MB (1024).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"
#include "peers/SimCrypto.h"
#include "peers/SimTransfer.h"
#include "peers/SimWorld.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
bool waitFor(F pred, int seconds = 1800) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

double secondsOf(const std::string& cmd) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::printf("command failed: %s\n", cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::int64_t finished(const TransferStatusCounts& c, bool upload) {
    const auto& m = upload ? c.uploadCounts : c.downloadCounts;
    auto it = m.find(TRANSFER_STATUS_FINISHED);
    return it == m.end() ? 0 : it->second;
}

}  // namespace

int main() {
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    char tmpl[] = "/tmp/qm_bench_loop_XXXXXX";
    const fs::path home = mkdtemp(tmpl);
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    setenv("QUILLMERE_TUNNEL_DIR", home.c_str(), 1);
    qmsim::SimWorld world;
    if (!world.start()) return 1;
    world.writeTunnelConfig(home.string());
    SetCloudBaseUrl(world.cloud.baseUrl());
    UiHooks hooks;
    hooks.deliverResult = [](int, TaskPayload&) {};
    SetUiHooks(hooks);
    auto tx = qmsim::installTransferEndpoints(world.hardware);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setAutoReuploadWaitMs(3600000);

    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    if (!waitFor([&] { return !ph.getToken().empty(); }, 60)) return 2;
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    const std::string id = world.hardware.faccid();
    waitFor([&] { DeviceConnection c; return ph.getDeviceConnection(id, c); }, 60);
    int q = ph.registerTaskQueue(id + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.postTask(q, new DeviceJob{id, q});
    if (!waitFor([&] { return ph.isDeviceConnected(id); }, 60)) return 3;

    const fs::path file = home / "big.bin";
    std::string bytes;
    {
        bytes.resize(static_cast<std::size_t>(mb) << 20);
        std::mt19937_64 rng(1);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(&bytes[i], &v, 8);
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string md5 = qmsim::md5Hex(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    std::system(("cat '" + file.string() + "' > /dev/null").c_str());

    // Engine upload (hashing included).
    auto t0 = Clock::now();
    auto* job = new AddUploadJob;
    job->facc_id = id;
    job->destination = L"2";
    job->paths = {Utf8ToWide(file.string())};
    ph.postTaskFifo(TASK_ADD_UPLOAD, job);
    DBHelper& db = DBHelper::getInstance();
    waitFor([&] { return finished(db.getTransferStatusCounts(id), true) == 1; });
    const double up = std::chrono::duration<double>(Clock::now() - t0).count();
    auto stored = tx->tree()->findFile(2, "big.bin");
    if (!stored || stored->md5 != md5) std::printf("upload mismatch!\n");
    const long long fileId = stored ? stored->id : 0;
    tx->tree()->removeFile(fileId);

    // curl: the same multipart upload.
    const std::string base = world.hardware.baseUrl() + "/";
    const std::string token = world.hardware.accessToken();
    const double curlUp = secondsOf(
        "curl -s -o /dev/null -H 'Expect:' -F 'files=@" + file.string() + ";filename=file_name' '" + base +
        "uploadFileForPC3?browse_mode=1&c_dir=true&access_token=" + token + "&parent_id=2&hash=" + md5 +
        "&offset=0&size=" + std::to_string(mb << 20) + "&file_name=curl.bin&file_path=/curl.bin&skip=true'");
    auto curlFile = tx->tree()->findFile(2, "curl.bin");

    // Engine download.
    Json::Value entry;
    entry["file_id"] = static_cast<Json::Int64>(curlFile ? curlFile->id : 0);
    entry["file_name"] = "down.bin";
    entry["file_size"] = static_cast<Json::Int64>(mb << 20);
    entry["hash"] = md5;
    entry["is_exists_in_nas"] = true;
    auto* dl = new AddDownloadJob;
    dl->facc_id = id;
    dl->local_folder = Utf8ToWide((home / "down").string());
    dl->files = {entry};
    fs::create_directories(home / "down");
    t0 = Clock::now();
    ph.postTaskFifo(TASK_ADD_DOWNLOAD, dl);
    waitFor([&] { return finished(db.getTransferStatusCounts(id), false) == 1; });
    const double down = std::chrono::duration<double>(Clock::now() - t0).count();

    const double curlDown =
        secondsOf("curl -s -o '" + (home / "curl_down.bin").string() + "' '" + base +
                  "downloadFile?access_token=" + token + "&file_id=" + std::to_string(curlFile ? curlFile->id : 0) + "'");

    std::printf("file %lld MiB over loopback to the simulated hardware device\n", mb);
    std::printf("engine upload   %.2f s (%.0f MiB/s, MD5 included)\ncurl upload     %.2f s (%.0f MiB/s)\n", up,
                mb / up, curlUp, mb / curlUp);
    std::printf("engine download %.2f s (%.0f MiB/s, MD5 check included)\ncurl download   %.2f s (%.0f MiB/s)\n",
                down, mb / down, curlDown, mb / curlDown);
    ph.engine().stopAllTasks();
    fs::remove_all(home);
    std::fflush(stdout);
    std::_Exit(0);
}
