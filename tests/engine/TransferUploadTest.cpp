// Uploads end to end against the simulated devices: trees of folders and
// files, instant upload by hash, resume after a broken-off transfer, token
// expiry, pause and resume.

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "TransferTestSupport.h"

using namespace txtest;

namespace {

struct LocalTree {
    std::map<std::string, std::string> files;  // path below the root -> bytes
};

// up/ with an empty file, names with blanks and CJK, a sub-folder two levels
// down and an empty folder.
LocalTree makeTree(const fs::path& root) {
    LocalTree t;
    t.files["empty.txt"] = "";
    t.files["a b.txt"] = "hello upload";
    t.files["two words.bin"] = bytesOf(100000, 1);
    t.files["sub/deeper/big.dat"] = bytesOf(1500000, 2);
    t.files["sub/one.txt"] = bytesOf(70000, 3);
    for (const auto& [rel, bytes] : t.files) writeFile(root / rel, bytes);
    fs::create_directories(root / "emptydir");
    return t;
}

std::optional<std::string> hardwareBytes(qmsim::SimFileTree& tree, long long label, const std::string& rel) {
    std::string rest = rel;
    std::size_t slash;
    while ((slash = rest.find('/')) != std::string::npos) {
        auto l = tree.findLabel(label, rest.substr(0, slash));
        if (!l) return std::nullopt;
        label = l->id;
        rest = rest.substr(slash + 1);
    }
    auto f = tree.findFile(label, rest);
    if (!f) return std::nullopt;
    return f->bytes;
}

std::string pcPath(const std::string& base, const std::string& rel) {
    std::string p = base + rel;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

class TransferUploadTest : public TransferFixture {};

TEST_F(TransferUploadTest, TreeOfFoldersAndFilesArrivesByteForByte) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path root = local_ / (pc ? "pc" : "hw") / "up";
        LocalTree t = makeTree(root);
        writeFile(local_ / (pc ? "pc" : "hw") / "single.txt", "single file");
        upload(d, pc ? L"D:\\" : L"1", {root, local_ / (pc ? "pc" : "hw") / "single.txt"});
        ASSERT_TRUE(waitUploadsFinished(d, static_cast<std::int64_t>(t.files.size()) + 1));

        for (const auto& [rel, bytes] : t.files) {
            SCOPED_TRACE(rel);
            auto got = pc ? d.tree->readPc(pcPath("D:\\up\\", rel)) : hardwareBytes(*d.tree, 1, "up/" + rel);
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(*got == bytes);
        }
        auto single = pc ? d.tree->readPc("D:\\single.txt") : hardwareBytes(*d.tree, 1, "single.txt");
        ASSERT_TRUE(single.has_value());
        EXPECT_EQ(*single, "single file");
        // No folder row is left behind, and nothing partial on the device.
        TransferFolderInfo folder;
        EXPECT_FALSE(db().getNextTransferFolder(d.id(), &folder, true));
        EXPECT_EQ(d.tx->partialBytes(), 0);
    }
}

// What a file manager hands over as one selection may hold a folder and
// files inside it, in any order, and items of different folders: every
// folder arrives whole, a file that lies in a chosen folder arrives once, in
// its folder, and each item lands at the destination under its own name.
TEST_F(TransferUploadTest, ASelectionOfAFolderAndFilesInsideItSendsTheFolderWholeAndEachFileOnce) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path base = local_ / (pc ? "pc" : "hw");
        writeFile(base / "other" / "o.txt", "inside other");
        writeFile(base / "other" / "deep" / "d.txt", "deep inside other");
        writeFile(base / "elsewhere" / "e.txt", "from another folder");
        // The file first, then its folder (as a file manager listed them),
        // a file of the folder's sub-folder, and a file of another folder.
        upload(d, pc ? L"D:\\" : L"1",
               {base / "other" / "o.txt", base / "other", base / "other" / "deep" / "d.txt",
                base / "elsewhere" / "e.txt"});
        ASSERT_TRUE(waitUploadsFinished(d, 3));
        const std::pair<std::string, std::string> expected[] = {
            {"other/o.txt", "inside other"},
            {"other/deep/d.txt", "deep inside other"},
            {"e.txt", "from another folder"},
        };
        for (const auto& [rel, bytes] : expected) {
            SCOPED_TRACE(rel);
            auto got = pc ? d.tree->readPc(pcPath("D:\\", rel)) : hardwareBytes(*d.tree, 1, rel);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, bytes);
        }
        // Nothing arrived twice or outside its folder.
        if (pc) {
            EXPECT_FALSE(d.tree->pcItem("D:\\o.txt").has_value());
            EXPECT_FALSE(d.tree->pcItem("D:\\d.txt").has_value());
        } else {
            EXPECT_FALSE(d.tree->findFile(1, "o.txt").has_value());
            EXPECT_FALSE(d.tree->findFile(1, "d.txt").has_value());
        }
        TransferFolderInfo folder;
        EXPECT_FALSE(db().getNextTransferFolder(d.id(), &folder, true));
    }
}

