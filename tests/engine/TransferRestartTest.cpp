// A client process killed with SIGKILL in the middle of an upload or a
// download and started again on the same data folder: the row resumes where
// the device (upload) or the temporary file (download) left off, and nothing
// is lost or duplicated. The client is qm_transfer_client; the device sits
// behind a relay that holds the transfer at a chosen byte so that the kill
// lands in the middle of the data.

#include <sqlite3.h>

#include <json/writer.h>

#include "TransferRestartSupport.h"
#include "TransferTestSupport.h"

using namespace txtest;
using namespace restarttest;

namespace {

constexpr long long MiB = 1024 * 1024;

struct StoreRow {
    int status = -1;
    long long bytes = -1;
};

// The rows of one transfer table in the client's own store, read after the
// client ended (never through this program's DBHelper, which has its own
// data folder).
std::vector<StoreRow> storeRows(const fs::path& home, const std::string& deviceId, bool upload) {
    std::vector<StoreRow> rows;
    fs::path file;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.path().filename() == deviceId + ".db") file = e.path();
    if (file.empty()) return rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    const std::string sql = std::string("SELECT transfer_status, file_bytes FROM ") +
                            (upload ? "quillmere_transfer_upload_file_infos" : "quillmere_transfer_download_file_infos");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(st, 0), sqlite3_column_int64(st, 1)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

long long sizeOr0(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : static_cast<long long>(n);
}

// One case: its own cloud, a device of the kind behind a relay, a data folder
// for the client and a folder of local files.
class TransferRestartTest : public RestartFixture {
protected:
    using Case = Device;

    Case makeCase(bool pc) { return addDevice(pc, "restart"); }

    // Waits until `held` holds while the client still runs, then kills it.
    // The relay then drops the held connection, so that what the dead
    // client had already handed to its socket never completes a request.
    void killWhen(const Case& c, const std::function<bool()>& held) {
        ASSERT_TRUE(waitUntil([&] { return !client_.running() || held(); })) << clientLog(c);
        ASSERT_TRUE(client_.running()) << "the client ended before the kill\n" << clientLog(c);
        client_.kill();
        ASSERT_TRUE(client_.killedBySignal(SIGKILL));
        ASSERT_TRUE(waitUntil([&] { return !relay_->holding(GateRelay::Up) && !relay_->holding(GateRelay::Down); }));
        relay_->release(GateRelay::Up);
        relay_->release(GateRelay::Down);
    }

    // Starts the client again on the same data folder and waits for its exit.
    void resume(const Case& c) {
        ASSERT_TRUE(startClient(c, {"resume"}));
        ASSERT_EQ(client_.wait(std::chrono::seconds(180)), 0) << clientLog(c);
    }

};

TEST_F(TransferRestartTest, KilledUploadResumesFromTheDevicesOffset) {
    // In the data, hardware: one request carries the whole rest of the file;
    // a first request broken off after 2 MiB leaves the device holding 2 MiB,
    // and the kill lands in the middle of the second request.
    // In the data, PC-hosted: pieces of 20 MiB; the kill lands in the second.
    // At the instant check: the device is slow to answer it, and the client
    // dies waiting with the row in "checking".
    struct Shape {
        const char* name;
        bool pc;
        long long size;
        long long breakAfter;  // -1: no broken-off first request
        long long holdAt;      // bytes the relay lets through to the device; -1: all
        long long kept;        // what the device holds at the kill
        bool atCheck;
    };
    const Shape shapes[] = {
        {"hardware, in the data", false, 6 * MiB, 2 * MiB, 8 * MiB, 2 * MiB, false},
        {"PC-hosted, in the second piece", true, 22 * MiB, -1, 21 * MiB, 20 * MiB, false},
        {"hardware, at the instant check", false, 1 * MiB, -1, -1, 0, true},
        {"PC-hosted, at the instant check", true, 1 * MiB, -1, -1, 0, true},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Case c = makeCase(s.pc);
        const std::string bytes = bytesOf(static_cast<std::size_t>(s.size), static_cast<unsigned>(s.size) + s.pc);
        const fs::path local = c.files / "big.bin";
        writeFile(local, bytes);
        if (s.breakAfter >= 0) c.tx->breakUploadAfter(s.breakAfter);
        const std::string check = s.pc ? "uploadFilePreCheck" : "uploadFileByHashForPC3";
        if (s.atCheck) c.device->setFault(check, {qmsim::FaultKind::Slow, 0, 60000, 1});
        if (s.holdAt >= 0) relay_->holdAt(GateRelay::Up, s.holdAt);

        ASSERT_TRUE(startClient(c, {"upload", local.string(), s.pc ? "D:\\" : "1"}));
        killWhen(c, [&] {
            if (s.atCheck) return c.device->requestCount(check) >= 1;
            return relay_->holding(GateRelay::Up) && c.tx->partialBytes() == s.kept;
        });
        if (HasFatalFailure()) return;
        std::vector<StoreRow> rows = storeRows(c.home, c.id, true);
        ASSERT_EQ(rows.size(), 1u);
        // The kill left the row in flight. While the instant check runs, the
        // hashing worker may still write "hashed" over "checking" (the status
        // written last wins).
        if (s.atCheck)
            EXPECT_TRUE(rows[0].status == TRANSFER_STATUS_CHECKING || rows[0].status == TRANSFER_STATUS_HASHED)
                << rows[0].status;
        else
            EXPECT_EQ(rows[0].status, TRANSFER_STATUS_TRANSFERRING);
        EXPECT_EQ(c.tx->partialBytes(), s.kept);
        const std::size_t requestsBefore = c.tx->dataOffsets().size();

        resume(c);
        if (HasFatalFailure()) return;

        // Whole and once on the device; the restarted client sent only what
        // the device lacked.
        if (s.pc) {
            auto got = c.tx->tree()->readPc("D:\\big.bin");
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(*got == bytes);
            EXPECT_EQ(c.tx->tree()->pcChildren("D:\\").size(), 1u);
        } else {
            std::vector<qmsim::SimFileNode> files = c.tx->tree()->filesBelow(0);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].name, "big.bin");
            EXPECT_EQ(files[0].labels, std::vector<long long>{1});
            EXPECT_TRUE(files[0].bytes == bytes);
        }
        EXPECT_EQ(c.tx->partialBytes(), 0);
        std::vector<long long> after = c.tx->dataOffsets();
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(requestsBefore));
        EXPECT_EQ(after, std::vector<long long>{s.kept});
        rows = storeRows(c.home, c.id, true);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, TRANSFER_STATUS_FINISHED);
        EXPECT_EQ(rows[0].bytes, s.size);
    }
}

