// Upload and download of one large file to the simulated hardware device on
// loopback through the transfer engine, beside curl doing the same transfer.
// Engine and curl take turns, QM_BENCH_ROUNDS times (2) for each direction.
// Size in MiB from QM_BENCH_MB (1024).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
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

using bench::finished;
using bench::waitFor;

// Device lists delivered; the connection information exists from then on.
std::atomic<int> g_deviceLists{0};

double secondsOf(const std::string& cmd) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::printf("command failed: %s\n", cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - t0).count();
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
    hooks.deliverResult = [](int taskId, TaskPayload&) {
        if (taskId == TASK_REFRESH_DEVICE_LIST) ++g_deviceLists;
    };
    SetUiHooks(hooks);
    auto tx = qmsim::installTransferEndpoints(world.hardware);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setAutoReuploadWaitMs(3600000);

    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    if (!waitFor([&] { return !ph.getToken().empty(); }, 60)) return 2;
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    const std::string id = world.hardware.faccid();
    if (!waitFor([&] { return g_deviceLists > 0; }, 60)) return 3;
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

    DBHelper& db = DBHelper::getInstance();
    const std::string base = world.hardware.baseUrl() + "/";
    const std::string token = world.hardware.accessToken();
    const int rounds = std::getenv("QM_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("QM_BENCH_ROUNDS"))) : 2;
    std::vector<double> up, curlUp, down, curlDown;

    // Uploads, engine and curl taking turns. Each engine round uploads a new
    // link to the file (a new row, hashed again); the device forgets every
    // upload before the next one, so none is taken by its hash (the last
    // curl upload stays for the downloads).
    long long curlId = 0;
    for (int round = 0; round < rounds; ++round) {
        if (curlId) tx->tree()->removeFile(curlId);
        const fs::path link = home / ("big" + std::to_string(round) + ".bin");
        fs::create_hard_link(file, link);
        const int requestsBefore = tx->dataRequests();
        auto t0 = Clock::now();
        auto* job = new AddUploadJob;
        job->facc_id = id;
        job->destination = L"2";
        job->paths = {Utf8ToWide(link.string())};
        ph.postTaskFifo(TASK_ADD_UPLOAD, job);
        waitFor([&] { return finished(db.getTransferStatusCounts(id), true) == round + 1; });
        up.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        auto stored = tx->tree()->findFile(2, link.filename().string());
        if (!stored || stored->md5 != md5) std::printf("engine upload mismatch!\n");
        if (tx->dataRequests() == requestsBefore) std::printf("engine upload sent no data!\n");
        if (stored) tx->tree()->removeFile(stored->id);

        curlUp.push_back(secondsOf(
            "curl -s -o /dev/null -H 'Expect:' -F 'files=@" + file.string() + ";filename=file_name' '" + base +
            "uploadFileForPC3?browse_mode=1&c_dir=true&access_token=" + token + "&parent_id=2&hash=" + md5 +
            "&offset=0&size=" + std::to_string(mb << 20) + "&file_name=curl.bin&file_path=/curl.bin&skip=true'"));
        auto curlFile = tx->tree()->findFile(2, "curl.bin");
        if (!curlFile || curlFile->md5 != md5) std::printf("curl upload mismatch!\n");
        curlId = curlFile ? curlFile->id : 0;
    }

    // Downloads of the file curl uploaded, taking turns; curl asks for the
    // same range as the engine.
    for (int round = 0; round < rounds; ++round) {
        const Json::Value entry = bench::hardwareFileEntry(curlId, "down.bin", mb << 20, md5);
        auto* dl = new AddDownloadJob;
        dl->facc_id = id;
        const fs::path folder = home / ("down" + std::to_string(round));
        dl->local_folder = Utf8ToWide(folder.string());
        dl->files = {entry};
        fs::create_directories(folder);
        auto t0 = Clock::now();
        ph.postTaskFifo(TASK_ADD_DOWNLOAD, dl);
        waitFor([&] { return finished(db.getTransferStatusCounts(id), false) == round + 1; });
        down.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        std::error_code ec;
        if (fs::file_size(folder / "down.bin", ec) != static_cast<std::uintmax_t>(mb << 20))
            std::printf("engine download incomplete!\n");
        fs::remove(folder / "down.bin", ec);

        const fs::path curlOut = home / "curl_down.bin";
        curlDown.push_back(secondsOf("curl -s -H 'Range: bytes=0-" + std::to_string(mb << 20) + "' -o '" +
                                     curlOut.string() + "' '" + base + "downloadFile?access_token=" + token +
                                     "&file_id=" + std::to_string(curlId) + "'"));
        if (fs::file_size(curlOut, ec) != static_cast<std::uintmax_t>(mb << 20))
            std::printf("curl download incomplete!\n");
        fs::remove(curlOut, ec);
    }

    std::printf("file %lld MiB over loopback to the simulated hardware device\n", mb);
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round + 1);
        std::printf("  engine upload   %6.2f s (%4.0f MiB/s, MD5 included)\n", up[round], mb / up[round]);
        std::printf("  curl upload     %6.2f s (%4.0f MiB/s)   engine/curl throughput %.2f\n", curlUp[round],
                    mb / curlUp[round], curlUp[round] / up[round]);
        std::printf("  engine download %6.2f s (%4.0f MiB/s, MD5 check included)\n", down[round], mb / down[round]);
        std::printf("  curl download   %6.2f s (%4.0f MiB/s)   engine/curl throughput %.2f\n", curlDown[round],
                    mb / curlDown[round], curlDown[round] / down[round]);
    }
    ph.engine().stopAllTasks();
    fs::remove_all(home);
    std::fflush(stdout);
    std::_Exit(0);
}
