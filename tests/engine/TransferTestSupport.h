#pragma once
// Shared set-up of the transfer-engine tests: a bound, connected simulated
// device of either kind with its file tree and transfer endpoints, local
// folders under the test program's data folder, and waits on the store.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <clocale>
#include <random>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProcessSim.h"
#include "SmallDisk.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"
#include "peers/SimTransfer.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"
#include "support/Slurp.h"

namespace txtest {

using namespace simtest;
namespace fs = std::filesystem;

inline ProcessHelper& ph() { return ProcessHelper::getInstance(); }
inline DBHelper& db() { return DBHelper::getInstance(); }

// Polls `pred` every 20 ms, at most 90 s (the UI thread's events run
// meanwhile in a program with windows).
inline bool waitUntil(const std::function<bool()>& pred) {
    return qmtest::pollUntil(pred, std::chrono::seconds(90), std::chrono::milliseconds(20), runUiEvents);
}

// Waits until the engine has no worker, at most 90 s (running the UI
// thread's events meanwhile, as waitUntil does); a failure names the queues
// whose workers are left.
inline ::testing::AssertionResult waitEngineIdle() {
    if (waitUntil([] { return ph().engine().waitIdle(std::chrono::milliseconds(0)); }))
        return ::testing::AssertionSuccess();
    std::string left;
    for (const std::string& name : ph().engine().busyQueues()) left += (left.empty() ? "" : ", ") + name;
    return ::testing::AssertionFailure() << "workers still running after 90 s: " << left;
}

// n bytes that depend on the seed; four bytes come from each draw, so that
// files of tens of MiB are made quickly under the sanitizers too.
inline std::string bytesOf(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; i += 4) {
        const std::uint32_t v = rng();
        const std::size_t count = std::min<std::size_t>(4, n - i);
        for (std::size_t k = 0; k < count; ++k) s[i + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    return s;
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const fs::path& p) { return slurp(p); }

// Rewrites a file in place with other bytes of its length and gives it back
// its last-write time to the nanosecond: only its change time tells the
// versions apart.
inline void rewriteInPlace(const fs::path& p, const std::string& bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    ASSERT_EQ(static_cast<std::size_t>(st.st_size), bytes.size());
    {
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

inline std::int64_t countOf(const std::map<int32_t, int64_t>& m, int status) {
    auto it = m.find(status);
    return it == m.end() ? 0 : it->second;
}

struct TxDevice {
    ExtraDevice dev;
    std::shared_ptr<qmsim::SimTransfer> tx;
    std::shared_ptr<qmsim::SimFileTree> tree;
    const std::string& id() const { return dev.id; }
};

class TransferFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application runs under the user's UTF-8 locale (the Qt shell
        // takes it at start); parts of the store convert wide paths through
        // the locale, which the bare "C" locale of a test program cannot do
        // for non-ASCII names.
        if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "C.utf8");
    }
    void SetUp() override {
        world().cloud.clearFaults();
        if (ph().getToken().empty()) {
            ASSERT_TRUE(login());
        }
        ph().transfers().stopMarker().reset();
        static int n = 0;
        local_ = fs::path(homeDir()) / ("tx" + std::to_string(getpid()) + "_" + std::to_string(++n));
        fs::create_directories(local_);
    }
    void TearDown() override {
        for (TxDevice& d : devices_) d.dev.device->clearFaults();
        EXPECT_TRUE(waitEngineIdle());
        for (TxDevice& d : devices_) keepAlive(d.dev);
        if (keepOnFailure_ && HasFailure()) {
            // Kept for a look, with the data folder around them (the day
            // log, the stores).
            keepHomeAtEnd();
            std::cout << "failed: the test's folders are kept in " << local_.string() << ", the day log and the stores in "
                      << homeDir() << std::endl;
            return;
        }
        // The test's local files go with it: later tests that walk the home
        // folder would otherwise take longer the more tests ran before them.
        std::error_code ec;
        fs::remove_all(local_, ec);
    }

    // A new device of the kind, bound, connected, with transfer endpoints;
    // a PC-hosted one shares "D:\".
    TxDevice& device(bool pc) {
        static int n = 0;
        TxDevice d;
        d.dev = makeDevice(pc, "tx" + std::to_string(getpid()) + "x" + std::to_string(++n));
        announce(d.dev);
        EXPECT_TRUE(refreshDeviceList());
        d.tx = qmsim::installTransferEndpoints(*d.dev.device);
        d.tree = d.tx->tree();
        if (pc) d.tree->addPcRoot("D:\\");
        connect(d.dev.id);
        const std::string id = d.dev.id;
        EXPECT_TRUE(waitUntil([&] {
            std::string token, key;
            return ph().isDeviceConnected(id) && ph().getDeviceToken(id, token, key) && !token.empty();
        }));
        // Each channel whose hello answers asks for a token again and the
        // device drops the previous one with every new one: let the
        // connection settle, so work starts with the token the device keeps.
        EXPECT_TRUE(waitEngineIdle());
        EXPECT_TRUE(waitUntil([&] {
            std::string token, key;
            return ph().getDeviceToken(id, token, key) && token == d.dev.device->accessToken();
        }));
        devices_.push_back(std::move(d));
        return devices_.back();
    }

    void upload(const TxDevice& d, const std::wstring& destination, const std::vector<fs::path>& paths) {
        auto* job = new AddUploadJob;
        job->facc_id = d.id();
        job->destination = destination;
        for (const fs::path& p : paths) job->paths.push_back(Utf8ToWide(p.string()));
        ph().postTaskFifo(TASK_ADD_UPLOAD, job);
    }

    // Pauses (or starts) upload rows as the transfer list's buttons do.
    void pauseUploads(const TxDevice& d, const std::vector<std::int64_t>& ids, bool pause) {
        auto* job = new FileTaskPauseJob;
        job->facc_id = d.id();
        job->kind = TASK_LIST_KIND_UPLOAD;
        job->pause = pause;
        job->ids = ids;
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, job);
    }