// A client killed while the PC-hosted device holds the first piece of an
// upload, whose file is then rewritten in place (same size, last-write time
// put back), started again and killed again in the middle of the next
// piece it sends, and started a third time: the device ends with the new
// version whole, and no file it made whole under the name mixed the two
// (the row's mark that the device's bytes are another version's outlives
// the process).
TEST_F(TransferRestartTest, KilledTwiceAfterARewriteTheUploadEndsWithOneVersion) {
    Case c = makeCase(true);
    const std::string v1 = bytesOf(30 * MiB, 81), v2 = bytesOf(30 * MiB, 82);
    const fs::path local = c.files / "twice.bin";
    writeFile(local, v1);
    relay_->holdAt(GateRelay::Up, 21 * MiB);
    ASSERT_TRUE(startClient(c, {"upload", local.string(), "D:\\"}));
    killWhen(c, [&] { return relay_->holding(GateRelay::Up) && c.tx->partialBytes() == 20 * MiB; });
    if (HasFatalFailure()) return;

    ASSERT_NO_FATAL_FAILURE(rewriteInPlace(local, v2));
    relay_->holdAt(GateRelay::Up, relay_->carried(GateRelay::Up) + 5 * MiB);
    ASSERT_TRUE(startClient(c, {"resume"}));
    killWhen(c, [&] { return relay_->holding(GateRelay::Up); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(c.tx->partialBytes(), 20 * MiB);
    EXPECT_TRUE(c.tx->commits("D:\\twice.bin").empty());

    resume(c);
    if (HasFatalFailure()) return;
    auto got = c.tx->tree()->readPc("D:\\twice.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == v2) << (*got == v1 ? "the old version" : "a mix of both versions");
    EXPECT_EQ(c.tx->commits("D:\\twice.bin"), std::vector<std::string>{qmsim::SimBytes(v2).md5()});
    const std::vector<StoreRow> rows = storeRows(c.home, c.id, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, TRANSFER_STATUS_FINISHED);
}

TEST_F(TransferRestartTest, KilledDownloadResumesAfterTheTemporaryFile) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        Case c = makeCase(pc);
        const long long size = 6 * MiB;
        const std::string bytes = bytesOf(static_cast<std::size_t>(size), pc ? 73 : 74);
        Json::Value item;
        if (pc) {
            c.tx->tree()->addPcFile("D:\\r.bin", bytes);
            item["path"] = "D:\\r.bin";
            item["name"] = "r.bin";
            item["size"] = static_cast<Json::Int64>(size);
            item["modify_time"] = static_cast<Json::Int64>(c.tx->tree()->pcItem("D:\\r.bin")->modifyTime);
        } else {
            const long long id = c.tx->tree()->addFile(1, "r.bin", bytes);
            item["file_id"] = static_cast<Json::Int64>(id);
            item["file_name"] = "r.bin";
            item["file_size"] = static_cast<Json::Int64>(size);
            item["hash"] = c.tx->tree()->file(id)->md5;
            item["is_exists_in_nas"] = true;
        }
        const fs::path target = c.files / "r.bin";
        const fs::path tmp = c.files / "r.bin.tmp";
        relay_->holdAt(GateRelay::Down, 3 * MiB);

        Json::StreamWriterBuilder w;
        w["indentation"] = "";
        ASSERT_TRUE(startClient(c, {"download", Json::writeString(w, item), c.files.string()}));
        killWhen(c, [&] { return relay_->holding(GateRelay::Down) && sizeOr0(tmp) >= 1 * MiB; });
        if (HasFatalFailure()) return;
        const long long kept = sizeOr0(tmp);
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, size);
        EXPECT_FALSE(fs::exists(target));
        std::vector<StoreRow> rows = storeRows(c.home, c.id, false);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, TRANSFER_STATUS_TRANSFERRING);

        resume(c);
        if (HasFatalFailure()) return;

        // The restarted client asked only for the bytes after the kept ones.
        auto recs = c.device->records("downloadFile");
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(recs.back().headers["range"].rfind("bytes=" + std::to_string(kept) + "-", 0), 0u)
            << recs.back().headers["range"];
        // One whole file under its own name, no temporary file, one row.
        EXPECT_TRUE(readFile(target) == bytes);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(c.files)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"r.bin"});
        rows = storeRows(c.home, c.id, false);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, TRANSFER_STATUS_FINISHED);
        EXPECT_EQ(rows[0].bytes, size);
    }
}

}  // namespace