// Disabled until the store stops converting wide local paths through
// std::filesystem::path (UploadAdd.cpp, localFileSize): with libstdc++ that
// conversion throws for any non-ASCII name and ends the process.
TEST_F(TransferUploadTest, CjkNamesArriveByteForByte) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path root = local_ / (pc ? "pc" : "hw") / "中文";
        const std::string bytes = bytesOf(100000, 1);
        writeFile(root / "中文 名.bin", bytes);
        upload(d, pc ? L"D:\\" : L"1", {root});
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\中文\\中文 名.bin") : hardwareBytes(*d.tree, 1, "中文/中文 名.bin");
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
    }
}

TEST_F(TransferUploadTest, FileTheDeviceAlreadyHoldsIsTakenByItsHash) {
    TxDevice& d = device(false);
    const std::string bytes = bytesOf(300000, 9);
    const long long other = d.tree->addLabel(2, "elsewhere");
    d.tree->addFile(other, "copy.bin", bytes);
    writeFile(local_ / "same.bin", bytes);
    upload(d, L"1", {local_ / "same.bin"});
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    EXPECT_EQ(d.tx->dataRequests(), 0);
    auto got = hardwareBytes(*d.tree, 1, "same.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == bytes);
}

TEST_F(TransferUploadTest, BrokenOffUploadResumesFromTheDevicesOffset) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(2000000, 11);
        writeFile(local_ / (pc ? "p.bin" : "h.bin"), bytes);
        d.tx->breakUploadAfter(777777);
        upload(d, pc ? L"D:\\" : L"1", {local_ / (pc ? "p.bin" : "h.bin")});
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\p.bin") : hardwareBytes(*d.tree, 1, "h.bin");
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
        // The transfer went on from the bytes the device kept.
        const std::vector<long long> offsets = d.tx->dataOffsets();
        ASSERT_GE(offsets.size(), 2u);
        EXPECT_EQ(offsets.front(), 0);
        EXPECT_EQ(offsets.back(), 777777);
    }
}

TEST_F(TransferUploadTest, FileRewrittenWhileItsRowIsOnItsWayArrivesAsItsNewVersion) {
    for (bool pc : {true, false}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path file = local_ / (pc ? "pc" : "hw") / "doc.bin";
        const std::string v1 = bytesOf(1000, 11), v2 = bytesOf(1500, 12);
        writeFile(file, v1);
        // The instant check answers late; meanwhile the file is rewritten in
        // place with a longer version.
        const char* check = pc ? "uploadFilePreCheck" : "uploadFileByHashForPC3";
        d.dev.device->setFault(check, {qmsim::FaultKind::Slow, 0, 1500, 1});
        upload(d, pc ? L"D:\\" : L"1", {file});
        ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount(check) >= 1; }));
        writeFile(file, v2);
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\doc.bin") : hardwareBytes(*d.tree, 1, "doc.bin");
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == v2) << got->size();
    }
}

