// Downloads end to end against the simulated devices: folder trees, resume
// after a broken-off answer, the free-name rule, error answers, pause-all.

#include <optional>

#include "ToastRecorder.h"
#include "TransferTestSupport.h"
#include "engine/DownloadChecks.h"
#include "peers/SimCrypto.h"
#include "quillmerecommon/DownloadTemp.h"

using namespace txtest;

namespace {

class TransferDownloadTest : public TransferFixture {
protected:
    void download(const TxDevice& d, const fs::path& folder, std::vector<Json::Value> folders,
                  std::vector<Json::Value> files) {
        auto* job = new AddDownloadJob;
        job->facc_id = d.id();
        job->local_folder = Utf8ToWide(folder.string());
        job->folders = std::move(folders);
        job->files = std::move(files);
        ph().postTaskFifo(TASK_ADD_DOWNLOAD, job);
    }
    static Json::Value hwFile(const qmsim::SimFileTree& tree, long long id) {
        auto f = tree.file(id);
        Json::Value v;
        v["file_id"] = static_cast<Json::Int64>(id);
        v["file_name"] = f->name;
        v["file_size"] = static_cast<Json::Int64>(f->bytes.size());
        v["hash"] = f->md5;
        v["updated_time"] = static_cast<Json::Int64>(f->updatedTime);
        v["is_exists_in_nas"] = true;
        return v;
    }
    // A PC-hosted device's file item as its listing names it.
    static Json::Value pcFile(const qmsim::SimFileTree& tree, const std::string& path) {
        auto n = tree.pcItem(path);
        Json::Value v;
        v["path"] = path;
        v["name"] = qmsim::SimFileTree::pcName(path);
        v["size"] = static_cast<Json::Int64>(n->bytes.size());
        v["modify_time"] = static_cast<Json::Int64>(n->modifyTime);
        return v;
    }
    // A file of `bytes` at the top of the device (its D: drive when PC-hosted,
    // label 1 otherwise), as the download asks for it.
    static Json::Value addTopFile(const TxDevice& d, bool pc, const std::string& name, const std::string& bytes) {
        if (!pc) return hwFile(*d.tree, d.tree->addFile(1, name, bytes));
        d.tree->addPcFile("D:\\" + name, bytes);
        return pcFile(*d.tree, "D:\\" + name);
    }
    // The download row of a local file (finished rows are in the history).
    static std::optional<DownloadFileInfo> rowOf(const TxDevice& d, const fs::path& local) {
        const std::wstring path = Utf8ToWide(local.string());
        for (const DownloadFileInfo& r : db().getDownloadFiles(d.id(), 0, 100))
            if (r.localPath == path) return r;
        for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 100))
            if (h.kind == TASK_LIST_KIND_DOWNLOAD && h.downloadFile.localPath == path) {
                DownloadFileInfo r = h.downloadFile;
                r.transferStatus = TRANSFER_STATUS_FINISHED;  // the history lists finished rows only
                return r;
            }
        return std::nullopt;
    }
    // Waits until the row has the status after the device was asked at
    // least `requests` times for a file; a finished row also until the
    // worker let go of the file (it drops ".tmp" only after marking the row).
    static bool waitRowStatus(const TxDevice& d, const fs::path& local, int status, int requests = 0) {
        const int queue = ph().registerTaskQueue(d.id() + QueueSuffix::DOWNLOAD_FILE, TASK_DOWNLOAD_FILE);
        const bool reached = waitUntil([&] {
            const auto r = rowOf(d, local);
            return d.dev.device->requestCount("downloadFile") >= requests && r && r->transferStatus == status &&
                   (status != TRANSFER_STATUS_FINISHED || !ph().engine().isQueueBusy(queue));
        });
        if (!reached) {
            const auto r = rowOf(d, local);
            ADD_FAILURE() << local << ": status " << (r ? r->transferStatus : -1) << " "
                          << (r ? r->transferErrorMessage : std::string("no row"));
        }
        return reached;
    }
    // Started again by the user.
    static void startRow(const TxDevice& d, const fs::path& local) {
        const auto r = rowOf(d, local);
        ASSERT_TRUE(r.has_value());
        auto* start = new FileTaskPauseJob;
        start->facc_id = d.id();
        start->kind = TASK_LIST_KIND_DOWNLOAD;
        start->pause = false;
        start->ids = {r->fileId};
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, start);
    }
};

TEST_F(TransferDownloadTest, FolderTreeArrivesByteForByte) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        std::map<std::string, std::string> expect = {
            {"dl/a b.txt", "first"},
            {"dl/中文.bin", bytesOf(200000, 41)},
            {"dl/empty.txt", ""},
            {"dl/sub/deep/x.dat", bytesOf(900000, 42)},
        };
        Json::Value folder;
        if (pc) {
            for (const auto& [rel, bytes] : expect) {
                std::string p = "D:\\" + rel;
                for (char& c : p)
                    if (c == '/') c = '\\';
                d.tree->addPcFile(p, bytes);
            }
            d.tree->addPcFolder("D:\\dl\\nothing");
            folder["path"] = "D:\\dl";
            folder["name"] = "dl";
        } else {
            long long dl = d.tree->addLabel(2, "dl");
            long long sub = d.tree->addLabel(dl, "sub");
            long long deep = d.tree->addLabel(sub, "deep");
            d.tree->addLabel(dl, "nothing");
            d.tree->addFile(dl, "a b.txt", expect["dl/a b.txt"]);
            d.tree->addFile(dl, "中文.bin", expect["dl/中文.bin"]);
            d.tree->addFile(dl, "empty.txt", "");
            d.tree->addFile(deep, "x.dat", expect["dl/sub/deep/x.dat"]);
            folder["label_id"] = static_cast<Json::Int64>(dl);
            folder["name"] = "dl";
        }
        const fs::path target = local_ / (pc ? "pc" : "hw");
        fs::create_directories(target);
        download(d, target, {folder}, {});
        if (!waitDownloadsFinished(d, static_cast<std::int64_t>(expect.size()))) {
            for (const DownloadFileInfo& r : db().getDownloadFiles(d.id(), 0, 50))
                ADD_FAILURE() << WideToUtf8(r.localPath) << " status " << r.transferStatus << " "
                              << r.transferErrorMessage;
            FAIL();
        }
        for (const auto& [rel, bytes] : expect) {
            SCOPED_TRACE(rel);
            ASSERT_TRUE(fs::exists(target / rel));
            EXPECT_TRUE(readFile(target / rel) == bytes);
            EXPECT_FALSE(fs::exists(target / (rel + ".tmp")));
        }
        // A device folder without files makes no local folder.
        EXPECT_FALSE(fs::exists(target / "dl" / "nothing"));
        TransferFolderInfo left;
        EXPECT_TRUE(waitUntil([&] { return !db().getNextTransferFolder(d.id(), &left, false); }));
    }
}

