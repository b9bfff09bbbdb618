// MD5 of a large file by the upload hashing (32 KiB reads) beside
// `openssl md5` on the same file, QM_BENCH_ROUNDS rounds (5) with the one to
// go first alternating; min and median of each at the end. Size in MiB from
// QM_BENCH_MB (1024).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;

int main() {
    // QM_BENCH_MB is read with atoll, so an unset variable gives 1024 and a non-numeric one gives
    // 0, which writes an empty file.
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    bench::TempFolder temp("qm_bench_md5");
    if (!temp.valid()) return 1;
    const fs::path home = temp.path();
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    UiHooks hooks;
    SetUiHooks(hooks);
    // Every result is discarded. The sink is static so it stays alive as long as the process-wide
    // hand-off may still point at it.
    static ResultFunctionSink results([](int, TaskPayload&) {});
    ResultHandOff::process().attach(&results);
    const fs::path file = home / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::mt19937 rng(1);
        // The generator has a fixed seed of 1, so every run writes the same bytes. The block is
        // filled only once.
        for (char& c : block) c = static_cast<char>(rng());
        for (long long i = 0; i < mb; ++i) {
            // Only the first byte changes per block: its low eight bits of the index, so block 300
            // starts with byte 44 and the contents repeat every 256 blocks.
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // This is the byte count handed to calcFileHash: 1024 MiB shifted left by 20 gives 1073741824.
    const long long size = mb << 20;
    // Warm the page cache once so both readers see the same conditions.
    std::system(("cat '" + file.string() + "' > /dev/null").c_str());

    auto engine = [&](std::string& hash) {
        int error = 0;
        DeviceArgJob job{"vkhbench", -1, TASK_CALC_FILE};
        auto t0 = std::chrono::steady_clock::now();
        // The digest comes back through hash. error is filled but never read, so a failed hash
        // shows up only as an empty or unmatched hash.
        ProcessHelper::getInstance().calcFileHash(job, Utf8ToWide(file.string()), 1, size, hash, error, true);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto openssl = [&](std::string& line) {
        auto t0 = std::chrono::steady_clock::now();
        // openssl's output goes to a file and only its first line is kept. The engine digest is
        // looked for inside that line rather than compared field by field.
        std::system(("openssl md5 '" + file.string() + "' > " + (home / "openssl.txt").string()).c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::ifstream in(home / "openssl.txt");
        std::getline(in, line);
        return t;
    };

    const int rounds = bench::rounds(5);
    std::vector<double> ours, theirs;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        std::string hash, line;
        // Even rounds run the engine first, so with 5 rounds the engine leads three times and
        // openssl twice.
        if (round % 2 == 0) {
            ours.push_back(engine(hash));
            theirs.push_back(openssl(line));
        } else {
            theirs.push_back(openssl(line));
            ours.push_back(engine(hash));
        }
        // The emptiness test is needed because find of an empty string always succeeds. One bad
        // round makes the whole run fail.
        same = same && !hash.empty() && line.find(hash) != std::string::npos;
        std::printf("round %d (%s first): calcFileHash %.2f s, openssl md5 %.2f s %s\n", round + 1,
                    round % 2 == 0 ? "engine" : "openssl", ours.back(), theirs.back(),
                    line.find(hash) != std::string::npos ? "" : "DIGESTS DIFFER");
    }
    const bench::Summary a = bench::summarize(ours);
    const bench::Summary b = bench::summarize(theirs);
    std::printf("file %lld MiB, %d rounds\ncalcFileHash min %.2f s median %.2f s (%.0f MiB/s)\n"
                "openssl md5  min %.2f s median %.2f s (%.0f MiB/s)\nengine/openssl throughput (medians) %.2f\n",
                mb, rounds, a.min, a.median, mb / a.median, b.min, b.median, mb / b.median, b.median / a.median);
    return same ? 0 : 1;
}