// A PC-hosted device keeps the start of an earlier upload of another
// version by path and names its end as the offset. Those bytes are never
// completed under the file's name: the file starts anew at offset 0 where
// the device takes that, else after the device's delete request for the
// path; a device that refuses both fails the row and holds no file (until a
// later try finds the bytes gone). Every
// file the device made whole under the name is this version (the kept
// bytes may end where the first piece would: the start is still told from
// a refusal).
TEST_F(TransferUploadTest, PcHostedDeviceKeepingAnotherVersionsStartNeverCompletesIt) {
    struct Case {
        const char* name;
        bool restartAtZero;
        bool deleteKeepsPartial;
        std::size_t kept;
        std::size_t size;
        bool finishes;
        int deletes;
    };
    constexpr std::size_t MiB = 1024 * 1024;
    const Case cases[] = {
        {"offset 0 taken", true, true, 1000, 1500, true, 0},
        {"offset 0 refused, the delete drops the bytes", false, false, 1000, 1500, true, 1},
        {"kept bytes end where the first piece would", false, false, 20 * MiB, 25 * MiB, true, 1},
        {"kept bytes longer than this version", true, false, 2000, 1500, true, 0},
        {"both refused", false, true, 1000, 1500, false, 1},
    };
    unsigned seed = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxDevice& d = device(true);
        d.tx->setPcPartialRules(c.restartAtZero, c.deleteKeepsPartial);
        const fs::path file = local_ / (std::to_string(seed) + ".bin");
        const std::string target = "D:\\" + file.filename().string();
        const std::string older = bytesOf(c.kept, seed++), now = bytesOf(c.size, seed++);
        writeFile(file, now);
        {
            std::lock_guard<std::mutex> g(d.tx->mutex);
            qmsim::SimSpool kept;
            kept.append(older.data(), older.size());
            d.tx->partials[target].bytes = std::move(kept);
        }
        upload(d, L"D:\\", {file});
        if (!c.finishes) {
            std::vector<UploadFileInfo> rows;
            ASSERT_TRUE(waitUntil([&] {
                rows = db().getUploadFiles(d.id(), 0, 10);
                return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
            }));
            EXPECT_EQ(rows[0].transferErrorMessage, "设备保留着该文件旧版本未传完的部分，无法从头上传");
            EXPECT_FALSE(d.tree->readPc(target).has_value());
            EXPECT_EQ(d.tx->partialBytes(), static_cast<long long>(c.kept));
            EXPECT_TRUE(d.tx->commits(target).empty());
            EXPECT_EQ(d.dev.device->requestCount("deleteFileInBatch"), c.deletes);
            // The automatic re-upload tries it again; the device's delete
            // now drops the kept bytes and the file arrives.
            d.tx->setPcPartialRules(false, false);
        }
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = d.tree->readPc(target);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == now) << got->size();
        EXPECT_EQ(d.tx->partialBytes(), 0);
        EXPECT_EQ(d.tx->commits(target), std::vector<std::string>{qmsim::SimBytes(now).md5()});
        if (c.finishes) {
            EXPECT_EQ(d.dev.device->requestCount("deleteFileInBatch"), c.deletes);
        }
    }
}