// A device that ignores the listing offset answers every page with its
// first one. The folder's listing ends when a page brings nothing new
// (instead of asking for ever and starting again at every start): what was
// listed is kept, the folder's row leaves and the user is told. A folder
// listed whole in one page ends at its total, without asking further.
TEST_F(TransferDownloadTest, AFolderWhoseListingRepeatsItselfEndsAndTheUserIsTold) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        d.tree->ignoreListingOffset();
        // The rows themselves fail at once: only the listing matters here.
        d.dev.device->setFault("downloadFile", {qmsim::FaultKind::ErrorCode, 2011, 0, -1});
        Json::Value big, small;
        const long long bigLabel = pc ? 0 : d.tree->addLabel(2, "big");
        for (int i = 0; i < 301; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            if (pc)
                d.tree->addPcFile("D:\\big\\" + name, "x");
            else
                d.tree->addFile(bigLabel, name, "x");
        }
        if (!pc) big["label_id"] = Json::Int64(bigLabel);
        if (pc) {
            d.tree->addPcFile("D:\\small\\one.txt", "1");
            big["path"] = "D:\\big";
            small["path"] = "D:\\small";
        } else {
            const long long label = d.tree->addLabel(2, "small");
            d.tree->addFile(label, "one.txt", "1");
            small["label_id"] = Json::Int64(label);
        }
        big["name"] = "big";
        small["name"] = "small";
        const char* listing = pc ? "getFileListBySplitScreen" : "searchFiles";
        ToastRecorder toasts;
        download(d, local_ / (pc ? "pc" : "hw"), {small}, {});
        TransferFolderInfo left;
        ASSERT_TRUE(waitUntil([&] {
            return !db().getNextTransferFolder(d.id(), &left, false) && db().getDownloadFiles(d.id(), 0, 10).size() == 1;
        }));
        ASSERT_TRUE(waitEngineIdle());
        EXPECT_EQ(d.dev.device->requestCount(listing), pc ? 2 : 1);  // folders and files, each one page
        EXPECT_TRUE(toasts.errors().empty());

        download(d, local_ / (pc ? "pc" : "hw"), {big}, {});
        ASSERT_TRUE(waitUntil([&] { return !db().getNextTransferFolder(d.id(), &left, false); }));
        ASSERT_TRUE(waitEngineIdle());
        EXPECT_EQ(db().getDownloadFiles(d.id(), 0, 1000).size(), 301u);  // one, and the 300 of the first page
        EXPECT_EQ(d.dev.device->requestCount(listing), pc ? 5 : 3);
        const auto told = toasts.errors();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"列表不一致"), std::wstring::npos);
        EXPECT_NE(told[0].find(L"big"), std::wstring::npos);
        // Nothing is listed again at the next start.
        ph().startDownloadTasks(d.id());
        ASSERT_TRUE(waitEngineIdle());
        EXPECT_EQ(d.dev.device->requestCount(listing), pc ? 5 : 3);
        d.dev.device->clearFaults();
        db().deleteUnfinishedDownloads(d.id());
    }
}

TEST_F(TransferDownloadTest, BrokenOffAnswerResumesAfterTheBytesReceived) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(1234567, 51);
        const Json::Value file = addTopFile(d, pc, "r.bin", bytes);
        d.tx->breakDownloadAfter(500000);
        download(d, local_, {}, {file});
        std::vector<DownloadFileInfo> rows;
        ASSERT_TRUE(waitUntil([&] {
            rows = db().getDownloadFiles(d.id(), 0, 10);
            return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
        }));
        EXPECT_EQ(fs::file_size(local_ / "r.bin.tmp"), 500000u);
        // Started again by the user: the request starts at byte 500000.
        auto* start = new FileTaskPauseJob;
        start->facc_id = d.id();
        start->kind = TASK_LIST_KIND_DOWNLOAD;
        start->pause = false;
        start->ids = {rows[0].fileId};
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, start);
        ASSERT_TRUE(waitDownloadsFinished(d, 1));
        EXPECT_TRUE(readFile(local_ / "r.bin") == bytes);
        auto recs = d.dev.device->records("downloadFile");
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs.back().headers["range"].rfind("bytes=500000-", 0), 0u);
        fs::remove(local_ / "r.bin");
    }
}

// What a row shows when its file was replaced on the device.
std::string sourceChangedText() { return WideToUtf8(nasErrorTextOf(HTTP_RESULT_SOURCE_CHANGED, Json::Value())); }

