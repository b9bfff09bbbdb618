// Resident memory of the client process while the transfer engine uploads one
// large file to each simulated device kind (hardware: one multipart body;
// PC-hosted: pieces of at most 20 MiB), and while it downloads the file back
// from the hardware device. Size in MiB from QM_BENCH_MB (1024).
//
// The simulated cloud and devices run in a child process forked before the
// client starts, so the bytes the simulated device keeps in memory do not
// count: the figures are the client's own. Idle = VmRSS after login and
// connection, before the transfer; peak = the larger of VmRSS sampled every
// 2 ms during the transfer and VmHWM after a reset of the peak counter
// ("5" to /proc/self/clear_refs) at the transfer's start.
//
// The download runs with every thread of the client on one processor (the
// simulator keeps its own): the receiving thread and the hash of what it
// wrote then take turns, and the hash falls behind whenever the receiver
// runs ahead, as it does with a peer faster than the hash; whatever the
// client keeps for a hash that lags is in the peak, which a peer slower than
// the hash never shows.
// Everything goes under TMPDIR and is removed at the end; a transfer that
// fails or moves fewer bytes than asked ends the benchmark with "FAILED".
#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "BenchSupport.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "peers/SimTransfer.h"
#include "peers/SimWorld.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::waitFor;

// Device lists delivered; the connection information exists from then on.
std::atomic<int> g_deviceLists{0};

// ----- the simulator process -------------------------------------------------

bool writeLine(int fd, const std::string& line) {
    std::string s = line + "\n";
    for (std::size_t done = 0; done < s.size();) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

// Serves the simulated world; answers on `out` the commands read from `in`:
// "hw" / "pc": "<id> <size> <md5>" of the received "big.bin" ("0 -1 -" when
// missing); "drop hw <id>" / "drop pc": forget it; "quit".
[[noreturn]] void runSimulator(int in, int out, const std::string& home) {
    qmsim::SimWorld world;
    if (!world.start()) {
        writeLine(out, "");
        _exit(1);
    }
    world.writeTunnelConfig(home);
    auto hw = qmsim::installTransferEndpoints(world.hardware);
    auto pc = qmsim::installTransferEndpoints(world.pc);
    pc->tree()->addPcRoot("D:\\");
    writeLine(out, world.cloud.baseUrl());
    std::string cmd;
    while (readLine(in, cmd) && cmd != "quit") {
        if (cmd == "hw") {
            auto f = hw->tree()->findFile(2, "big.bin");
            writeLine(out, f ? std::to_string(f->id) + " " + std::to_string(f->bytes.size()) + " " + f->md5
                             : "0 -1 -");
        } else if (cmd == "pc") {
            auto f = pc->tree()->pcItem("D:\\big.bin");
            writeLine(out, f ? "0 " + std::to_string(f->bytes.size()) + " " + f->md5 : "0 -1 -");
        } else if (cmd.rfind("drop hw ", 0) == 0) {
            hw->tree()->removeFile(std::atoll(cmd.c_str() + 8));
            writeLine(out, "ok");
        } else if (cmd == "drop pc") {
            pc->tree()->removePc("D:\\big.bin");
            writeLine(out, "ok");
        } else {
            writeLine(out, "?");
        }
    }
    world.stop();
    _exit(0);
}

// ----- memory of this process ----------------------------------------------

long long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1);
    return -1;
}

class PeakSampler {
public:
    void start() {
        peakKiB_ = statusKiB("VmRSS");
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
            hwmReset_ = static_cast<bool>(reset.flush());
        }
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long v = statusKiB("VmRSS");
                if (v > peakKiB_) peakKiB_ = v;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    long long stop() {
        stop_ = true;
        thread_.join();
        long long peak = peakKiB_;
        if (hwmReset_) peak = std::max(peak, statusKiB("VmHWM"));
        return peak;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> peakKiB_{0};
    bool hwmReset_ = false;
};

// Puts every thread of this process on the processors of `set` (threads
// started later inherit it from the thread that starts them).
bool pinAllThreads(const cpu_set_t& set) {
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return false;
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        ok = ::sched_setaffinity(static_cast<pid_t>(std::atoi(e->d_name)), sizeof(set), &set) == 0 && ok;
    }
    ::closedir(dir);
    return ok;
}

// Writes `mb` MiB of pseudo-random bytes block by block; returns their MD5.
std::string makeFile(const fs::path& file, long long mb) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937_64 rng(7);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    for (long long i = 0; i < mb; ++i) {
        for (std::size_t j = 0; j + 8 <= block.size(); j += 8) {
            const std::uint64_t v = rng();
            std::memcpy(&block[j], &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        EVP_DigestUpdate(ctx, block.data(), block.size());
    }
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    return HexDigest(d, len);
}

struct Figure {
    const char* what;
    double seconds;
    long long idleKiB, peakKiB;
    bool ok;
};

}  // namespace