// The hardware device keeps an upload's bytes by path and hash: another
// version's start is never named for this one, which goes from its first
// byte.
TEST_F(TransferUploadTest, HardwareDeviceKeepsAnotherVersionsStartApart) {
    TxDevice& d = device(false);
    const fs::path file = local_ / "doc.bin";
    const std::string older = bytesOf(1500, 15), now = bytesOf(1500, 16);
    writeFile(file, now);
    {
        std::lock_guard<std::mutex> g(d.tx->mutex);
        qmsim::SimSpool kept;
        kept.append(older.data(), 1000);
        d.tx->partials["1|/doc.bin|" + qmsim::SimBytes(older).md5()].bytes = std::move(kept);
    }
    upload(d, L"1", {file});
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    auto got = hardwareBytes(*d.tree, 1, "doc.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == now);
    EXPECT_EQ(d.tx->dataOffsets(), std::vector<long long>{0});
    EXPECT_EQ(d.tx->commits("1|/doc.bin"), std::vector<std::string>{qmsim::SimBytes(now).md5()});
}

TEST_F(TransferUploadTest, PcHostedDeviceGetsPiecesOfAtMostTwentyMiB) {
    TxDevice& d = device(true);
    const std::string bytes = bytesOf(50u * 1024 * 1024, 5);
    writeFile(local_ / "fifty.bin", bytes);
    upload(d, L"D:\\", {local_ / "fifty.bin"});
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    EXPECT_EQ(d.tx->dataRequests(), 3);
    EXPECT_EQ(d.tx->largestPiece(), PC_UPLOAD_PIECE_SIZE);
    auto got = d.tree->readPc("D:\\fifty.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == bytes);
}

TEST_F(TransferUploadTest, ExpiredTokenDuringTheTransferIsRenewedAndTheUploadGoesOn) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(400000, 21);
        writeFile(local_ / (pc ? "tp.bin" : "th.bin"), bytes);
        d.dev.device->setFault(pc ? "uploadFile" : "uploadFileForPC3", {qmsim::FaultKind::TokenExpired, 0, 0, 1});
        upload(d, pc ? L"D:\\" : L"1", {local_ / (pc ? "tp.bin" : "th.bin")});
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\tp.bin") : hardwareBytes(*d.tree, 1, "th.bin");
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
    }
}

// Answers the device may give that are not a success.
TEST_F(TransferUploadTest, AnswersThatAreNoSuccessNeverFinishTheRow) {
    TxDevice& d = device(false);
    writeFile(local_ / "x.bin", bytesOf(5000, 4));
    // An offset beyond the file, five times: the row fails as modified.
    d.tx->forceInstantOffset(999999);
    upload(d, L"1", {local_ / "x.bin"});
    std::vector<UploadFileInfo> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = db().getUploadFiles(d.id(), 0, 10);
        return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
    }));
    EXPECT_EQ(rows[0].transferErrorMessage, "文件已被修改");
    EXPECT_EQ(d.tx->dataRequests(), 0);
    EXPECT_FALSE(hardwareBytes(*d.tree, 1, "x.bin").has_value());
    // The automatic re-upload sets it waiting again; the device now answers
    // normally and the file arrives.
    d.tx->forceInstantOffset(-1);
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    EXPECT_TRUE(hardwareBytes(*d.tree, 1, "x.bin").has_value());
}

// A device answer claiming success ("code" 0) beside a status other than
// 200 is no success: the instant check so answered never finishes the row,
// the file is sent and arrives.
TEST_F(TransferUploadTest, SuccessClaimedBesideAnotherStatusIsAFailedAttempt) {
    for (bool pc : {false, true}) {
        for (int status : {500, 206}) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted " : "hardware ") + std::to_string(status));
            TxDevice& d = device(pc);
            const std::string bytes = bytesOf(4000, 30 + status);
            writeFile(local_ / "claimed.bin", bytes);
            d.dev.device->setFault(pc ? "uploadFilePreCheck" : "uploadFileByHashForPC3",
                                   {qmsim::FaultKind::ErrorCode, 0, 0, 2, status});
            upload(d, pc ? L"D:\\" : L"1", {local_ / "claimed.bin"});
            ASSERT_TRUE(waitUploadsFinished(d, 1));
            EXPECT_EQ(d.tx->dataRequests(), 1);
            auto got = pc ? d.tree->readPc("D:\\claimed.bin") : hardwareBytes(*d.tree, 1, "claimed.bin");
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(*got == bytes);
        }
    }
}

TEST_F(TransferUploadTest, AnswerWithoutCodeIsAFailedAttempt) {
    TxDevice& d = device(false);
    writeFile(local_ / "nc.bin", bytesOf(3000, 8));
    d.tx->answerWithoutCodeOnce();
    upload(d, L"1", {local_ / "nc.bin"});
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    // Finished only through a real upload, not by the answer without code.
    EXPECT_EQ(d.tx->dataRequests(), 1);
    EXPECT_TRUE(hardwareBytes(*d.tree, 1, "nc.bin").has_value());
}