// A download resumed after the device's file was replaced by another version
// (the same size or another, between the attempts or as the resumed
// request arrives) never joins bytes of two versions. A PC-hosted row gets
// the new version whole, from its first byte; a hardware row, queued for
// the version its hash names, says that the file changed on the device,
// and its next start gets the new version whole. A row whose listing gave
// no modification time (as rows queued before it was recorded) does not
// trust its partial on a PC-hosted device, where no hash proves it.
TEST_F(TransferDownloadTest, AResumeAfterTheDeviceReplacedTheFileGetsOneVersionWhole) {
    const std::size_t size = 1234567, kept = 500000;
    struct Case {
        const char* name;
        std::size_t newSize;  // 0: not replaced
        bool asResumeArrives;
        bool timeListed;
    };
    const Case cases[] = {
        {"same size", size, false, true},
        {"larger", 1600000, false, true},
        {"smaller than the partial", 300000, false, true},
        {"same size, as the resumed request arrives", size, true, true},
        {"larger, as the resumed request arrives", 1600000, true, true},
        {"not replaced, no time listed", 0, false, false},
    };
    for (bool pc : {false, true}) {
        TxDevice& d = device(pc);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted: " : "hardware: ") + c.name);
            const std::string name = "v" + std::to_string(&c - cases) + ".bin";
            const fs::path folder = local_ / (pc ? "pc" : "hw");
            const std::string older = bytesOf(size, 61), newer = bytesOf(c.newSize, 62);
            Json::Value file = addTopFile(d, pc, name, older);
            if (!c.timeListed) file.removeMember(pc ? "modify_time" : "updated_time");
            d.tx->breakDownloadAfter(kept);
            download(d, folder, {}, {file});
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FAILED, 1));
            ASSERT_EQ(fs::file_size(folder / (name + ".tmp")), kept);

            if (c.newSize && c.asResumeArrives)
                d.tx->replaceOnNextDownload(newer);
            else if (c.newSize && pc)
                d.tree->addPcFile("D:\\" + name, newer);
            else if (c.newSize)
                d.tree->setFileBytes(file["file_id"].asInt64(), newer);
            const int asked = d.dev.device->requestCount("downloadFile");
            startRow(d, folder / name);
            const std::string& expected = c.newSize ? newer : older;
            if (c.newSize && !pc) {
                ASSERT_TRUE(waitUntil([&] {
                    const auto r = rowOf(d, folder / name);
                    return r && r->transferStatus == TRANSFER_STATUS_FAILED &&
                           r->transferErrorMessage == sourceChangedText();
                })) << rowOf(d, folder / name)->transferErrorMessage;
                EXPECT_EQ(rowOf(d, folder / name)->fileBytes, static_cast<std::int64_t>(c.newSize));
                EXPECT_FALSE(fs::exists(folder / name));
                EXPECT_FALSE(fs::exists(folder / (name + ".tmp")));
                startRow(d, folder / name);
            }
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FINISHED, asked + 1));
            EXPECT_TRUE(readFile(folder / name) == expected) << "a mix of versions, or not the newest whole";
            EXPECT_FALSE(fs::exists(folder / (name + ".tmp")));
            const bool resumed = !c.newSize && !pc;
            EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind(
                          "bytes=" + std::to_string(resumed ? kept : 0) + "-", 0),
                      0u);
        }
    }
}

// Before a resume the device is asked about its file: when the question
// does not reach it, the row fails and keeps its partial for the next start;
// when the device answers without confirming the partial (an error of its
// own), the file is fetched from its first byte.
TEST_F(TransferDownloadTest, AResumeTheDeviceCannotConfirmKeepsOrDropsThePartialAsTheAnswerSays) {
    const std::size_t size = 1234567, kept = 500000;
    struct Case {
        const char* name;
        qmsim::FaultSwitch fault;
        bool keeps;
    };
    const Case cases[] = {
        {"connection dropped", {qmsim::FaultKind::Drop, 0, 0, -1}, true},
        {"device error", {qmsim::FaultKind::ErrorCode, 2011, 0, 1}, false},
    };
    for (bool pc : {false, true}) {
        TxDevice& d = device(pc);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted: " : "hardware: ") + c.name);
            const std::string name = "q" + std::to_string(&c - cases) + ".bin";
            const fs::path folder = local_ / (pc ? "pc" : "hw");
            const std::string bytes = bytesOf(size, 65);
            const Json::Value file = addTopFile(d, pc, name, bytes);
            d.tx->breakDownloadAfter(kept);
            download(d, folder, {}, {file});
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FAILED, 1));

            const char* question = pc ? "getFileListBySplitScreen" : "getFileDetails";
            const int asked = d.dev.device->requestCount(question);
            const int fetched = d.dev.device->requestCount("downloadFile");
            d.dev.device->setFault(question, c.fault);
            startRow(d, folder / name);
            if (c.keeps) {
                ASSERT_TRUE(waitUntil([&] {
                    const auto r = rowOf(d, folder / name);
                    return d.dev.device->requestCount(question) > asked && r &&
                           r->transferStatus == TRANSFER_STATUS_FAILED;
                }));
                EXPECT_EQ(d.dev.device->requestCount("downloadFile"), fetched);
                EXPECT_EQ(fs::file_size(folder / (name + ".tmp")), kept);
                d.dev.device->clearFaults();
                startRow(d, folder / name);
            }
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FINISHED, fetched + 1));
            EXPECT_TRUE(readFile(folder / name) == bytes);
            EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind(
                          "bytes=" + std::to_string(c.keeps ? kept : 0) + "-", 0),
                      0u);
        }
    }
}

// A file replaced on the device after its download was queued, before its
// first byte: a hardware row says that the file changed on the device (not
// a network failure, again at every start) and its next start gets the new
// version; a PC-hosted row gets the version the device holds, also when its
// size is not the one listed.
TEST_F(TransferDownloadTest, AFileReplacedBeforeItsDownloadIsToldAndTheNextStartGetsIt) {
    for (bool pc : {false, true}) {
        TxDevice& d = device(pc);
        for (const std::size_t newSize : {700000u, 900000u}) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted, " : "hardware, ") + std::to_string(newSize));
            const std::string name = "n" + std::to_string(newSize) + ".bin";
            const std::string older = bytesOf(700000, 63), newer = bytesOf(newSize, 64);
            const Json::Value file = addTopFile(d, pc, name, older);
            if (pc)
                d.tree->addPcFile("D:\\" + name, newer);
            else
                d.tree->setFileBytes(file["file_id"].asInt64(), newer);
            download(d, local_, {}, {file});
            if (!pc) {
                ASSERT_TRUE(waitRowStatus(d, local_ / name, TRANSFER_STATUS_FAILED, 1));
                EXPECT_EQ(rowOf(d, local_ / name)->transferErrorMessage, sourceChangedText());
                EXPECT_FALSE(fs::exists(local_ / name));
                EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")));
                startRow(d, local_ / name);
            }
            ASSERT_TRUE(waitRowStatus(d, local_ / name, TRANSFER_STATUS_FINISHED, pc ? 1 : 2));
            EXPECT_TRUE(readFile(local_ / name) == newer);
        }
    }
}