int main() {
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    const fs::path home = bench::tempHome("qm_bench_mem_");
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    setenv("QUILLMERE_TUNNEL_DIR", home.c_str(), 1);

    // The simulator's process, forked before any thread exists.
    int toSim[2], fromSim[2];
    if (pipe(toSim) != 0 || pipe(fromSim) != 0) return 1;
    const pid_t sim = fork();
    if (sim < 0) return 1;
    if (sim == 0) {
        ::close(toSim[1]);
        ::close(fromSim[0]);
        runSimulator(toSim[0], fromSim[1], home.string());
    }
    ::close(toSim[0]);
    ::close(fromSim[1]);
    auto ask = [&](const std::string& cmd) {
        std::string answer;
        if (!writeLine(toSim[1], cmd) || !readLine(fromSim[0], answer)) answer.clear();
        return answer;
    };
    auto finish = [&](int code) {
        if (code != 0 && code != 1) std::printf("FAILED: the client could not sign in and connect (%d)\n", code);
        writeLine(toSim[1], "quit");
        int st = 0;
        waitpid(sim, &st, 0);
        std::error_code ec;
        fs::remove_all(home, ec);
        std::fflush(stdout);
        std::_Exit(code);
    };
    std::string cloudUrl;
    if (!readLine(fromSim[0], cloudUrl) || cloudUrl.empty()) finish(2);

    SetCloudBaseUrl(cloudUrl);
    UiHooks hooks;
    SetUiHooks(hooks);
    static ResultFunctionSink results([](int taskId, TaskPayload&) {
        if (taskId == TASK_REFRESH_DEVICE_LIST) ++g_deviceLists;
    });
    ResultHandOff::process().attach(&results);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setAutoReuploadWaitMs(3600000);
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    if (!waitFor([&] { return !ph.getToken().empty(); }, 60)) finish(3);
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    if (!waitFor([&] { return g_deviceLists > 0; }, 60)) finish(4);
    for (const char* id : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        int q = ph.registerTaskQueue(std::string(id) + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
        ph.postTask(q, new DeviceJob{id, q});
        if (!waitFor([&] { return ph.isDeviceConnected(id); }, 60)) finish(4);
    }

    const fs::path file = home / "big.bin";
    const std::string md5 = makeFile(file, mb);
    std::system(("cat '" + file.string() + "' > /dev/null").c_str());
    DBHelper& db = DBHelper::getInstance();
    std::vector<Figure> figures;

    for (bool pc : {false, true}) {
        const std::string id = pc ? qmsim::kPcDeviceId : qmsim::kHardwareDeviceId;
        Figure f{pc ? "upload, PC-hosted device (20 MiB pieces)" : "upload, hardware device (one multipart body)",
                 0, statusKiB("VmRSS"), 0, false};
        PeakSampler sampler;
        sampler.start();
        const auto t0 = Clock::now();
        auto* job = new AddUploadJob;
        job->facc_id = id;
        job->destination = pc ? L"D:\\" : L"2";
        job->paths = {Utf8ToWide(file.string())};
        ph.postTaskFifo(TASK_ADD_UPLOAD, job);
        const bool done = bench::waitForFinished(db, id, true, 1);
        f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        f.peakKiB = sampler.stop();
        const std::string got = ask(pc ? "pc" : "hw");
        char stored[64] = {0};
        long long storedId = 0, storedSize = -1;
        std::sscanf(got.c_str(), "%lld %lld %63s", &storedId, &storedSize, stored);
        f.ok = done && storedSize == (mb << 20) && md5 == stored;
        figures.push_back(f);

        if (!pc && f.ok) {
            // The file back from the hardware device.
            Figure d{"download, hardware device", 0, statusKiB("VmRSS"), 0, false};
            const Json::Value entry = bench::hardwareFileEntry(storedId, "down.bin", mb << 20, md5);
            auto* dl = new AddDownloadJob;
            dl->facc_id = id;
            dl->local_folder = Utf8ToWide((home / "down").string());
            dl->files = {entry};
            fs::create_directories(home / "down");
            cpu_set_t all, one;
            CPU_ZERO(&one);
            const bool pinned = ::sched_getaffinity(0, sizeof(all), &all) == 0 && [&] {
                for (int c = CPU_SETSIZE - 1; c >= 0; --c)
                    if (CPU_ISSET(c, &all)) {
                        CPU_SET(c, &one);
                        return true;
                    }
                return false;
            }() && pinAllThreads(one);
            if (!pinned) std::printf("could not put the client on one processor: the hash may not lag\n");
            sampler.start();
            const auto t1 = Clock::now();
            ph.postTaskFifo(TASK_ADD_DOWNLOAD, dl);
            const bool downDone = bench::waitForFinished(db, id, false, 1);
            d.seconds = std::chrono::duration<double>(Clock::now() - t1).count();
            d.peakKiB = sampler.stop();
            if (pinned) pinAllThreads(all);
            std::error_code ec;
            d.ok = downDone && fs::file_size(home / "down" / "down.bin", ec) == static_cast<std::uintmax_t>(mb << 20);
            fs::remove(home / "down" / "down.bin", ec);
            figures.push_back(d);
        }
        ask(pc ? "drop pc" : "drop hw " + std::to_string(storedId));
    }

    std::printf("file %lld MiB over loopback; simulator in a separate process\n", mb);
    for (const Figure& f : figures)
        std::printf("%-45s %7.2f s  idle %6.1f MiB  peak %6.1f MiB  above idle %6.1f MiB%s\n", f.what, f.seconds,
                    f.idleKiB / 1024.0, f.peakKiB / 1024.0, (f.peakKiB - f.idleKiB) / 1024.0,
                    f.ok ? "" : "  (TRANSFER FAILED)");
    bool allOk = true;
    for (const Figure& f : figures) allOk = allOk && f.ok;
    if (figures.size() != 3 || !allOk) std::printf("FAILED: a transfer failed or was left out\n");
    ph.engine().stopAllTasks();
    finish(figures.size() == 3 && allOk ? 0 : 1);
}