TEST_F(TransferUploadTest, NamesAPcHostedDeviceCannotHoldAreRefusedWithAClearStatus) {
    TxDevice& d = device(true);
    writeFile(local_ / "bad" / "what?.txt", "x");
    writeFile(local_ / "bad" / "ok.txt", "fine");
    upload(d, L"D:\\", {local_ / "bad"});
    std::vector<UploadFileInfo> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = db().getUploadFiles(d.id(), 0, 10);
        return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
    }));
    EXPECT_EQ(fs::path(WideToUtf8(rows[0].localPath)).filename().string(), "what?.txt");
    EXPECT_FALSE(rows[0].transferErrorMessage.empty());
    EXPECT_EQ(d.tx->dataRequests(), 1);  // only ok.txt went out
    EXPECT_TRUE(d.tree->readPc("D:\\bad\\ok.txt").has_value());
    db().deleteUnfinishedUploads(d.id());
}

// The disk fails once part-way through the bytes an upload sends (the file
// read fine when it was hashed or measured): the row ends with the disk's
// error at once, not as a network failure tried again on the spot; the
// automatic re-upload later sends the file whole.
TEST_F(TransferUploadTest, ReadErrorWhileSendingFailsTheRowWithTheDisksText) {
    constexpr off_t kFailAt = 65536;
    struct Restore {
        ~Restore() {
            ph().transfers().setUploadFileRead(nullptr);
            ph().setAutoReuploadWaitMs(300);
        }
    } restore;
    // Long enough to see the failed row before it is set waiting again.
    ph().setAutoReuploadWaitMs(3000);
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string name = pc ? "eio-p.bin" : "eio-h.bin";
        // Larger than the blocks the sender reads at once.
        const std::string bytes = bytesOf(3u << 20, 17);
        writeFile(local_ / name, bytes);
        auto failures = std::make_shared<std::atomic<int>>(0);
        auto sentBefore = std::make_shared<std::atomic<long long>>(-1);
        ph().transfers().setUploadFileRead([failures, sentBefore](std::FILE* f, char* buf, std::size_t size) {
            const off_t at = ftello(f);
            if (at >= kFailAt && failures->fetch_add(1) == 0) {
                sentBefore->store(at);
                errno = EIO;
                return std::int64_t{-1};
            }
            return TransferState::ReadFromDisk(f, buf, size);
        });
        upload(d, pc ? L"D:\\" : L"1", {local_ / name});
        std::vector<UploadFileInfo> rows;
        ASSERT_TRUE(waitUntil([&] {
            rows = db().getUploadFiles(d.id(), 0, 10);
            return rows.size() == 1 && (rows[0].transferStatus == TRANSFER_STATUS_FAILED ||
                                        rows[0].transferStatus == TRANSFER_STATUS_FINISHED);
        }));
        ASSERT_EQ(rows[0].transferStatus, TRANSFER_STATUS_FAILED) << "the read error was tried again on the spot";
        EXPECT_EQ(rows[0].transferErrorMessage, std::string("文件无法访问") + std::strerror(EIO))
            << rows[0].transferErrorMessage;
        EXPECT_GE(sentBefore->load(), kFailAt);
        EXPECT_LT(sentBefore->load(), static_cast<long long>(bytes.size())) << "the read did not fail part-way";
        EXPECT_EQ(failures->load(), 1);
        EXPECT_FALSE(pc ? d.tree->readPc("D:\\" + name).has_value() : hardwareBytes(*d.tree, 1, name).has_value());

        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\" + name) : hardwareBytes(*d.tree, 1, name);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
    }
}