// Only data answers reach ".tmp": an error page, or the whole file sent with
// 200 to a request that resumes in the middle, leaves it as it was, and the
// download later resumes from there and arrives byte for byte.
TEST_F(TransferDownloadTest, AnswerThatIsNotTheAskedRangeLeavesTheTemporaryFileAsItWas) {
    struct Case {
        const char* name;
        qmsim::FaultSwitch fault;
        bool rowFails;  // else the token is renewed and the row finishes at once
    };
    const Case cases[] = {
        {"gateway error page", {qmsim::FaultKind::ErrorPage, 502, 0, 1}, true},
        {"forbidden page", {qmsim::FaultKind::ErrorPage, 403, 0, 1}, true},
        {"whole file with 200", {qmsim::FaultKind::IgnoreRange, 0, 0, 1}, true},
        {"206 from another offset", {qmsim::FaultKind::RangeFromStart, 0, 0, 1}, true},
        {"expired token", {qmsim::FaultKind::TokenExpired, 0, 0, 1}, false},
    };
    for (bool pc : {false, true}) {
        TxDevice& d = device(pc);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted: " : "hardware: ") + c.name);
            const std::string bytes = bytesOf(1234567, 57);
            const std::string name = "part" + std::to_string(&c - cases) + ".bin";
            const Json::Value file = addTopFile(d, pc, name, bytes);
            const fs::path folder = local_ / (pc ? "pc" : "hw");
            const fs::path tmp = folder / (name + ".tmp");
            d.tx->breakDownloadAfter(500000);
            download(d, folder, {}, {file});
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FAILED));
            ASSERT_EQ(fs::file_size(tmp), 500000u);

            d.dev.device->setFault("downloadFile", c.fault);
            const int asked = d.dev.device->requestCount("downloadFile") + 1;
            startRow(d, folder / name);
            if (c.rowFails) {
                ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FAILED, asked));
                EXPECT_EQ(fs::file_size(tmp), 500000u);
                EXPECT_FALSE(fs::exists(folder / name));
                startRow(d, folder / name);
            }
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FINISHED, asked + 1));
            EXPECT_TRUE(readFile(folder / name) == bytes);
            EXPECT_FALSE(fs::exists(tmp));
            EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind("bytes=500000-", 0), 0u);
        }
    }
}

// A device's error answer cut off on its way (a refused token, half sent)
// reads as no answer at all: none of its bytes stay in ".tmp", so the next
// attempt starts at the first byte and the file arrives whole.
TEST_F(TransferDownloadTest, ErrorAnswerCutOffOnItsWayNeverEntersTheFile) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(2447, 71);
        const std::string name = std::string(pc ? "pc" : "hw") + "-cut.bin";
        const Json::Value file = addTopFile(d, pc, name, bytes);
        d.dev.device->revokeToken();
        d.dev.device->setFault("downloadFile", {qmsim::FaultKind::Truncate, 0, 0, 1});
        download(d, local_, {}, {file});
        ASSERT_TRUE(waitRowStatus(d, local_ / name, TRANSFER_STATUS_FAILED, 1));
        EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")) && fs::file_size(local_ / (name + ".tmp")) > 0);

        startRow(d, local_ / name);
        ASSERT_TRUE(waitRowStatus(d, local_ / name, TRANSFER_STATUS_FINISHED, 2));
        EXPECT_TRUE(readFile(local_ / name) == bytes);
    }
}

// Only a 206 whose Content-Range begins at the byte asked for may be written
// there; anything else a device or a proxy sends is refused.
TEST(RangeAnswerTest, ContentRangeMustBeginWhereTheRangeWasAsked) {
    const struct {
        const char* headers;
        std::int64_t start;
        bool ok;
    } cases[] = {
        {"Content-Range: bytes 500000-1234566/1234567\r\n", 500000, true},
        {"content-range:bytes 0-9/10\r\n", 0, true},
        {"Content-Type: application/octet-stream\r\n", 500000, false},  // none
        {"Content-Range: bytes 0-1234566/1234567\r\n", 500000, false},
        {"Content-Range: bytes 500001-1234566/1234567\r\n", 500000, false},
        {"Content-Range: bytes */1234567\r\n", 0, false},
        {"Content-Range: items 500000-1/2\r\n", 500000, false},
        {"Content-Range: bytes -5/10\r\n", 0, false},
        {"Content-Range: bytes 99999999999999999999999-1/2\r\n", 0, false},
        {"X-Content-Range: bytes 0-1/2\r\nContent-Range: bytes 500000-1/2\r\n", 500000, true},
    };
    for (const auto& c : cases) EXPECT_EQ(RangeAnswerStartsAt(c.headers, c.start), c.ok) << c.headers;
}

