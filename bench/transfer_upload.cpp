// Uploads to a hardware device through the transfer engine against the
// protocol's own limit, with the device's upload requests answered by a fast
// sink of this benchmark's own (UploadSink.h; the simulator, in a process of
// its own, serves the cloud, the connection and the token):
// - one file (QM_BENCH_MB MiB, 1024): the engine beside one MD5 pass (the
//   benchmark's own, OpenSSL with 1 MiB reads; the digests checked against
//   `openssl md5`) plus curl sending the same bytes to the same sink; the
//   hash travels in the upload request, so the two come one after the other;
// - a queue of QM_BENCH_FILES files (20) of QM_BENCH_FILE_MB MiB (50): the
//   engine beside max(MD5 of all files, curl sending all files), the limit
//   when the next files are hashed while one is sent.
// Engine and tools take turns, the one to go first alternating, for
// QM_BENCH_ROUNDS rounds (5); each round prints both sides and its ratio
// limit/engine, and the end min/median/max of each side and of the ratios
// taken round by round (the last line, never a ratio of medians that may
// come from different rounds). The load average and the processors allowed
// are printed at the start and the end.
// QM_BENCH_ONLY=single or queue runs one of the two. Any side that did less
// than asked (a file missing, short or different at the sink) ends the run
// with an error; the temporary folder (under TMPDIR) goes in every case.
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
#include <vector>

#include <openssl/evp.h>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "SimSignIn.h"
#include "UploadSink.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "peers/SimSecrets.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct LocalFile {
    fs::path path;
    long long size = 0;
    std::uint64_t sum = 0;
    std::string md5;  // from `openssl md5`
};

// Writes `mb` MiB of pseudo-random bytes; their word sum goes with it.
LocalFile writeRandomFile(const fs::path& path, long long mb, unsigned seed) {
    LocalFile f;
    f.path = path;
    f.size = mb << 20;
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    std::mt19937_64 rng(seed);
    bench::WordSum sum;
    for (long long i = 0; i < mb; ++i) {
        for (auto& w : block) w = rng();
        const char* p = reinterpret_cast<const char*>(block.data());
        out.write(p, 1 << 20);
        sum.add(p, 1 << 20);
    }
    f.sum = sum.value();
    return f;
}