TEST_F(TransferUploadTest, PauseDuringTransferStaysPausedAndResumeFinishes) {
    TxDevice& d = device(true);
    const std::string bytes = bytesOf(45u * 1024 * 1024, 31);
    writeFile(local_ / "slow.bin", bytes);
    d.dev.device->setFault("uploadFile", {qmsim::FaultKind::Slow, 0, 300, -1});
    upload(d, L"D:\\", {local_ / "slow.bin"});
    const std::optional<UploadFileInfo> row = waitOneRowSending(d);
    ASSERT_TRUE(row);
    pauseUploads(d, {row->fileId}, true);
    ASSERT_TRUE(waitUntil([&] { return ph().engine().workerCount() == 0 || d.tx->dataRequests() >= 3; }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_EQ(db().getUploadFileStatus(d.id(), row->fileId), TRANSFER_STATUS_PAUSED);
    EXPECT_FALSE(d.tree->readPc("D:\\slow.bin").has_value());

    d.dev.device->clearFaults();
    pauseUploads(d, {row->fileId}, false);
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    auto got = d.tree->readPc("D:\\slow.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == bytes);
}

// A row paused part-way whose file is then rewritten (here shorter than
// what was sent) starts its new version from the first byte: the offset
// of the old version means nothing for the new bytes.
TEST_F(TransferUploadTest, PausedRowWhoseFileIsRewrittenSendsTheNewVersionWhole) {
    for (bool pc : {true, false}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string name = pc ? "rewritten-pc.bin" : "rewritten-hw.bin";
        writeFile(local_ / name, bytesOf(45u * 1024 * 1024, 41));
        d.dev.device->setFault("uploadFile", {qmsim::FaultKind::Slow, 0, 300, -1});
        upload(d, pc ? L"D:\\" : L"1", {local_ / name});
        const std::optional<UploadFileInfo> row = waitOneRowSending(d);
        ASSERT_TRUE(row);
        pauseUploads(d, {row->fileId}, true);
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        ASSERT_EQ(db().getUploadFileStatus(d.id(), row->fileId), TRANSFER_STATUS_PAUSED);
        ASSERT_GT(db().getUploadFiles(d.id(), 0, 10).at(0).transferOffset, 2668);

        const std::string shorter = bytesOf(2668, 43);
        writeFile(local_ / name, shorter);
        d.dev.device->clearFaults();
        pauseUploads(d, {row->fileId}, false);
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = pc ? d.tree->readPc("D:\\" + name) : hardwareBytes(*d.tree, 1, name);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == shorter) << "the device holds " << got->size() << " bytes";
    }
}

// A row paused while the device holds the start of its file, whose file is
// then rewritten in place (same size, last-write time put back), started,
// paused again as soon as it sends once more and started again: the device
// ends with the new version whole, and no file it made whole under the
// name mixed the two versions (the bytes the device kept are never
// completed, however the passes over the row are cut).
TEST_F(TransferUploadTest, PcHostedRowPausedTwiceAfterARewriteEndsWithOneVersion) {
    TxDevice& d = device(true);
    const fs::path file = local_ / "twice.bin";
    const std::string target = "D:\\twice.bin";
    const std::string v1 = bytesOf(45u * 1024 * 1024, 61), v2 = bytesOf(v1.size(), 62);
    writeFile(file, v1);
    d.dev.device->setFault("uploadFile", {qmsim::FaultKind::Slow, 0, 300, -1});
    upload(d, L"D:\\", {file});
    std::vector<UploadFileInfo> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = db().getUploadFiles(d.id(), 0, 10);
        return rows.size() == 1 && d.tx->partialBytes() > 0;
    }));
    const std::int64_t id = rows[0].fileId;
    pauseUploads(d, {id}, true);
    ASSERT_TRUE(waitUntil([&] { return db().getUploadFileStatus(d.id(), id) == TRANSFER_STATUS_PAUSED; }));
    ASSERT_TRUE(waitEngineIdle());
    ASSERT_GT(d.tx->partialBytes(), 0);

    ASSERT_NO_FATAL_FAILURE(rewriteInPlace(file, v2));
    const int before = d.tx->dataRequests();
    pauseUploads(d, {id}, false);
    ASSERT_TRUE(waitUntil([&] { return d.tx->dataRequests() > before; }));
    pauseUploads(d, {id}, true);
    ASSERT_TRUE(waitUntil([&] { return db().getUploadFileStatus(d.id(), id) == TRANSFER_STATUS_PAUSED; }));
    ASSERT_TRUE(waitEngineIdle());

    d.dev.device->clearFaults();
    pauseUploads(d, {id}, false);
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    auto got = d.tree->readPc(target);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == v2) << (*got == v1 ? "the old version" : "a mix of both versions");
    for (const std::string& md5 : d.tx->commits(target)) EXPECT_EQ(md5, qmsim::SimBytes(v2).md5());
}