// A body is file data only when the answer proves it; a web page never is.
TEST(RangeAnswerTest, OnlyAnAnswerThatProvesItIsTheFileIsData) {
    const struct {
        long status;
        const char* headers;
        std::int64_t start, listed;
        bool data;
    } cases[] = {
        {206, "Content-Range: bytes 0-9/10\r\nContent-Length: 10\r\n", 0, 10, true},
        {206, "Content-Range: bytes 4-9/10\r\n", 4, 10, true},
        {206, "Content-Range: bytes 0-9/10\r\n", 4, 10, false},
        {206, "Content-Range: bytes 4-9/12\r\n", 4, 10, false},  // a file of another size: another version
        {206, "Content-Range: bytes 4-9/*\r\n", 4, 10, true},    // the size not named
        {206, "Content-Range: bytes 4-9/12\r\n", 4, -1, true},   // the size not known here
        {206, "Content-Length: 6\r\n", 4, 10, true},   // no range named: its length proves it
        {206, "Content-Length: 10\r\n", 4, 10, false},
        {206, "Content-Length: 6\r\n", 4, -1, false},
        {200, "Content-Length: 10\r\n", 0, 10, true},
        {200, "content-length:10\r\n", 0, 10, true},
        {200, "Content-Length: 9\r\n", 0, 10, false},
        {200, "Content-Length: 10x\r\n", 0, 10, false},
        {200, "", 0, 10, false},                            // chunked: the length is not known
        {200, "Content-Length: 10\r\n", 4, 10, false},   // the whole file to a resumed request
        {200, "Content-Length: 123\r\n", 0, -1, true},   // size not known (a thumbnail)
        {200, "Content-Type: text/html\r\nContent-Length: 10\r\n", 0, 10, false},
        {206, "Content-Type: TEXT/HTML; charset=utf-8\r\nContent-Range: bytes 0-9/10\r\n", 0, 10, false},
        {200, "Content-Type: application/xhtml+xml\r\n", 0, -1, false},
        {500, "Content-Length: 10\r\n", 0, 10, false},
        {404, "Content-Range: bytes 0-9/10\r\n", 0, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerIsFileData(c.status, c.headers, c.start, c.listed), c.data)
            << c.status << " " << c.headers << " start " << c.start << " listed " << c.listed;
}

// Answers to a request from the first byte that are not the file: none of
// their bytes stays in ".tmp" (a body cut off on its way keeps the part that
// arrived as the answer proved it), the row fails with a text that says what
// went wrong, and the next start resumes after the last good byte.
TEST_F(TransferDownloadTest, AnswerThatDoesNotProveItIsTheFileNeverBecomesIt) {
    using qmsim::FaultKind;
    const std::string notData = "设备返回的不是文件数据";
    const std::string deviceText = " (NAS:2011)simulated error";
    struct Case {
        const char* name;
        qmsim::FaultSwitch fault;
        const std::string& text;  // the row's error text; empty: any
        bool halfKept;            // half of the file stays in ".tmp"
    };
    const std::string any;
    const Case cases[] = {
        {"HTML page with 200", {FaultKind::ErrorPage, 200, 0, 1}, notData, false},
        {"HTML page with 206", {FaultKind::ErrorPage, 206, 0, 1}, notData, false},
        {"HTML page with 502", {FaultKind::ErrorPage, 502, 0, 1}, notData, false},
        {"HTML page with 404", {FaultKind::ErrorPage, 404, 0, 1}, notData, false},
        {"JSON error with 200", {FaultKind::ErrorCode, 2011, 0, 1, 200}, deviceText, false},
        {"JSON error with 206", {FaultKind::ErrorCode, 2011, 0, 1, 206}, deviceText, false},
        {"JSON error with 500", {FaultKind::ErrorCode, 2011, 0, 1, 500}, deviceText, false},
        {"200 with half the file", {FaultKind::ShortWhole, 0, 0, 1}, notData, false},
        {"206 cut off on its way", {FaultKind::Truncate, 0, 0, 1}, any, true},
    };
    for (bool pc : {false, true}) {
        TxDevice& d = device(pc);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted: " : "hardware: ") + c.name);
            const std::string bytes = bytesOf(300000, 58);
            const std::string name = "whole" + std::to_string(&c - cases) + ".bin";
            const Json::Value file = addTopFile(d, pc, name, bytes);
            const fs::path folder = local_ / (pc ? "pc0" : "hw0");
            const fs::path tmp = folder / (name + ".tmp");
            d.dev.device->setFault("downloadFile", c.fault);
            const int asked = d.dev.device->requestCount("downloadFile") + 1;
            download(d, folder, {}, {file});
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FAILED, asked));
            const auto failed = rowOf(d, folder / name);
            ASSERT_TRUE(failed.has_value());
            EXPECT_FALSE(failed->transferErrorMessage.empty());
            if (!c.text.empty()) {
                EXPECT_EQ(failed->transferErrorMessage, c.text);
            }
            EXPECT_FALSE(fs::exists(folder / name));
            const std::uintmax_t kept = fs::exists(tmp) ? fs::file_size(tmp) : 0;
            if (c.halfKept) {
                EXPECT_EQ(kept, bytes.size() / 2);
                EXPECT_TRUE(readFile(tmp) == bytes.substr(0, kept));
            } else {
                EXPECT_EQ(kept, 0u);
            }

            startRow(d, folder / name);
            ASSERT_TRUE(waitRowStatus(d, folder / name, TRANSFER_STATUS_FINISHED, asked + 1));
            EXPECT_TRUE(readFile(folder / name) == bytes);
            EXPECT_FALSE(fs::exists(tmp));
            EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind(
                          "bytes=" + std::to_string(kept) + "-", 0),
                      0u);
        }
    }
}

// A download onto a full disk fails with a text that says so; what reached
// the disk stays, and once there is room the download resumes after it. The
// small disk is a tmpfs mounted for the test (skipped where none can be).
TEST_F(TransferDownloadTest, FullDiskFailsTheRowAndTheDownloadResumesOnceThereIsRoom) {
    const fs::path folder = local_ / "small";
    fs::create_directories(folder);
    std::string why;
    const std::unique_ptr<SmallDisk> disk = SmallDisk::mount(folder, "256k", why);
    if (!disk) GTEST_SKIP() << "no tmpfs can be mounted here: " << why;

    TxDevice& d = device(false);
    const std::string bytes = bytesOf(1000000, 63);
    download(d, folder, {}, {hwFile(*d.tree, d.tree->addFile(1, "big.bin", bytes))});
    ASSERT_TRUE(waitRowStatus(d, folder / "big.bin", TRANSFER_STATUS_FAILED));
    EXPECT_EQ(rowOf(d, folder / "big.bin")->transferErrorMessage, "本地磁盘空间不足");
    const std::uintmax_t kept = fs::file_size(folder / "big.bin.tmp");
    EXPECT_GT(kept, 0u);
    EXPECT_TRUE(readFile(folder / "big.bin.tmp") == bytes.substr(0, kept));

    ASSERT_TRUE(disk->resize("4m")) << std::strerror(errno);
    const int asked = d.dev.device->requestCount("downloadFile") + 1;
    startRow(d, folder / "big.bin");
    ASSERT_TRUE(waitRowStatus(d, folder / "big.bin", TRANSFER_STATUS_FINISHED, asked));
    EXPECT_TRUE(readFile(folder / "big.bin") == bytes);
    EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind("bytes=" + std::to_string(kept) + "-", 0),
              0u);
}

