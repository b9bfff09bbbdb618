// MD5 of a large file by the upload hashing (32 KiB reads) beside
// `openssl md5` on the same file. Size in MiB from QM_BENCH_MB (1024).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;

int main() {
    const long long mb = std::getenv("QM_BENCH_MB") ? std::atoll(std::getenv("QM_BENCH_MB")) : 1024;
    char tmpl[] = "/tmp/qm_bench_md5_XXXXXX";
    const fs::path home = mkdtemp(tmpl);
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    UiHooks hooks;
    hooks.deliverResult = [](int, TaskPayload&) {};
    SetUiHooks(hooks);
    const fs::path file = home / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::mt19937 rng(1);
        for (char& c : block) c = static_cast<char>(rng());
        for (long long i = 0; i < mb; ++i) {
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const long long size = mb << 20;
    std::string hash;
    int error = 0;
    DeviceArgJob job{"vkhbench", -1, TASK_CALC_FILE};
    // Warm the page cache once so both readers see the same conditions.
    std::system(("cat '" + file.string() + "' > /dev/null").c_str());
    auto t0 = std::chrono::steady_clock::now();
    ProcessHelper::getInstance().calcFileHash(job, Utf8ToWide(file.string()), 1, size, hash, error, true);
    auto t1 = std::chrono::steady_clock::now();
    std::system(("openssl md5 '" + file.string() + "' > " + (home / "openssl.txt").string()).c_str());
    auto t2 = std::chrono::steady_clock::now();
    std::ifstream in(home / "openssl.txt");
    std::string line;
    std::getline(in, line);
    const double a = std::chrono::duration<double>(t1 - t0).count();
    const double b = std::chrono::duration<double>(t2 - t1).count();
    std::printf("file %lld MiB\ncalcFileHash %.2f s (%.0f MiB/s) %s\nopenssl md5  %.2f s (%.0f MiB/s) %s\n", mb, a,
                mb / a, hash.c_str(), b, mb / b, line.c_str());
    fs::remove_all(home);
    return line.find(hash) == std::string::npos ? 1 : 0;
}
