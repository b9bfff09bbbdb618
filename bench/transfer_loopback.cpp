// Upload and download of one large file to the simulated hardware device on
// loopback through the transfer engine, beside curl doing the same transfer.
// The simulator runs in a process of its own (quillmere-sim --control).
// Engine and curl take turns, the one to go first alternating, QM_BENCH_ROUNDS
// times (5, at least 5) for each direction; each round prints the sides and
// their ratio, and the end gives min, median and max of each side and of the
// per-round ratios. Downloads take turns with a third side too, MD5 alone
// over the same bytes (read from the page cache): the engine hashes while it
// receives, so its limit in a round is the slower of curl and MD5 alone, and
// the last line gives the engine's throughput against that limit (goal: at
// least 0.95 at the median of the rounds). Beside each download side, the
// processor time its threads ran, by thread (the engine's named threads:
// the download worker and its hash; the simulator's whole process; curl's
// process; MD5 alone on this benchmark's own thread): where a side's time
// goes when the processors it is pinned to are shared. Size in MiB from
// QM_BENCH_MB (1024); QM_BENCH_ONLY=upload or download measures one
// direction alone. Everything goes under TMPDIR and is removed at the end.
// Run pinned, on as quiet processors as can be had, e.g.
//   QM_BENCH_ONLY=download taskset -c 4-7 build/bench/bench/bench_transfer_loopback
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "BenchSupport.h"
#include "MachineNote.h"
#include "SimProcess.h"
#include "ThreadCounters.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "peers/SimCrypto.h"
#include "peers/SimSecrets.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::waitFor;

// Device lists delivered; the connection information exists from then on.
std::atomic<int> g_deviceLists{0};

double secondsOf(const std::string& cmd) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::printf("command failed: %s\n", cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct SimFile {
    long long id = 0;
    std::string md5;
    long long size = -1;
};

SimFile findFile(bench::SimProcess& sim, int label, const std::string& name) {
    std::istringstream in(sim.ask("find-file " + std::to_string(label) + " " + name));
    SimFile f;
    in >> f.id >> f.md5 >> f.size;
    return f;
}

double timed(const std::function<bool()>& run) {
    auto t0 = Clock::now();
    if (!run()) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// "min/median/max" of a side's seconds.
std::string seconds(const std::vector<double>& v) { return bench::spreadText(bench::spreadOf(v), "%.2f") + " s"; }

// The engine's throughput against another side's, round by round.
std::vector<double> perRound(const std::vector<double>& engine, const std::vector<double>& other) {
    std::vector<double> out;
    for (std::size_t i = 0; i < engine.size() && i < other.size(); ++i) out.push_back(other[i] / engine[i]);
    return out;
}

// Seconds to MD5 the file alone, read in blocks of 1 MiB (from the page
// cache); -1 when it cannot be read whole.
double md5Alone(const fs::path& file, long long bytes, std::string& digest) {
    const auto t0 = Clock::now();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    long long total = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(in.gcount()));
        total += in.gcount();
    }
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    digest = HexDigest(d, len);
    if (total != bytes) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Processor seconds of this thread so far.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Processor seconds of the children this process waited for so far.
double childrenSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Where one download side's processor time went, in seconds.
struct DownloadWork {
    double receive = 0;  // the engine's download worker, or curl's process
    double hash = 0;     // the engine's hash thread, or MD5 alone
    double other = 0;    // the engine's other threads
    double waiting = 0;  // this benchmark's own thread, waiting for the end
    double sim = 0;      // the simulator's process
};

constexpr double kDownloadGoal = 0.95;

}  // namespace