TEST_F(TransferDownloadTest, ExpiredTokenIsRenewedAndTheErrorAnswerStaysOutOfTheFile) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(300000, 55);
        const Json::Value file = addTopFile(d, pc, "t.bin", bytes);
        d.dev.device->setFault("downloadFile", {qmsim::FaultKind::TokenExpired, 0, 0, 1});
        download(d, local_, {}, {file});
        ASSERT_TRUE(waitDownloadsFinished(d, 1));
        EXPECT_TRUE(readFile(local_ / "t.bin") == bytes);
        fs::remove(local_ / "t.bin");
    }
}

TEST_F(TransferDownloadTest, ExistingDifferentFileIsKeptAndTheDownloadTakesAFreeName) {
    TxDevice& d = device(false);
    const std::string bytes = bytesOf(4000, 61);
    const long long id = d.tree->addFile(1, "report.txt", bytes);
    // Same size, other content: neither taken as done nor overwritten.
    const std::string mine = bytesOf(4000, 62);
    writeFile(local_ / "report.txt", mine);
    writeFile(local_ / "report1.txt", "also mine");
    download(d, local_, {}, {hwFile(*d.tree, id)});
    ASSERT_TRUE(waitDownloadsFinished(d, 1));
    EXPECT_TRUE(readFile(local_ / "report.txt") == mine);
    EXPECT_EQ(readFile(local_ / "report1.txt"), "also mine");
    EXPECT_TRUE(readFile(local_ / "report2.txt") == bytes);
}

// A run that ended after the finished file got its name but before its row
// was marked: the next run finds the bytes in place and fetches nothing, on
// both kinds (a PC-hosted device gives no hash to recognise the file by).
TEST_F(TransferDownloadTest, RunEndedBeforeTheRowWasMarkedFetchesNothingAgain) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(200000, 71);
        const Json::Value file = addTopFile(d, pc, "k.bin", bytes);
        const fs::path folder = local_ / (pc ? "pc" : "hw");
        writeFile(folder / "k.bin", "the user's own k.bin");
        download(d, folder, {}, {file});
        ASSERT_TRUE(waitDownloadsFinished(d, 1));
        ASSERT_TRUE(readFile(folder / "k1.bin") == bytes);
        EXPECT_FALSE(fs::exists(folder / "k.bin.tmp"));
        const std::size_t fetched = d.dev.device->records("downloadFile").size();

        // The state such a run leaves: ".tmp" still a second name of the
        // finished file, the row not finished.
        fs::create_hard_link(folder / "k1.bin", folder / "k.bin.tmp");
        const std::vector<TransferHistoryItem> done = db().getTransferHistory(d.id(), 0, 10);
        ASSERT_EQ(done.size(), 1u);
        db().setDownloadFileStatus(d.id(), done[0].downloadFile.fileId, TRANSFER_STATUS_WAITING_DOWNLOAD,
                                   std::string());
        ph().startDownloadTasks(d.id());
        ASSERT_TRUE(waitDownloadsFinished(d, 1));

        EXPECT_EQ(d.dev.device->records("downloadFile").size(), fetched);
        EXPECT_FALSE(fs::exists(folder / "k2.bin"));
        EXPECT_FALSE(fs::exists(folder / "k.bin.tmp"));
        EXPECT_TRUE(readFile(folder / "k1.bin") == bytes);
        EXPECT_EQ(readFile(folder / "k.bin"), "the user's own k.bin");
    }
}

// The file is deleted on the device while its download is under way: the
// device's error answer never enters the file (also where it would fill the
// expected size), the row fails with the device's words, and a row that
// failed before its first byte leaves no file behind, not even an empty
// ".tmp".
TEST_F(TransferDownloadTest, FileDeletedOnTheDeviceWhileItDownloadsFailsTheRowAndLeavesNoFile) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path folder = local_ / (pc ? "pc" : "hw");
        Json::Value file;
        if (pc) {
            d.tree->addPcFile("D:\\gone.bin", bytesOf(100, 72));
            file = pcFile(*d.tree, "D:\\gone.bin");
        } else {
            file = hwFile(*d.tree, d.tree->addFile(1, "gone.bin", bytesOf(100, 71)));
            file["file_size"] = 40;  // the error answer fills the expected size
        }
        d.tx->deleteOnNextDownload();
        download(d, folder, {}, {file});
        ASSERT_TRUE(waitRowStatus(d, folder / "gone.bin", TRANSFER_STATUS_FAILED, 1));
        EXPECT_NE(rowOf(d, folder / "gone.bin")->transferErrorMessage.find(pc ? "3013" : "2009"), std::string::npos)
            << rowOf(d, folder / "gone.bin")->transferErrorMessage;
        EXPECT_FALSE(fs::exists(folder / "gone.bin"));
        EXPECT_FALSE(fs::exists(folder / "gone.bin.tmp"));
        db().deleteUnfinishedDownloads(d.id());
    }
}

