// A device that restarted (tokens and session keys forgotten) or whose token
// expired: the next request renews the token once and goes on, for listings
// and transfers of both kinds of device; a device that keeps refusing ends
// the request with its own text after one renewal.

#include <thread>

#include "TransferTestSupport.h"
#include "engine/FileServiceRecords.h"

using namespace txtest;

namespace {

class DeviceSessionTest : public TransferFixture {
protected:
    // One page of the device's first folder level, on a queue of its own.
    static HttpResult list(const TxDevice& d, const std::string& queue, Json::Value& answer) {
        // A distinct queue suffix for each caller lets parallel listings run side by side instead
        // of queuing behind one another.
        const int q = ph().registerTaskQueue(d.id() + queue, TASK_GET_DETAILS);
        if (IsPcHostedDevice(d.id())) {
            PathListRequest rq;
            rq.faccId = d.id();
            rq.path = L"D:\\";
            return ph().queryWinNasFiles(q, rq, answer);
        }
        LabelListRequest rq;
        rq.faccId = d.id();
        rq.labelId = "1";
        return ph().queryNasLabels(q, rq, answer);
    }
    static const char* listEndpoint(bool pc) { return pc ? "getFileListBySplitScreen" : "getParentOrSonLabels"; }
    static int tokens(const TxDevice& d) { return d.dev.device->tokenRequestCount(); }

    // Holds the next request to `endpoint` (after it arrived, before the
    // device reads its token) while the device restarts.
    static void restartWhileHeld(TxDevice& d, const std::string& endpoint, int held = 1) {
        // On timeout the assert ends only this helper, so callers see the failure but keep
        // running.
        ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount(endpoint) >= held; }));
        d.dev.device->restart();
    }
    static void holdNext(TxDevice& d, const std::string& endpoint, int count = 1) {
        // The fault slows requests by 3000 ms and applies to the next count of them.
        d.dev.device->setFault(endpoint, {qmsim::FaultKind::Slow, 0, 3000, count});
    }

    void download(const TxDevice& d, const Json::Value& file) {
        // A job for one file, downloaded into the test's local folder.
        auto* job = new AddDownloadJob;
        job->facc_id = d.id();
        job->local_folder = Utf8ToWide(local_.string());
        job->files = {file};
        ph().postTaskFifo(TASK_ADD_DOWNLOAD, job);
    }
    // A device file of `bytes` for a download, named `name`.
    static Json::Value deviceFile(TxDevice& d, const std::string& name, const std::string& bytes) {
        Json::Value v;
        // PC-hosted items carry path, name and size. Hardware items carry file_id, file_name,
        // file_size, the hash and is_exists_in_nas.
        if (IsPcHostedDevice(d.id())) {
            d.tree->addPcFile("D:\\" + name, bytes);
            v["path"] = "D:\\" + name;
            v["name"] = name;
            v["size"] = static_cast<Json::Int64>(bytes.size());
            return v;
        }
        const long long id = d.tree->addFile(1, name, bytes);
        auto f = d.tree->file(id);
        v["file_id"] = static_cast<Json::Int64>(id);
        v["file_name"] = name;
        v["file_size"] = static_cast<Json::Int64>(bytes.size());
        v["hash"] = f->md5;
        v["is_exists_in_nas"] = true;
        return v;
    }
    static std::optional<std::string> uploaded(TxDevice& d, const std::string& name) {
        if (IsPcHostedDevice(d.id())) return d.tree->readPc("D:\\" + name);
        // Looks the file up by name under label 1 and gives nullopt when it is not there.
        auto f = d.tree->findFile(1, name);
        if (!f) return std::nullopt;
        return f->bytes;
    }
    static void setDownloadPaused(const TxDevice& d, std::int64_t fileId, bool paused) {
        // Pauses or resumes one row of the device's download list.
        auto* job = new FileTaskPauseJob;
        job->facc_id = d.id();
        job->kind = TASK_LIST_KIND_DOWNLOAD;
        job->pause = paused;
        job->ids = {fileId};
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, job);
    }
};

TEST_F(DeviceSessionTest, NextListingAfterARestartRenewsOnceAndSucceeds) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const int before = tokens(d);
        // Restarted before the first listing: that listing renews once and succeeds, and the
        // second listing needs no further token request.
        d.dev.device->restart();
        Json::Value answer;
        EXPECT_EQ(list(d, "_idle", answer), HTTP_RESULT_OK);
        EXPECT_EQ(tokens(d), before + 1);
        // The renewed token serves the next request without asking again.
        EXPECT_EQ(list(d, "_idle", answer), HTTP_RESULT_OK);
        EXPECT_EQ(tokens(d), before + 1);
    }
}