    // Waits until the device's one upload row is being sent and has bytes
    // sent; the row, or nothing when that never happened.
    std::optional<UploadFileInfo> waitOneRowSending(const TxDevice& d) {
        std::vector<UploadFileInfo> rows;
        if (!waitUntil([&] {
                rows = db().getUploadFiles(d.id(), 0, 10);
                return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_TRANSFERRING &&
                       rows[0].transferOffset > 0;
            }))
            return std::nullopt;
        return rows[0];
    }

    // Waits until the device has `finished` finished upload rows and no
    // other upload or folder work.
    bool waitUploadsFinished(const TxDevice& d, std::int64_t finished) {
        return waitUntil([&] {
            const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
            std::int64_t other = 0;
            for (const auto& [s, n] : c.uploadCounts)
                if (s != TRANSFER_STATUS_FINISHED) other += n;
            return other == 0 && countOf(c.uploadCounts, TRANSFER_STATUS_FINISHED) == finished;
        });
    }
    // The same for downloads; the worker has also let go of the files (it
    // drops a finished file's ".tmp" name only after marking the row).
    bool waitDownloadsFinished(const TxDevice& d, std::int64_t finished) {
        const int queue = ph().registerTaskQueue(d.id() + QueueSuffix::DOWNLOAD_FILE, TASK_DOWNLOAD_FILE);
        return waitUntil([&] {
            const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
            std::int64_t other = 0;
            for (const auto& [s, n] : c.downloadCounts)
                if (s != TRANSFER_STATUS_FINISHED) other += n;
            return other == 0 && countOf(c.downloadCounts, TRANSFER_STATUS_FINISHED) == finished &&
                   !ph().engine().isQueueBusy(queue);
        });
    }

    fs::path local_;
    // A failed test keeps its folders and the data folder (keepHomeAtEnd).
    bool keepOnFailure_ = false;
    std::deque<TxDevice> devices_;
};

}  // namespace txtest