TEST_F(TransferDownloadTest, LeftoverTemporaryFileThatIsNotAPrefixNeverBecomesTheFile) {
    TxDevice& d = device(false);
    const std::string bytes = bytesOf(700000, 91);
    struct Case {
        const char* name;
        std::string leftover;
        bool failsFirst;  // resumed after the leftover, caught by the hash check
    };
    const Case cases[] = {
        {"foreign prefix", bytesOf(300000, 92), true},
        {"longer than the file", bytes + "tail", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("left") + (c.failsFirst ? "1" : "2") + ".bin";
        const long long id = d.tree->addFile(1, name, bytes);
        writeFile(local_ / (name + ".tmp"), c.leftover);
        const std::int64_t done = db().getTransferStatusCounts(d.id()).downloadCounts[TRANSFER_STATUS_FINISHED];
        download(d, local_, {}, {hwFile(*d.tree, id)});
        std::vector<DownloadFileInfo> rows;
        auto rowOf = [&]() -> const DownloadFileInfo* {
            rows = db().getDownloadFiles(d.id(), 0, 10);
            for (const DownloadFileInfo& r : rows)
                if (r.localPath == Utf8ToWide((local_ / name).string())) return &r;
            return nullptr;
        };
        if (c.failsFirst) {
            ASSERT_TRUE(waitUntil([&] {
                const DownloadFileInfo* r = rowOf();
                return r && r->transferStatus == TRANSFER_STATUS_FAILED;
            }));
            EXPECT_FALSE(fs::exists(local_ / name));
            EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")));
            auto* start = new FileTaskPauseJob;
            start->facc_id = d.id();
            start->kind = TASK_LIST_KIND_DOWNLOAD;
            start->pause = false;
            start->ids = {rowOf()->fileId};
            ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, start);
        }
        ASSERT_TRUE(waitDownloadsFinished(d, done + 1));
        EXPECT_TRUE(readFile(local_ / name) == bytes);
        EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")));
    }
}

// The device sends bytes that differ from its hash in one byte: wherever
// that byte lies in a file received in many blocks, the hash check fails the
// row, and neither the file nor its ".tmp" stays.
TEST_F(TransferDownloadTest, OneCorruptedByteFailsTheRow) {
    TxDevice& d = device(false);
    const std::string bytes = bytesOf(3u << 20, 93);
    const std::size_t positions[] = {0, (3u << 20) / 2 + 7, (3u << 20) - 1};
    for (std::size_t at : positions) {
        SCOPED_TRACE(at);
        std::string sent = bytes;
        sent[at] = static_cast<char>(sent[at] ^ 0x20);
        const std::string name = "bad" + std::to_string(at) + ".bin";
        Json::Value file = hwFile(*d.tree, d.tree->addFile(1, name, sent));
        file["hash"] = qmsim::md5Hex(bytes);
        download(d, local_, {}, {file});
        ASSERT_TRUE(waitRowStatus(d, local_ / name, TRANSFER_STATUS_FAILED));
        EXPECT_FALSE(fs::exists(local_ / name));
        EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")));
    }
    EXPECT_EQ(db().getTransferStatusCounts(d.id()).downloadCounts[TRANSFER_STATUS_FINISHED], 0);
}

TEST_F(TransferDownloadTest, PauseAllStopsOneDeviceAndStartAllFinishes) {
    TxDevice& a = device(false);
    TxDevice& b = device(false);
    const std::string big = bytesOf(3000000, 81);
    std::vector<Json::Value> filesA, filesB;
    for (int i = 0; i < 3; ++i) {
        filesA.push_back(hwFile(*a.tree, a.tree->addFile(1, "a" + std::to_string(i) + ".bin", big)));
        filesB.push_back(hwFile(*b.tree, b.tree->addFile(1, "b" + std::to_string(i) + ".bin", big)));
    }
    a.dev.device->setFault("downloadFile", {qmsim::FaultKind::Slow, 0, 400, -1});
    download(a, local_ / "a", {}, filesA);
    download(b, local_ / "b", {}, filesB);
    // Paused while the first file of the device is on its way.
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = db().getDownloadFiles(a.id(), 0, 10);
        return rows.size() == 3 && rows[0].transferStatus == TRANSFER_STATUS_TRANSFERRING;
    }));
    auto* pause = new PauseAllJob;
    pause->facc_id = a.id();
    pause->kind = TASK_LIST_KIND_DOWNLOAD;
    pause->pause = true;
    ph().postTask(TASK_PAUSE_ALL, pause);
    // The other device's downloads are not held up.
    ASSERT_TRUE(waitDownloadsFinished(b, 3));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    const TransferStatusCounts c = db().getTransferStatusCounts(a.id());
    EXPECT_EQ(countOf(c.downloadCounts, TRANSFER_STATUS_PAUSED) + countOf(c.downloadCounts, TRANSFER_STATUS_FINISHED),
              3);
    EXPECT_GE(countOf(c.downloadCounts, TRANSFER_STATUS_PAUSED), 1);

    a.dev.device->clearFaults();
    auto* start = new PauseAllJob;
    start->facc_id = a.id();
    start->kind = TASK_LIST_KIND_DOWNLOAD;
    start->pause = false;
    ph().postTask(TASK_PAUSE_ALL, start);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    ph().startDownloadTasks(a.id());  // what the window does with the result
    ASSERT_TRUE(waitDownloadsFinished(a, 3));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(readFile(local_ / "a" / ("a" + std::to_string(i) + ".bin")) == big);
}

TEST_F(TransferDownloadTest, StartedRowRunsWhateverListWasPausedAsAWhole) {
    // A row of each device fails first (its answer breaks off), so that it
    // waits to be started again by hand.
    TxDevice& a = device(false);
    TxDevice& b = device(false);
    const std::string bytes = bytesOf(700000, 82);
    std::map<std::string, std::int64_t> rowOf;
    for (TxDevice* d : {&a, &b}) {
        d->tx->breakDownloadAfter(1000);
        download(*d, local_ / d->id(), {}, {hwFile(*d->tree, d->tree->addFile(1, "f.bin", bytes))});
        std::vector<DownloadFileInfo> rows;
        ASSERT_TRUE(waitUntil([&] {
            rows = db().getDownloadFiles(d->id(), 0, 10);
            return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
        }));
        rowOf[d->id()] = rows[0].fileId;
    }
    auto* pause = new PauseAllJob;
    pause->facc_id = a.id();
    pause->kind = TASK_LIST_KIND_DOWNLOAD;
    pause->pause = true;
    ph().postTask(TASK_PAUSE_ALL, pause);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));

    // Another device's row, then a row of the paused device itself.
    for (TxDevice* d : {&b, &a}) {
        SCOPED_TRACE(d->id());
        auto* start = new FileTaskPauseJob;
        start->facc_id = d->id();
        start->kind = TASK_LIST_KIND_DOWNLOAD;
        start->pause = false;
        start->ids = {rowOf[d->id()]};
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, start);
        ASSERT_TRUE(waitDownloadsFinished(*d, 1));
        EXPECT_TRUE(readFile(local_ / d->id() / "f.bin") == bytes);
    }
}

}  // namespace