TEST_F(DeviceSessionTest, ListingsRefusedTogetherShareOneRenewal) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const int before = tokens(d);
        // The three panes are held at the device, which restarts once all three have arrived (sent
        // + 3). Each is refused and retried once after a single shared renewal, giving sent + 6
        // requests in all.
        const int sent = d.dev.device->requestCount(listEndpoint(pc));
        holdNext(d, listEndpoint(pc), 3);
        HttpResult results[3];
        std::vector<std::thread> panes;
        for (int i = 0; i < 3; ++i)
            panes.emplace_back([&, i] {
                Json::Value answer;
                results[i] = list(d, "_pane" + std::to_string(i), answer);
            });
        restartWhileHeld(d, listEndpoint(pc), sent + 3);
        for (std::thread& t : panes) t.join();
        for (HttpResult r : results) EXPECT_EQ(r, HTTP_RESULT_OK);
        EXPECT_EQ(tokens(d), before + 1);
        EXPECT_EQ(d.dev.device->requestCount(listEndpoint(pc)), sent + 6);
    }
}

TEST_F(DeviceSessionTest, HardwareTokenExpiryWhileBrowsingRenewsOnce) {
    TxDevice& d = device(false);
    const int before = tokens(d);
    d.dev.device->setFault(listEndpoint(false), {qmsim::FaultKind::TokenExpired, 0, 0, 1});
    Json::Value answer;
    EXPECT_EQ(list(d, "_expiry", answer), HTTP_RESULT_OK);
    EXPECT_EQ(tokens(d), before + 1);
}

TEST_F(DeviceSessionTest, DeviceThatKeepsRefusingFailsWithItsTextAfterOneRenewal) {
    struct Case {
        bool pc;
        bool tokenRefused;  // getToken refused, else every new token refused
        HttpResult result;
        const wchar_t* text;
    };
    // Hardware fails with 2004 either way. A PC-hosted device answers 3023 when, after a restart,
    // it cannot open the request, and 3012 when it keeps calling the token expired. A count of -1
    // keeps the fault on every request.
    const Case cases[] = {
        {false, true, 2004, L"请求token无效"},
        {true, true, 3023, L"解密数据失败"},
        {false, false, 2004, L"请求token无效"},
        {true, false, 3012, L"请求token无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pc ? "PC-hosted" : "hardware") + (c.tokenRefused ? ", token refused" : ""));
        TxDevice& d = device(c.pc);
        const int before = tokens(d);
        const int sent = d.dev.device->requestCount(listEndpoint(c.pc));
        if (c.tokenRefused) {
            d.dev.device->setFault("getToken", {qmsim::FaultKind::ErrorCode, 3011, 0, -1});
            d.dev.device->restart();
        } else {
            d.dev.device->setFault(listEndpoint(c.pc), {qmsim::FaultKind::TokenExpired, 0, 0, -1});
        }
        Json::Value answer;
        const HttpResult r = list(d, "_refused", answer);
        EXPECT_EQ(r, c.result);
        std::wstring text;
        // Turns the result and the device's answer into the text shown to the user.
        ph().getNasErrorText(text, r, answer);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(tokens(d), before + 1);
        // When the renewal itself is refused, the listing is not sent again. When every new token
        // is refused, it is sent once more after the renewal.
        EXPECT_EQ(d.dev.device->requestCount(listEndpoint(c.pc)), sent + (c.tokenRefused ? 1 : 2));
    }
}

TEST_F(DeviceSessionTest, RestartDuringAnUploadFinishesByteExactAfterOneRenewal) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string name = pc ? "restart-up-pc.bin" : "restart-up-hw.bin";
        // 50 MiB, with different contents for each kind.
        const std::string bytes = bytesOf(50u * 1024 * 1024, pc ? 61 : 62);
        writeFile(local_ / name, bytes);
        const int before = tokens(d);
        // The first data request (the first piece on a PC-hosted device)
        // arrives, then the device restarts before it reads the token.
        const char* data = pc ? "uploadFile" : "uploadFileForPC3";
        holdNext(d, data);
        upload(d, pc ? L"D:\\" : L"1", {local_ / name});
        restartWhileHeld(d, data);
        // The upload finishes byte for byte after exactly one renewal, and a later listing reuses
        // the renewed token without asking again.
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = uploaded(d, name);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
        EXPECT_EQ(tokens(d), before + 1);
        Json::Value answer;
        EXPECT_EQ(list(d, "_after", answer), HTTP_RESULT_OK);
        EXPECT_EQ(tokens(d), before + 1);
    }
}