// Paused while the device held its answer to the request that completes
// the file (the last data, or the check by hash of bytes it holds
// elsewhere): the device holds the whole file, so the row finishes (started
// again, it would have sent the file anew from its start).
TEST_F(TransferUploadTest, PausedWhileTheLastBytesAreAnsweredTheRowFinishes) {
    struct Case {
        bool pc;
        bool byHash;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.pc ? "PC-hosted" : "hardware") + (c.byHash ? ", by hash" : ""));
        TxDevice& d = device(c.pc);
        const std::string name = c.pc ? "last-pc.bin" : c.byHash ? "last-hash.bin" : "last-hw.bin";
        const std::string bytes = bytesOf(300000, c.pc ? 41 : c.byHash ? 43 : 42);
        writeFile(local_ / name, bytes);
        if (c.byHash) d.tree->addFile(d.tree->addLabel(2, "elsewhere"), "copy.bin", bytes);
        const char* held = c.byHash ? "uploadFileByHashForPC3" : c.pc ? "uploadFile" : "uploadFileForPC3";
        d.dev.device->setFault(held, {qmsim::FaultKind::Slow, 0, 2000, 1});
        upload(d, c.pc ? L"D:\\" : L"1", {local_ / name});
        // The whole request is with the device, its answer held.
        ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount(held) == 1; }));
        std::vector<UploadFileInfo> rows;
        ASSERT_TRUE(waitUntil([&] { return (rows = db().getUploadFiles(d.id(), 0, 10)).size() == 1; }));
        pauseUploads(d, {rows[0].fileId}, true);
        ASSERT_TRUE(waitUntil([&] {
            const int s = db().getUploadFileStatus(d.id(), rows[0].fileId);
            return s == TRANSFER_STATUS_PAUSED || s == TRANSFER_STATUS_FINISHED;
        }));
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        EXPECT_EQ(db().getUploadFileStatus(d.id(), rows[0].fileId), TRANSFER_STATUS_FINISHED);
        EXPECT_EQ(d.dev.device->requestCount(held), 1);
        EXPECT_EQ(d.tx->dataRequests(), c.byHash ? 0 : 1);
        auto got = c.pc ? d.tree->readPc("D:\\" + name) : hardwareBytes(*d.tree, 1, name);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
    }
}

// Paused while its check by hash was refused for its token and the token
// was renewed: the check is not sent again.
TEST_F(TransferUploadTest, PausedWhileItsTokenIsRenewedTheRowSendsNothingMore) {
    TxDevice& d = device(false);
    writeFile(local_ / "renewed.bin", bytesOf(20000, 51));
    const char* check = "uploadFileByHashForPC3";
    d.dev.device->setFault(check, {qmsim::FaultKind::TokenExpired, 0, 0, 1});
    d.dev.device->setFault("getToken", {qmsim::FaultKind::Slow, 0, 2000, 1});
    const int tokens = d.dev.device->requestCount("getToken");
    upload(d, L"1", {local_ / "renewed.bin"});
    ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount("getToken") > tokens; }));
    std::vector<UploadFileInfo> rows;
    ASSERT_TRUE(waitUntil([&] { return (rows = db().getUploadFiles(d.id(), 0, 10)).size() == 1; }));
    pauseUploads(d, {rows[0].fileId}, true);
    ASSERT_TRUE(waitUntil([&] { return db().getUploadFileStatus(d.id(), rows[0].fileId) == TRANSFER_STATUS_PAUSED; }));
    ASSERT_TRUE(waitEngineIdle());
    EXPECT_EQ(d.dev.device->requestCount(check), 1);
    EXPECT_EQ(d.tx->dataRequests(), 0);
    EXPECT_EQ(db().getUploadFileStatus(d.id(), rows[0].fileId), TRANSFER_STATUS_PAUSED);
}

}  // namespace