double secondsOf(const std::string& cmd, bool& ok) {
    const auto t0 = Clock::now();
    ok = std::system(cmd.c_str()) == 0;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string quoted(const fs::path& p) {
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

struct Sides {
    std::vector<double> engine, md5, curl, limit;
};

void summary(const char* what, const std::vector<double>& v, const char* unit = " s") {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const bench::Summary m = bench::summarize(s);
    std::printf("  %-26s min %7.3f%s  median %7.3f%s  max %7.3f%s\n", what, m.min, unit, m.median, unit, s.back(),
                unit);
}

}  // namespace

int main() {
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    const int files = std::getenv("QM_BENCH_FILES") ? std::atoi(std::getenv("QM_BENCH_FILES")) : 20;
    const long long fileMb = std::getenv("QM_BENCH_FILE_MB") ? std::atoll(std::getenv("QM_BENCH_FILE_MB")) : 50;
    const std::string only = std::getenv("QM_BENCH_ONLY") ? std::getenv("QM_BENCH_ONLY") : "";
    const bool doSingle = only != "queue";
    const bool doQueue = only != "single";
    const int rounds = bench::rounds(5);

    bench::TempFolder temp("qm_bench_upload");
    if (!temp.valid()) {
        std::printf("FAILED: no temporary folder under %s\n", bench::tempRoot().c_str());
        return 1;
    }
    const fs::path home = temp.path();
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    setenv("QUILLMERE_TUNNEL_DIR", home.c_str(), 1);
    bench::SimProcess sim;
    bench::UploadSink sink;
    auto finish = [&](int code) {
        bench::printConditions("at the end");
        bench::leave(code, [&] {
            sink.stop();
            sim.stop();
            temp.remove();
        });
    };
    auto fail = [&](const std::string& why) {
        std::printf("FAILED: %s\n", why.c_str());
        finish(1);
    };
    bench::printConditions("at the start");
    if (!sim.start(QM_SIM_PATH, {"--port", "0", "--tunnel-dir", home.string()}))
        fail(std::string("cannot start ") + QM_SIM_PATH);
    const std::string simDevice = sim.ask("hardware-url");
    std::string token = sim.ask("hardware-token");
    if (!sink.start(std::atoi(simDevice.substr(simDevice.rfind(':') + 1).c_str()), token))
        fail("cannot start the upload sink");
    if (sim.ask("announce-hardware " + std::to_string(sink.port())) != "ok") fail("the simulator took no address");
    const std::string sinkUrl = "http://127.0.0.1:" + std::to_string(sink.port()) + "/";

    if (const std::string failure = bench::signInAndConnectHardware(sim.ask("cloud-url")); !failure.empty())
        fail(failure);
    ProcessHelper& ph = ProcessHelper::getInstance();
    const std::string id = qmsim::kHardwareDeviceId;
    std::string host;
    int port = 0;
    if (!ph.getDeviceAddress(id, host, port) || port != sink.port()) fail("the device is not reached through the sink");
    // Each channel's hello asks for a token again: once the client holds the
    // one the device keeps, the sink and curl take it too.
    if (!bench::waitFor(
            [&] {
                ph.engine().waitIdle(std::chrono::seconds(10));
                std::string held, key;
                token = sim.ask("hardware-token");
                return ph.getDeviceToken(id, held, key) && held == token;
            },
            60))
        fail("the device's token did not settle");
    sink.setToken(token);

    // The files, hashed once by `openssl md5` for the expected digests.
    LocalFile big;
    if (doSingle) big = writeRandomFile(home / "big.bin", mb, 1);
    std::vector<LocalFile> queue;
    for (int i = 0; doQueue && i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "q%03d.bin", i);
        queue.push_back(writeRandomFile(home / name, fileMb, 100 + i));
    }
    {
        std::string cmd = "openssl md5 -r";
        if (doSingle) (cmd += ' ') += quoted(big.path);
        for (const LocalFile& f : queue) (cmd += ' ') += quoted(f.path);
        cmd += " > " + quoted(home / "md5.txt");
        bool ok = false;
        secondsOf(cmd, ok);
        std::ifstream in(home / "md5.txt");
        std::string digest, name;
        std::vector<std::string> digests;
        while (in >> digest >> name) digests.push_back(digest);
        std::size_t k = 0;
        if (doSingle && k < digests.size()) big.md5 = digests[k++];
        for (LocalFile& f : queue)
            if (k < digests.size()) f.md5 = digests[k++];
        if (!ok || digests.size() != (doSingle ? 1u : 0u) + queue.size()) fail("openssl md5 failed");
    }

    // What the sink received must be exactly `expected`, in that order.
    auto checkSink = [&](const char* side, const std::vector<const LocalFile*>& expected) {
        const std::vector<bench::UploadSink::Upload> got = sink.take();
        if (got.size() != expected.size())
            fail(std::string(side) + ": the sink received " + std::to_string(got.size()) + " of " +
                 std::to_string(expected.size()) + " files");
        bool inOrder = true;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const LocalFile* match = nullptr;
            for (const LocalFile* f : expected)
                if (f->md5 == got[i].hash) match = f;
            if (!match) fail(std::string(side) + ": an upload carried an unknown hash " + got[i].hash);
            if (!got[i].whole || got[i].offset != 0 || got[i].size != match->size || got[i].bytes != match->size ||
                got[i].sum != match->sum)
                fail(std::string(side) + ": " + match->path.filename().string() + " arrived with " +
                     std::to_string(got[i].bytes) + " of " + std::to_string(match->size) + " bytes or changed");
            if (match != expected[i]) inOrder = false;
        }
        if (!inOrder) std::printf("  note: %s sent the files out of their queue order\n", side);
    };

    DBHelper& db = DBHelper::getInstance();
    int uploadsDone = 0;
    int batch = 0;
    // One engine round: new links to the files (new rows, hashed again) in
    // a folder of their own, queued in one request.
    auto engineRound = [&](const std::vector<const LocalFile*>& set) {
        const fs::path folder = home / std::to_string(++batch);
        fs::create_directories(folder);
        auto* job = new AddUploadJob;
        job->facc_id = id;
        job->destination = L"2";
        for (const LocalFile* f : set) {
            const fs::path link = folder / f->path.filename();
            fs::create_hard_link(f->path, link);
            job->paths.push_back(Utf8ToWide(link.string()));
        }
        uploadsDone += static_cast<int>(set.size());
        const auto t0 = Clock::now();
        ph.postTaskFifo(TASK_ADD_UPLOAD, job);
        if (!bench::waitForFinished(db, id, true, uploadsDone)) {
            for (const UploadFileInfo& r : db.getUploadFiles(id, 0, 1000))
                if (r.transferStatus == TRANSFER_STATUS_FAILED)
                    std::printf("  %s failed: %s\n", WideToUtf8(r.localPath).c_str(), r.transferErrorMessage.c_str());
            fail("the engine did not finish its uploads");
        }
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        checkSink("engine", set);
        std::error_code ec;
        fs::remove_all(folder, ec);
        return t;
    };
    // One MD5 pass over the files as fast as this machine makes it (OpenSSL,
    // 1 MiB reads); each digest must be the one `openssl md5` gave.
    auto md5Round = [&](const std::vector<const LocalFile*>& set) {
        std::vector<char> block(1 << 20);
        const auto t0 = Clock::now();
        for (const LocalFile* f : set) {
            std::FILE* in = std::fopen(f->path.c_str(), "rb");
            if (!in) fail("cannot read " + f->path.string());
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
            for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
                EVP_DigestUpdate(ctx, block.data(), n);
            std::fclose(in);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            EVP_DigestFinal_ex(ctx, digest, &len);
            EVP_MD_CTX_free(ctx);
            std::string hex;
            char two[3];
            for (unsigned int i = 0; i < len; ++i) {
                std::snprintf(two, sizeof two, "%02x", digest[i]);
                hex += two;
            }
            if (hex != f->md5) fail("the MD5 pass of " + f->path.string() + " differs from openssl md5");
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // curl sends the files one after the other in one process, as the
    // engine would (the same query, the same multipart body).
    auto curlRound = [&](const std::vector<const LocalFile*>& set) {
        std::string cmd = "curl -s --fail";
        bool first = true;
        for (const LocalFile* f : set) {
            if (!first) cmd += " --next --fail";
            first = false;
            cmd += " -o /dev/null -H 'Expect:' -F 'files=@" + f->path.string() + ";filename=file_name' '" + sinkUrl +
                   "uploadFileForPC3?browse_mode=1&c_dir=true&access_token=" + token + "&parent_id=2&hash=" + f->md5 +
                   "&offset=0&size=" + std::to_string(f->size) + "&file_name=" + f->path.filename().string() +
                   "&file_path=/" + f->path.filename().string() + "&skip=true'";
        }
        bool ok = false;
        const double t = secondsOf(cmd, ok);
        if (!ok) fail("curl failed");
        checkSink("curl", set);
        return t;
    };

    // Warm the page cache for both sides.
    {
        bool ok = false;
        std::string cmd = "cat";
        if (doSingle) (cmd += ' ') += quoted(big.path);
        for (const LocalFile& f : queue) (cmd += ' ') += quoted(f.path);
        secondsOf(cmd + " > /dev/null", ok);
    }

    auto run = [&](const char* name, const std::vector<const LocalFile*>& set, bool overlapped, Sides& s) {
        for (int round = 0; round < rounds; ++round) {
            double e = 0, m = 0, c = 0;
            if (round % 2 == 0) {
                e = engineRound(set);
                m = md5Round(set);
                c = curlRound(set);
            } else {
                m = md5Round(set);
                c = curlRound(set);
                e = engineRound(set);
            }
            const double limit = overlapped ? std::max(m, c) : m + c;
            s.engine.push_back(e);
            s.md5.push_back(m);
            s.curl.push_back(c);
            s.limit.push_back(limit);
            std::printf("%s round %d (%s first): engine %.3f s; md5 %.3f s, curl %.3f s, limit %.3f s; "
                        "limit/engine %.3f\n",
                        name, round + 1, round % 2 == 0 ? "engine" : "tools", e, m, c, limit, limit / e);
            std::fflush(stdout);
        }
    };

    Sides single, many;
    if (doSingle) run("single", {&big}, false, single);
    std::vector<const LocalFile*> set;
    for (const LocalFile& f : queue) set.push_back(&f);
    if (doQueue) run("queue", set, true, many);

    auto report = [&](const char* title, const Sides& s, const char* limitText) {
        std::printf("%s, %zu rounds:\n", title, s.engine.size());
        summary("engine", s.engine);
        summary("md5 pass", s.md5);
        summary("curl send", s.curl);
        summary(limitText, s.limit);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < s.engine.size(); ++i) ratios.push_back(s.limit[i] / s.engine[i]);
        summary("limit/engine per round", ratios, "");
    };
    if (doSingle) report(("one file of " + std::to_string(mb) + " MiB").c_str(), single, "limit md5 + curl");
    if (doQueue)
        report((std::to_string(files) + " files of " + std::to_string(fileMb) + " MiB").c_str(), many,
               "limit max(md5, curl)");
    // The last line: limit/engine taken round by round (each round's engine
    // against the tools of the same round), min/median/max of those ratios.
    std::string last = "limit/engine per round (min/median/max):";
    auto perRound = [](const Sides& s) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < s.engine.size(); ++i) ratios.push_back(s.limit[i] / s.engine[i]);
        return bench::spreadText(bench::spreadOf(ratios), "%.3f");
    };
    if (doSingle) last += " one file " + perRound(single);
    if (doQueue) last += std::string(doSingle ? ";" : "") + " queue " + perRound(many);
    std::printf("%s\n", last.c_str());
    finish(0);
}