TEST_F(DeviceSessionTest, RestartBeforeAnUploadCheckRenewsOnce) {
    // The instant check by hash (hardware) or the pre-check (PC-hosted) is
    // refused: a PC-hosted device that restarted cannot open it (3023).
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(300000, pc ? 63 : 64);
        writeFile(local_ / "check.bin", bytes);
        const int before = tokens(d);
        // Restarted before the upload begins: its first check is refused, renewed once, and the
        // upload then completes intact.
        d.dev.device->restart();
        upload(d, pc ? L"D:\\" : L"1", {local_ / "check.bin"});
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        auto got = uploaded(d, "check.bin");
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
        EXPECT_EQ(tokens(d), before + 1);
    }
}

TEST_F(DeviceSessionTest, RestartDuringADownloadFinishesByteExactAfterOneRenewal) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string name = pc ? "restart-dl-pc.bin" : "restart-dl-hw.bin";
        const std::string bytes = bytesOf(50u * 1024 * 1024, pc ? 65 : 66);
        const Json::Value file = deviceFile(d, name, bytes);
        const int before = tokens(d);
        // The first downloadFile request is held while the device restarts. It is refused and
        // retried once, so the device sees exactly two such requests, and no .tmp file is left
        // beside the finished file.
        holdNext(d, "downloadFile");
        download(d, file);
        restartWhileHeld(d, "downloadFile");
        ASSERT_TRUE(waitDownloadsFinished(d, 1));
        EXPECT_TRUE(readFile(local_ / name) == bytes);
        EXPECT_FALSE(fs::exists(local_ / (name + ".tmp")));
        EXPECT_EQ(tokens(d), before + 1);
        EXPECT_EQ(d.dev.device->requestCount("downloadFile"), 2);
    }
}

TEST_F(DeviceSessionTest, DownloadPausedWhileItsTokenIsRenewedStaysPaused) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string bytes = bytesOf(200000, pc ? 67 : 68);
        const Json::Value file = deviceFile(d, "paused.bin", bytes);
        // The download is refused; the renewal is held at the device while
        // the user pauses the row.
        const int tokensBefore = tokens(d);
        // The restart makes the download fail, and the slowed token request keeps the renewal
        // pending long enough to pause the row.
        d.dev.device->restart();
        d.dev.device->setFault("getToken", {qmsim::FaultKind::Slow, 0, 3000, 1});
        download(d, file);
        // The token request having arrived shows the renewal is under way while the row is paused.
        ASSERT_TRUE(waitUntil([&] { return tokens(d) == tokensBefore + 1; }));
        std::vector<DownloadFileInfo> rows = db().getDownloadFiles(d.id(), 0, 10);
        ASSERT_EQ(rows.size(), 1u);
        setDownloadPaused(d, rows[0].fileId, true);
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        // After idle the row is still paused, no second download request was made, and no local
        // file exists.
        EXPECT_EQ(db().getDownloadFileStatus(d.id(), rows[0].fileId), TRANSFER_STATUS_PAUSED);
        EXPECT_EQ(d.dev.device->requestCount("downloadFile"), 1);
        EXPECT_FALSE(fs::exists(local_ / "paused.bin"));

        // Resuming finishes the download with the already renewed token, with no further token
        // request.
        setDownloadPaused(d, rows[0].fileId, false);
        ASSERT_TRUE(waitDownloadsFinished(d, 1));
        EXPECT_TRUE(readFile(local_ / "paused.bin") == bytes);
        EXPECT_EQ(tokens(d), tokensBefore + 1);
        // Both kinds use the same file name, so the file is removed before the next pass.
        fs::remove(local_ / "paused.bin");
    }
}

TEST_F(DeviceSessionTest, DownloadThatKeepsGettingTokenInvalidFailsWithTheDeviceText) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const Json::Value file = deviceFile(d, "refused.bin", bytesOf(5000, 69));
        const int before = tokens(d);
        // Every download request is refused as expired. The row must fail after one renewal and
        // one retry.
        d.dev.device->setFault("downloadFile", {qmsim::FaultKind::TokenExpired, 0, 0, -1});
        download(d, file);
        std::vector<DownloadFileInfo> rows;
        // Polls the download rows until the single row is marked failed.
        ASSERT_TRUE(waitUntil([&] {
            rows = db().getDownloadFiles(d.id(), 0, 10);
            return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
        }));
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        EXPECT_EQ(rows[0].transferErrorMessage,
                  WideToUtf8(L" (NAS:" + std::to_wstring(pc ? 3012 : 2004) + L")请求token无效"));
        EXPECT_EQ(d.dev.device->requestCount("downloadFile"), 2);
        EXPECT_EQ(tokens(d), before + 1);
        EXPECT_FALSE(fs::exists(local_ / "refused.bin"));
    }
}

}  // namespace