// A PC-hosted device may write non-ASCII names as "\uXXXX" text (as devices
// do) or as UTF-8 bytes (valid JSON as well): a folder and a file picked in
// a non-ASCII folder arrive under their own names either way, and no
// temporary file with a garbled name stays behind.
TEST_F(TransferDownloadTest, NonAsciiPcFolderDownloadsWhetherTheDeviceEscapesItsNamesOrNot) {
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw UTF-8" : "escaped");
        TxDevice& d = device(true);
        d.tree->setPcRawUtf8(raw);
        const std::string folderName = "文件夹";
        const std::string top = "D:\\" + folderName;
        const std::string inner = bytesOf(70000, raw ? 81 : 82);
        const std::string picked = bytesOf(5000, raw ? 83 : 84);
        d.tree->addPcFile(top + "\\子目录\\数据😀.bin", inner);
        d.tree->addPcFile(top + "\\选中.txt", picked);
        const fs::path target = local_ / (raw ? "raw" : "escaped");
        fs::create_directories(target);

        // The items as the device's listing writes them.
        auto form = [&](const std::string& text) { return raw ? text : qmsim::SimFileTree::pcEscaped(text); };
        Json::Value folder;
        folder["path"] = form(top);
        folder["name"] = form(folderName);
        Json::Value file = pcFile(*d.tree, top + "\\选中.txt");
        file["path"] = form(top + "\\选中.txt");
        file["name"] = form("选中.txt");
        download(d, target, {folder}, {file});
        // The folder's two files and the picked one.
        if (!waitDownloadsFinished(d, 3)) {
            for (const DownloadFileInfo& r : db().getDownloadFiles(d.id(), 0, 50))
                ADD_FAILURE() << WideToUtf8(r.localPath) << " status " << r.transferStatus << " "
                              << r.transferErrorMessage;
            FAIL();
        }
        EXPECT_TRUE(readFile(target / folderName / "子目录" / "数据😀.bin") == inner);
        EXPECT_TRUE(readFile(target / folderName / "选中.txt") == picked);
        EXPECT_TRUE(readFile(target / "选中.txt") == picked);
        for (const auto& e : fs::recursive_directory_iterator(target))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

// Of the files picked in one download, those whose names cannot be local
// file names get no row and are named to the user in one message; control
// characters in a name become "_" locally; a 255-byte name (legal here)
// downloads through a shortened temporary name, which a resume finds again;
// a name longer than the file system takes fails with a text that says so.
TEST_F(TransferDownloadTest, RefusedNamesAreToldAndLongNamesDownload) {
    ToastRecorder toasts;
    TxDevice& d = device(false);
    const std::string longName = std::string(251, 'L') + ".bin";  // 255 bytes
    const std::string tooLong = std::string(300, 'T') + ".bin";
    const std::string longBytes = bytesOf(1234567, 95);
    std::vector<Json::Value> files;
    for (const std::string& bad : {std::string("nul\0in", 6), std::string("../x"), std::string("/abs"),
                                   std::string("..\\x"), std::string(".."), std::string(".")})
        files.push_back(hwFile(*d.tree, d.tree->addFile(1, bad, "never")));
    files.push_back(hwFile(*d.tree, d.tree->addFile(1, "ok.txt", "fine")));
    files.push_back(hwFile(*d.tree, d.tree->addFile(1, "line\nbreak\x1b.txt", "controls")));
    files.push_back(hwFile(*d.tree, d.tree->addFile(1, tooLong, "too long")));
    download(d, local_, {}, files);

    const fs::path longPath = local_ / longName;
    ASSERT_TRUE(waitRowStatus(d, local_ / "ok.txt", TRANSFER_STATUS_FINISHED));
    ASSERT_TRUE(waitRowStatus(d, local_ / "line_break_.txt", TRANSFER_STATUS_FINISHED));
    ASSERT_TRUE(waitRowStatus(d, local_ / tooLong, TRANSFER_STATUS_FAILED));
    EXPECT_EQ(rowOf(d, local_ / tooLong)->transferErrorMessage, "文件名称过长");
    EXPECT_EQ(db().getDownloadFiles(d.id(), 0, 50).size() + db().getTransferHistory(d.id(), 0, 50).size(), 3u);
    EXPECT_EQ(readFile(local_ / "line_break_.txt"), "controls");

    const auto told = toasts.errors();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(L"有6项的名称不能用作本地文件名，未下载：", 0), 0u) << WideToUtf8(told[0]);
    EXPECT_NE(told[0].find(L"\"../x\""), std::wstring::npos);
    EXPECT_EQ(told[0].back(), L'…');  // five named, one more
    EXPECT_NE(told[0].find(L"\"nul\x2400in\""), std::wstring::npos) << WideToUtf8(told[0]);

    // The long name: broken off once, resumed from its shortened ".tmp".
    d.tx->breakDownloadAfter(500000);
    download(d, local_, {}, {hwFile(*d.tree, d.tree->addFile(1, longName, longBytes))});
    ASSERT_TRUE(waitRowStatus(d, longPath, TRANSFER_STATUS_FAILED));
    const fs::path tmp = DownloadTempPath(longPath.string());
    EXPECT_LE(tmp.filename().string().size(), 255u);
    ASSERT_TRUE(fs::exists(tmp));
    EXPECT_EQ(fs::file_size(tmp), 500000u);
    startRow(d, longPath);
    ASSERT_TRUE(waitRowStatus(d, longPath, TRANSFER_STATUS_FINISHED));
    EXPECT_TRUE(readFile(longPath) == longBytes);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(toasts.errors().size(), 1u);
    EXPECT_EQ(d.dev.device->records("downloadFile").back().headers["range"].rfind("bytes=500000-", 0), 0u);
    for (const auto& e : fs::directory_iterator(local_)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "ok.txt" || name == "line_break_.txt" || name == longName) << name;
    }
}