int main() {
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    const std::string only = std::getenv("QM_BENCH_ONLY") ? std::getenv("QM_BENCH_ONLY") : "";
    const bool uploads = only != "download";
    const bool downloads = only != "upload";
    bench::TempFolder temp("qm_bench_loop");
    if (!temp.valid()) return 1;
    const fs::path home = temp.path();
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    setenv("QUILLMERE_TUNNEL_DIR", home.c_str(), 1);
    setenv("TMPDIR", home.c_str(), 1);  // the simulator's spooled uploads go there too
    bench::SimProcess sim;
    if (!sim.start(QM_SIM_PATH, {"--port", "0", "--tunnel-dir", home.string()})) {
        std::printf("cannot start %s\n", QM_SIM_PATH);
        return 1;
    }
    SetCloudBaseUrl(sim.ask("cloud-url"));
    UiHooks hooks;
    SetUiHooks(hooks);
    static ResultFunctionSink results([](int taskId, TaskPayload&) {
        if (taskId == TASK_REFRESH_DEVICE_LIST) ++g_deviceLists;
    });
    ResultHandOff::process().attach(&results);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setAutoReuploadWaitMs(3600000);
    auto finish = [&](int code) {
        bench::leave(code, [&] {
            sim.stop();
            temp.remove();
        });
    };

    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    if (!waitFor([&] { return !ph.getToken().empty(); }, 60)) finish(2);
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    const std::string id = qmsim::kHardwareDeviceId;
    if (!waitFor([&] { return g_deviceLists > 0; }, 60)) finish(3);
    int q = ph.registerTaskQueue(id + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.postTask(q, new DeviceJob{id, q});
    if (!waitFor([&] { return ph.isDeviceConnected(id); }, 60)) finish(3);

    const fs::path file = home / "big.bin";
    std::string md5;
    {
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(mb) << 20);
        std::mt19937_64 rng(1);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(&bytes[i], &v, 8);
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        md5 = qmsim::md5Hex(bytes);
    }
    std::system(("cat '" + file.string() + "' > /dev/null").c_str());

    DBHelper& db = DBHelper::getInstance();
    const std::string base = sim.ask("hardware-url") + "/";
    const std::string token = sim.ask("hardware-token");
    const int rounds = std::max(5, bench::rounds(5));
    std::vector<double> up, curlUp, down, curlDown, md5Down, md5Work;
    std::vector<DownloadWork> engineWork, curlWork;
    // This thread's name, as the engine's threads are told apart by theirs.
    std::string ownName;
    std::getline(std::ifstream("/proc/thread-self/comm"), ownName);

    // Uploads, engine and curl taking turns. Each engine round uploads a new
    // link to the file (a new row, hashed again); the device forgets every
    // upload before the next one, so none is taken by its hash (the last
    // curl upload stays for the downloads).
    long long curlId = 0;
    int uploadsDone = 0;
    auto curlUpload = [&] {
        if (curlId) sim.ask("remove-file " + std::to_string(curlId));
        curlUp.push_back(secondsOf(
            "curl -s -o /dev/null -H 'Expect:' -F 'files=@" + file.string() + ";filename=file_name' '" + base +
            "uploadFileForPC3?browse_mode=1&c_dir=true&access_token=" + token + "&parent_id=2&hash=" + md5 +
            "&offset=0&size=" + std::to_string(mb << 20) + "&file_name=curl.bin&file_path=/curl.bin&skip=true'"));
        const SimFile stored = findFile(sim, 2, "curl.bin");
        if (stored.md5 != md5) {
            std::printf("FAILED: curl's upload did not arrive whole\n");
            finish(5);
        }
        curlId = stored.id;
    };
    for (int round = 0; uploads && round < rounds; ++round) {
        auto engineUp = [&] {
            if (curlId) sim.ask("remove-file " + std::to_string(curlId));
            curlId = 0;
            const fs::path link = home / ("big" + std::to_string(round) + ".bin");
            fs::create_hard_link(file, link);
            const std::string requestsBefore = sim.ask("data-requests");
            const double t = timed([&] {
                auto* job = new AddUploadJob;
                job->facc_id = id;
                job->destination = L"2";
                job->paths = {Utf8ToWide(link.string())};
                ph.postTaskFifo(TASK_ADD_UPLOAD, job);
                return bench::waitForFinished(db, id, true, ++uploadsDone);
            });
            if (t < 0) finish(4);
            up.push_back(t);
            const SimFile stored = findFile(sim, 2, link.filename().string());
            if (stored.md5 != md5) {
                std::printf("FAILED: the engine's upload did not arrive whole\n");
                finish(4);
            }
            if (sim.ask("data-requests") == requestsBefore) {
                std::printf("FAILED: the engine's upload sent no data\n");
                finish(4);
            }
            if (stored.id) sim.ask("remove-file " + std::to_string(stored.id));
        };
        if (round % 2 == 0) {
            engineUp();
            curlUpload();
        } else {
            curlUpload();
            engineUp();
        }
    }
    // With an even number of rounds the engine went last and took curl's
    // file away: one more (untimed) curl upload gives the downloads theirs.
    if (!curlId && downloads) {
        curlUpload();
        curlUp.pop_back();
        if (!curlId) finish(5);
    }

    // Downloads of the file curl uploaded, taking turns; curl asks for the
    // same range as the engine.
    for (int round = 0; downloads && round < rounds; ++round) {
        auto engineDown = [&] {
            const Json::Value entry = bench::hardwareFileEntry(curlId, "down.bin", mb << 20, md5);
            auto* dl = new AddDownloadJob;
            dl->facc_id = id;
            const fs::path folder = home / ("down" + std::to_string(round));
            dl->local_folder = Utf8ToWide(folder.string());
            dl->files = {entry};
            fs::create_directories(folder);
            // The engine's threads and the simulator's are read every 10 ms
            // while the download runs: its worker and its hash end with it.
            bench::ThreadCounters self(getpid(), bench::ThreadCounters::Kind::ProcessorNs);
            bench::ThreadCounters server(sim.pid(), bench::ThreadCounters::Kind::ProcessorNs);
            self.sample();
            server.sample();
            const double t = timed([&] {
                ph.postTaskFifo(TASK_ADD_DOWNLOAD, dl);
                return bench::waitForFinished(
                    db, id, false, round + 1, 1800, [&] {
                        self.sample();
                        server.sample();
                    });
            });
            if (t < 0) finish(6);
            down.push_back(t);
            self.sample();
            server.sample();
            DownloadWork w;
            w.receive = self.startingWith("download:") / 1e9;
            w.hash = self.startingWith("download-md5") / 1e9;
            w.waiting = self.byName().count(ownName) ? self.byName().at(ownName) / 1e9 : 0;
            w.other = self.total() / 1e9 - w.receive - w.hash - w.waiting;
            w.sim = server.total() / 1e9;
            engineWork.push_back(w);
            std::error_code ec;
            if (fs::file_size(folder / "down.bin", ec) != static_cast<std::uintmax_t>(mb << 20)) {
                std::printf("FAILED: engine download incomplete\n");
                finish(6);
            }
            fs::remove(folder / "down.bin", ec);
        };
        auto curlDownload = [&] {
            const fs::path curlOut = home / "curl_down.bin";
            bench::ThreadCounters server(sim.pid(), bench::ThreadCounters::Kind::ProcessorNs);
            server.sample();
            const double before = childrenSeconds();
            curlDown.push_back(secondsOf("curl -s -H 'Range: bytes=0-" + std::to_string(mb << 20) + "' -o '" +
                                         curlOut.string() + "' '" + base + "downloadFile?access_token=" + token +
                                         "&file_id=" + std::to_string(curlId) + "'"));
            DownloadWork w;
            w.receive = childrenSeconds() - before;
            server.sample();
            w.sim = server.total() / 1e9;
            curlWork.push_back(w);
            std::error_code ec;
            if (fs::file_size(curlOut, ec) != static_cast<std::uintmax_t>(mb << 20)) {
                std::printf("FAILED: curl download incomplete\n");
                finish(7);
            }
            fs::remove(curlOut, ec);
        };
        auto hashAlone = [&] {
            std::string digest;
            const double before = threadSeconds();
            const double t = md5Alone(file, mb << 20, digest);
            md5Work.push_back(threadSeconds() - before);
            if (t < 0 || digest != md5) {
                std::printf("FAILED: MD5 alone did not hash the whole file\n");
                finish(8);
            }
            md5Down.push_back(t);
        };
        // The three sides take turns, each going first in its round.
        const std::function<void()> sides[] = {engineDown, curlDownload, hashAlone};
        for (int i = 0; i < 3; ++i) sides[(round + i) % 3]();
    }

    std::printf("file %lld MiB over loopback to the simulated hardware device (own process); %s\n", mb,
                bench::machineNote().c_str());
    // The download's limit in each round: the slower of curl and MD5 alone.
    std::vector<double> limit;
    for (std::size_t i = 0; i < down.size(); ++i) limit.push_back(std::max(curlDown[i], md5Down[i]));
    const std::vector<double> upRatio = perRound(up, curlUp), downRatio = perRound(down, limit);
    for (int round = 0; round < rounds; ++round) {
        if (uploads)
            std::printf("round %d: upload engine %.2f s (MD5 included), curl %.2f s, engine/curl throughput %.2f\n",
                        round + 1, up[round], curlUp[round], upRatio[round]);
        if (downloads) {
            const DownloadWork& e = engineWork[round];
            const DownloadWork& c = curlWork[round];
            std::printf("round %d: download engine %.2f s (MD5 check included), curl %.2f s, MD5 alone %.2f s, "
                        "engine/max(curl, MD5) throughput %.2f; processor time: engine %.2f s (download worker %.2f, "
                        "hash %.2f, other %.2f) + simulator %.2f s (+ waiting for it %.2f s), curl %.2f s + "
                        "simulator %.2f s, MD5 alone %.2f s\n",
                        round + 1, down[round], curlDown[round], md5Down[round], downRatio[round],
                        e.receive + e.hash + e.other, e.receive, e.hash, e.other, e.sim, e.waiting, c.receive, c.sim,
                        md5Work[round]);
        }
    }
    if (uploads)
        std::printf("upload, %d rounds (min/median/max): engine %s, curl %s; engine/curl throughput per round %s\n",
                    rounds, seconds(up).c_str(), seconds(curlUp).c_str(),
                    bench::spreadText(bench::spreadOf(upRatio), "%.2f").c_str());
    bool missed = false;
    if (downloads) {
        std::vector<double> engineCpu, curlCpu;
        for (std::size_t i = 0; i < engineWork.size(); ++i) {
            const DownloadWork& e = engineWork[i];
            engineCpu.push_back(e.receive + e.hash + e.other + e.sim);
            curlCpu.push_back(curlWork[i].receive + curlWork[i].sim);
        }
        std::printf("download processor time with the simulator's, %d rounds (min/median/max): engine %s, curl %s, "
                    "MD5 alone %s; %s\n",
                    rounds, seconds(engineCpu).c_str(), seconds(curlCpu).c_str(), seconds(md5Work).c_str(),
                    bench::machineNote().c_str());
        const bench::Spread r = bench::spreadOf(downRatio);
        missed = r.median < kDownloadGoal;
        std::printf("download, %d rounds (min/median/max): engine %s, curl %s, MD5 alone %s, limit max(curl, MD5 "
                    "alone) %s; engine/limit throughput per round %s (goal >= %.2f at the median)%s\n",
                    rounds, seconds(down).c_str(), seconds(curlDown).c_str(), seconds(md5Down).c_str(),
                    seconds(limit).c_str(), bench::spreadText(r, "%.2f").c_str(), kDownloadGoal,
                    missed ? " FAILED" : "");
    }
    finish(missed ? 9 : 0);
}
