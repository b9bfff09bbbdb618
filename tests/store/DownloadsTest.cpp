/*
 * Tests the store's download side through the db() fixture. Items are queued with addDownloadFiles
 * and addDownloadFolders, which write rows and announce them as TASK_FILE_TASKS_ADDED events.
 * Status, offset and source updates send TASK_UPDATE_FILE_TASK notices, and the tests also cover
 * pause, resume, delete with temporary-file cleanup, and the merged transfer history. DownloadTest
 * builds requests and gathers announced rows from the Recorder singleton, so a test clears it
 * before any phase whose events it counts. DownloadRowsTest and HistoryTest insert rows with raw
 * SQL, so each case starts from a known status.
 */
#include "StoreFixture.h"

#include "results/TaskIds.h"

#include <json/reader.h>

using namespace storetest;

namespace {

// The parse result is not checked, so every literal passed here must be well-formed JSON.
Json::Value parse(const std::string& text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Builds an item in the hardware shape (file_id, file_name, file_size, hash). Json::Int64 keeps
// sizes above 32 bits, such as 5000000000, intact.
Json::Value hwFile(int64_t id, const std::string& name, int64_t size, const std::string& hash = "h")
{
    Json::Value v;
    v["file_id"] = Json::Int64(id);
    v["file_name"] = name;
    v["file_size"] = Json::Int64(size);
    v["hash"] = hash;
    return v;
}

} // namespace

class DownloadTest : public StoreTest {
protected:
    // Every request uses source L"3" and the folder home()/dl. The folder is created before
    // returning, so later checks on files inside it have somewhere to write.
    DownloadRequest request(const std::string& device, std::vector<Json::Value> items)
    {
        DownloadRequest r;
        r.faccId = device;
        r.source = L"3";
        r.localFolder = (home() / "dl").wstring();
        r.items = std::move(items);
        std::filesystem::create_directories(home() / "dl");
        return r;
    }
    // Flattens the downloadFiles of every TASK_FILE_TASKS_ADDED event delivered since the last
    // Recorder clear, in delivery order.
    std::vector<DownloadFileInfo> added()
    {
        std::vector<DownloadFileInfo> out;
        for (auto& e : Recorder::get().delivered(TASK_FILE_TASKS_ADDED))
            out.insert(out.end(), e.rows->downloadFiles.begin(), e.rows->downloadFiles.end());
        return out;
    }
};

TEST_F(DownloadTest, HardwareAndPcRowsAreStoredAndAnnounced)
{
    std::vector<Json::Value> items;
    // 21 items, so the announcement splits into a batch of 20 and a batch of 1. Sizes start at
    // 5000000000 to prove 64-bit storage.
    for (int i = 0; i < 21; ++i) items.push_back(hwFile(100 + i, "f" + std::to_string(i) + ".bin", 5000000000LL + i));
    items[0]["is_exists_in_thirty"] = true;
    // Item 1 is flagged both ways, yet the column check below stores 0 for it; only item 0 is
    // stored as 1.
    items[1]["is_exists_in_thirty"] = true;
    items[1]["is_exists_in_nas"] = true;
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, items)));
    auto events = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rows->downloadFiles.size(), 20u);
    EXPECT_EQ(events[0].rows->kind, TASK_LIST_KIND_DOWNLOAD);
    const DownloadFileInfo& r = events[0].rows->downloadFiles[0];
    EXPECT_EQ(r.localPath, (home() / "dl" / "f0.bin").wstring());
    // The numeric file_id is stored as its decimal text.
    EXPECT_EQ(r.nasFileId, "100");
    EXPECT_EQ(r.fileBytes, 5000000000LL);
    EXPECT_EQ(r.transferStatus, TRANSFER_STATUS_WAITING_DOWNLOAD);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT is_exists_in_thirty FROM quillmere_transfer_download_file_infos ORDER BY "
                                      "file_id LIMIT 3"),
              (std::vector<std::string>{"1", "0", "0"}));
    // Queuing files creates no task row.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_task_infos"), "0");

    // A PC-hosted device: names and paths unescaped, the path collapsed.
    Recorder::get().clear();
    // The JSON decodes to a name carrying escape text and a path with four backslashes per
    // separator; the store unescapes the name and collapses each run to one backslash.
    Json::Value pc = parse(R"({"name":"\\u62a5\\u544a.doc","path":"C:\\\\\\\\Data\\\\\\\\\\u62a5\\u544a.doc","size":12})");
    ASSERT_TRUE(db().addDownloadFiles(request("vkp0009", {pc})));
    auto rows = added();
    ASSERT_EQ(rows.size(), 1u);
    // The local path is the folder, "/", and the unescaped name.
    EXPECT_EQ(rows[0].localPath, (home() / "dl").wstring() + L"/\u62a5\u544a.doc");
    EXPECT_EQ(rows[0].nasFilePath, L"C:\\Data\\\u62a5\u544a.doc");
    // An item without file_id stores "0"; this device's rows get type 1, against type 0 above.
    EXPECT_EQ(rows[0].nasFileId, "0");
    EXPECT_EQ(rows[0].type, 1);
    EXPECT_EQ(rows[0].fileBytes, 12);
}

TEST_F(DownloadTest, NamesThatLeaveTheChosenFolderAreRefused)
{
    // Traversal, absolute, backslashed, empty and NUL-bearing names, plus a non-object item. The
    // call still returns true, since refusal is per item, and only ok.txt becomes a row.
    std::vector<Json::Value> files = {hwFile(1, "..", 1), hwFile(2, "../../evil.sh", 1), hwFile(3, "/etc/passwd", 1),
                                      hwFile(4, "a\\b", 1), hwFile(5, "", 1), hwFile(6, std::string("x\0y", 3), 1),
                                      hwFile(7, "ok.txt", 1), Json::Value("not an object")};
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, files)));
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT local_path FROM quillmere_transfer_download_file_infos"),
              std::vector<std::string>{(home() / "dl" / "ok.txt").string()});

    Json::Value f1 = parse(R"({"name":"..","label_id":5})");
    Json::Value f2 = parse(R"({"name":"sub/../..","label_id":6})");
    // label_id given as the string "7" is accepted and stored as the parent label.
    Json::Value f3 = parse(R"({"name":"Photos","label_id":"7"})");
    ASSERT_TRUE(db().addDownloadFolders(request(kDevice, {f1, f2, f3})));
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT parent_label_id || '|' || local_path FROM quillmere_transfer_folder_infos"),
              std::vector<std::string>{"7|" + (home() / "dl" / "Photos").string()});
    // Hostile item members of the wrong type read as defaults, no crash.
    Json::Value odd = parse(R"({"file_id":"12x","file_name":"odd","file_size":[1],"hash":5,"is_exists_in_thirty":"yes"})");
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, {odd})));
    // "12x" reads as 12, the array size as 0, the numeric hash as its text "5", and the string
    // flag as 0.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT nas_file_id || ',' || file_bytes || ',' || file_hash || ',' || "
                                     "is_exists_in_thirty FROM quillmere_transfer_download_file_infos WHERE local_path "
                                     "LIKE '%/odd'"),
              "12,0,5,0");
}

TEST_F(DownloadTest, DoneFilesAreSkippedAndRepeatsReplaceQuietly)
{
    const std::string done = (home() / "dl" / "done.bin").string();
    std::filesystem::create_directories(home() / "dl");
    // First queuing: both rows are new and both are announced.
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, {hwFile(1, "done.bin", 4), hwFile(2, "part.bin", 10)})));
    EXPECT_EQ(added().size(), 2u);
    // A local file whose length equals the listed size (4) counts as already downloaded.
    std::ofstream(done) << "abcd";                                     // the finished file, listed size
    std::ofstream((home() / "dl" / "part.bin.tmp").string()) << "ab"; // a half download
    Recorder::get().clear();
    // Second queuing of the same items: done.bin is dropped, and part.bin replaces its earlier row
    // without an announcement, so two rows remain.
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, {hwFile(1, "done.bin", 4), hwFile(2, "part.bin", 10)})));
    EXPECT_TRUE(added().empty()); // done.bin skipped; part.bin requeued quietly (a matching row existed)
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_download_file_infos"), "2");

    // Two PC-hosted files to one local path share the key: one row.
    Json::Value a = parse(R"({"name":"same.txt","path":"C:\\\\a\\\\same.txt","size":1})");
    Json::Value b = parse(R"({"name":"same.txt","path":"D:\\\\b\\\\same.txt","size":2})");
    // Both items map to home()/dl/same.txt; the second replaces the first, so the later device
    // path is the one kept.
    ASSERT_TRUE(db().addDownloadFiles(request("vkp0001", {a})));
    ASSERT_TRUE(db().addDownloadFiles(request("vkp0001", {b})));
    EXPECT_EQ(rawValue(deviceFile("vkp0001"), "SELECT nas_file_path FROM quillmere_transfer_download_file_infos"),
              "D:\\b\\same.txt");
}

// Each row records the version of its file the listing named (its size and
// modification time), which a later resume is checked against; an item
// without a time records none.
TEST_F(DownloadTest, RowsRecordTheListedModificationTime)
{
    Json::Value hw = hwFile(1, "hw.bin", 4);
    // Hardware items carry the time as updated_time, PC-hosted items as modify_time.
    hw["updated_time"] = 1700000100;
    Json::Value pc = parse(R"({"name":"pc.txt","path":"D:\\pc.txt","size":3,"modify_time":1700000200})");
    Json::Value bare = parse(R"({"name":"bare.txt","path":"D:\\bare.txt","size":3})");
    ASSERT_TRUE(db().addDownloadFiles(request(kDevice, {hw})));
    ASSERT_TRUE(db().addDownloadFiles(request("vkp0002", {pc, bare})));
    std::vector<DownloadFileInfo> rows = added();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nasModifyTimestamp, 1700000100);
    // The second request's rows come back sorted by path, so bare.txt precedes pc.txt. Its missing
    // time reads as -1 in the struct and as SQL NULL in the column, as checked below.
    EXPECT_EQ(rows[1].nasModifyTimestamp, -1);  // bare.txt, in path order
    EXPECT_EQ(rows[2].nasModifyTimestamp, 1700000200);
    EXPECT_EQ(rawValue(deviceFile("vkp0002"), "SELECT ifnull(nas_modify_timestamp, 'NULL') FROM "
                                              "quillmere_transfer_download_file_infos WHERE local_path LIKE '%bare.txt'"),
              "NULL");
}

// A PC-hosted row queued again replaces the earlier row of its local path;
// the partial download the earlier row left is resumed by the new row only
// when both name the same device file in the same version.
TEST_F(DownloadTest, ARequeuedPcRowKeepsOnlyAPartialOfTheSameVersion)
{
    // Each case queues an earlier item, writes a partial .tmp, then queues the same current item.
    // The .tmp survives only when path, size and a recorded time all match.
    const struct {
        const char* name;
        const char* earlier;  // the earlier row's item
        bool kept;
    } cases[] = {
        {"same version", R"({"name":"f.bin","path":"D:\\f.bin","size":10,"modify_time":1700000000})", true},
        {"another time", R"({"name":"f.bin","path":"D:\\f.bin","size":10,"modify_time":1600000000})", false},
        {"another size", R"({"name":"f.bin","path":"D:\\f.bin","size":11,"modify_time":1700000000})", false},
        {"another file", R"({"name":"f.bin","path":"E:\\f.bin","size":10,"modify_time":1700000000})", false},
        {"no time recorded", R"({"name":"f.bin","path":"D:\\f.bin","size":10})", false},
    };
    const Json::Value now = parse(R"({"name":"f.bin","path":"D:\\f.bin","size":10,"modify_time":1700000000})");
    const std::filesystem::path tmp = home() / "dl" / "f.bin.tmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct device per case (vkp0010 to vkp0014), so no case sees another's rows.
        const std::string device = "vkp00" + std::to_string(10 + (&c - cases));
        ASSERT_TRUE(db().addDownloadFiles(request(device, {parse(c.earlier)})));
        std::ofstream(tmp.string()) << "half";
        ASSERT_TRUE(db().addDownloadFiles(request(device, {now})));
        EXPECT_EQ(std::filesystem::exists(tmp), c.kept);
        // Whatever the partial's fate, the requeue leaves exactly one row for the local path.
        EXPECT_EQ(rawValue(deviceFile(device), "SELECT COUNT(1) FROM quillmere_transfer_download_file_infos"), "1");
        // Removed so the next case starts without a partial.
        std::filesystem::remove(tmp);
    }
}

class DownloadRowsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Called before any addRow so the device database exists for the raw SQL inserts.
        db().getDeviceDB(kDevice);
    }
    // Inserts a row with fixed values: file id '5', 100 bytes, offset 10, error 'old', the flag
    // set. The path is spliced into the SQL unquoted, so it must hold no single quote. The
    // returned MAX(file_id) assumes the new row has the largest id.
    int64_t addRow(const std::string& path, int status, int64_t created)
    {
        rawExec(deviceFile(), "INSERT INTO quillmere_transfer_download_file_infos(task_id, nas_file_id, nas_file_path, "
                              "local_path, is_exists_in_thirty, file_hash, file_bytes, transfer_offset, transfer_status, "
                              "transfer_error_message, create_timestamp, finish_timestamp, type) VALUES(1, '5', '', '" +
                              path + "', 1, 'h', 100, 10, " + std::to_string(status) + ", 'old', " +
                              std::to_string(created) + ", 0, 0)");
        return std::stoll(rawValue(deviceFile(), "SELECT MAX(file_id) FROM quillmere_transfer_download_file_infos"));
    }
    // A missing row reads as TRANSFER_STATUS_NOT_CONNECTED.
    int status(int64_t id) { return db().getDownloadFileStatus(kDevice, id); }
};

TEST_F(DownloadRowsTest, ListsCountsAndWaitingBatch)
{
    addRow("/b", 8, 10);
    const int64_t a = addRow("/a", 8, 10);
    addRow("/p", 2, 5);
    // The status-7 row is left out of the list and of the unfinished count below.
    addRow("/f", 7, 1);
    auto rows = db().getDownloadFiles(kDevice, 0, 500);
    ASSERT_EQ(rows.size(), 3u);
    // /p (created at 5) comes first; /a precedes /b though both were created at 10.
    EXPECT_EQ(rows[0].localPath, L"/p");
    EXPECT_EQ(rows[1].localPath, L"/a");
    EXPECT_FALSE(rows[1].isExistsInThirty); // not filled by the list
    EXPECT_EQ(db().countUnfinishedDownloads(kDevice), 3);
    // Page 3 of size 1 is the third listed row; page 1 of size 5 returns all three.
    EXPECT_EQ(db().getDownloadFilePage(kDevice, 0, 3, 1).at(0).localPath, L"/b");
    EXPECT_EQ(db().getDownloadFilePage(kDevice, 0, 1, 5).size(), 3u); // negative start reads from the first row

    std::vector<DownloadFileInfo> waiting;
    // Only the two status-8 rows are waiting, and unlike getDownloadFiles this fills
    // isExistsInThirty.
    db().getWaitingDownloadFiles(kDevice, &waiting);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].localPath, L"/a");
    EXPECT_TRUE(waiting[0].isExistsInThirty);

    DownloadFileInfo one;
    one.isExistsInThirty = true;
    // Fields the read does not select keep the caller's values.
    ASSERT_TRUE(db().getDownloadFile(kDevice, a, &one));
    EXPECT_TRUE(one.isExistsInThirty); // kept from the caller
    EXPECT_EQ(one.transferErrorMessage, "old");
    EXPECT_FALSE(db().getDownloadFile(kDevice, 999, &one));
    EXPECT_EQ(db().getDownloadFileStatus(kDevice, 999), TRANSFER_STATUS_NOT_CONNECTED);
}

TEST_F(DownloadRowsTest, StatusMachineAndNotices)
{
    const int64_t id = addRow("/s", 8, 1);
    // Three changes below, so three notices: a status, an offset, and the final status.
    ASSERT_TRUE(db().setDownloadFileStatus(kDevice, id, 6, ""));
    ASSERT_TRUE(db().setDownloadFileOffset(kDevice, id, 50, 100));
    ASSERT_TRUE(db().setDownloadFileStatus(kDevice, id, 7, ""));
    DownloadFileInfo row;
    ASSERT_TRUE(db().getDownloadFile(kDevice, id, &row));
    EXPECT_EQ(row.transferStatus, 7);
    // Reaching 7 stamps a finish time and clears the stored error text.
    EXPECT_GT(row.finishTimestamp, 0);
    EXPECT_EQ(row.transferErrorMessage, "");
    auto updates = Recorder::get().delivered(TASK_UPDATE_FILE_TASK);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].update->status, 6);
    EXPECT_EQ(updates[1].update->transferredBytes, 50);
    EXPECT_EQ(updates[2].update->status, 7);
    // The final notice repeats the last stored offset, 50.
    EXPECT_EQ(updates[2].update->transferredBytes, 50);
    EXPECT_EQ(updates[2].update->kind, TASK_LIST_KIND_DOWNLOAD);

    // Failure text stored; a later status clears the finish time.
    const int64_t f = addRow("/f", 6, 2);
    // Moving to 3 stores the failure text and leaves the finish time at 0.
    ASSERT_TRUE(db().setDownloadFileStatus(kDevice, f, 3, "网络错误"));
    ASSERT_TRUE(db().getDownloadFile(kDevice, f, &row));
    EXPECT_EQ(row.transferErrorMessage, "网络错误");
    EXPECT_EQ(row.finishTimestamp, 0);

    // A pause is not overwritten by a start, a failure or a return to
    // waiting; no notice then.
    const int64_t p = addRow("/p", 2, 3);
    Recorder::get().clear();
    // Each attempt returns false and sends no notice, and the row stays at 2.
    EXPECT_FALSE(db().setDownloadFileStatus(kDevice, p, 6, ""));
    EXPECT_FALSE(db().setDownloadFileStatus(kDevice, p, 3, "x"));
    EXPECT_FALSE(db().setDownloadFileStatus(kDevice, p, 8, ""));
    EXPECT_EQ(status(p), 2);
    // Deleted rows: false and nothing delivered.
    EXPECT_FALSE(db().setDownloadFileStatus(kDevice, 999, 6, ""));
    EXPECT_FALSE(db().setDownloadFileOffset(kDevice, 999, 1, 2));
    EXPECT_TRUE(Recorder::get().delivered(TASK_UPDATE_FILE_TASK).empty());
}

// A row takes the version of its file the device names now and starts from
// its first byte; a version another row of the same local path already
// names is not taken (the key allows one such row).
TEST_F(DownloadRowsTest, ARowTakesTheVersionTheDeviceNamesNow)
{
    const int64_t id = addRow("/v", 6, 1);
    // Takes a new hash, size and time, and resets the offset from 10 to 0.
    ASSERT_TRUE(db().setDownloadFileSource(kDevice, id, "h2", 120, 1700000300));
    DownloadFileInfo row;
    ASSERT_TRUE(db().getDownloadFile(kDevice, id, &row));
    EXPECT_EQ(row.fileHash, "h2");
    EXPECT_EQ(row.fileBytes, 120);
    EXPECT_EQ(row.nasModifyTimestamp, 1700000300);
    EXPECT_EQ(row.transferOffset, 0);
    // A time of -1 is stored as given.
    ASSERT_TRUE(db().setDownloadFileSource(kDevice, id, "h3", 130, -1));
    ASSERT_TRUE(db().getDownloadFile(kDevice, id, &row));
    EXPECT_EQ(row.nasModifyTimestamp, -1);

    const int64_t other = addRow("/v", 8, 2);  // the same file and path, queued as hash "h"
    // The first row already holds hash h3 for /v, so this is refused. The second row keeps its
    // hash and offset untouched.
    EXPECT_FALSE(db().setDownloadFileSource(kDevice, other, "h3", 130, 1));
    ASSERT_TRUE(db().getDownloadFile(kDevice, other, &row));
    EXPECT_EQ(row.fileHash, "h");
    EXPECT_EQ(row.transferOffset, 10);
    EXPECT_FALSE(db().setDownloadFileSource(kDevice, 999, "h4", 1, 1));
}

TEST_F(DownloadRowsTest, PauseResumeDeleteAndTemporaryFiles)
{
    std::vector<int64_t> ids;
    // One row per status 8, 6, 3, 2, 7, each created at its own status value.
    for (int s : {8, 6, 3, 2, 7}) ids.push_back(addRow("/x" + std::to_string(s), s, s));
    db().setDownloadFilesPaused(kDevice, true, ids);
    auto statuses = [&] {
        std::vector<int> out;
        for (int64_t id : ids) out.push_back(status(id));
        return out;
    };
    // Pausing turns 8 and 6 into 2; 3 and 7 are left alone.
    EXPECT_EQ(statuses(), (std::vector<int>{2, 2, 3, 2, 7}));
    db().setDownloadFilesPaused(kDevice, false, ids);
    // Resuming makes every unfinished row 8, including the former 3, and posts a DownloadFile
    // call.
    EXPECT_EQ(statuses(), (std::vector<int>{8, 8, 8, 8, 7}));
    EXPECT_FALSE(Recorder::get().posted(Call::DownloadFile).empty());

    // One upload task and one download task row (is_upload 0 and 1).
    rawExec(deviceFile(), "INSERT INTO quillmere_transfer_task_infos(transfer_status, is_upload) VALUES(0, 1), (0, 0)");
    db().setAllDownloadFilesPaused(kDevice, true);
    // Pausing all touches only the download task, moving it from 0 to 2.
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT transfer_status || ',' || is_upload FROM quillmere_transfer_task_infos "
                                      "ORDER BY is_upload"),
              (std::vector<std::string>{"2,0", "0,1"}));
    db().setAllDownloadFilesPaused(kDevice, false);
    EXPECT_EQ(statuses(), (std::vector<int>{8, 8, 8, 8, 7}));

    // Temporary files: those of unfinished rows go, the finished file and a
    // ".tmp" name beside a finished download stay.
    const auto dir = home() / "dl";
    std::filesystem::create_directories(dir);
    const std::string half = (dir / "half.bin").string();
    const std::string whole = (dir / "whole.bin").string();
    const int64_t h = addRow(half, 6, 10);
    addRow(whole, 7, 11);
    for (const std::string& p : {half + ".tmp", whole, whole + ".tmp"}) std::ofstream(p) << "x";
    // Deleting an unfinished row removes its .tmp and the row; the status read then falls back to
    // NOT_CONNECTED.
    db().deleteDownloadFiles(kDevice, {h});
    EXPECT_FALSE(std::filesystem::exists(half + ".tmp"));
    EXPECT_EQ(status(h), TRANSFER_STATUS_NOT_CONNECTED);
    addRow(half, 6, 12);
    std::ofstream(half + ".tmp") << "x";
    // Removes every unfinished row and its .tmp. Finished rows (/x7 and whole) stay, as do their
    // files, and the download task row goes.
    db().deleteUnfinishedDownloads(kDevice);
    EXPECT_FALSE(std::filesystem::exists(half + ".tmp"));
    EXPECT_TRUE(std::filesystem::exists(whole));
    EXPECT_TRUE(std::filesystem::exists(whole + ".tmp"));
    EXPECT_EQ(db().countUnfinishedDownloads(kDevice), 0);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_download_file_infos WHERE "
                                     "transfer_status = 7"), "2");
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT is_upload FROM quillmere_transfer_task_infos"),
              std::vector<std::string>{"1"});
}

class HistoryTest : public StoreTest {};

TEST_F(HistoryTest, MergedNewestFirstPagedCountedAndCleared)
{
    db().getDeviceDB(kDevice);
    // Per table, one finished row (status 7, finish times 300, 200, 100) and one unfinished row.
    rawExec(deviceFile(),
            "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, backup_id, parent_label_id, parent_path, "
            "local_path, nas_path, file_bytes, transfer_offset, transfer_status, file_hash, finish_timestamp) VALUES"
            "(1, 9, 4, '17', '/r', '/u1', 'n', 10, 0, 7, 'h', 300), (1, 9, -1, '17', '/r', '/u2', 'n', 10, 10, 0, 'h', 0);"
            "INSERT INTO quillmere_transfer_download_file_infos(task_id, nas_file_id, local_path, file_bytes, "
            "transfer_status, file_hash, finish_timestamp, is_exists_in_thirty, type) VALUES"
            "(1, '5', '/d1', 20, 7, 'h', 200, 1, 0), (1, '6', '/d2', 20, 8, 'h', 0, 0, 0);"
            "INSERT INTO quillmere_transfer_backup_file_infos(backup_id, local_path, file_bytes, transfer_status, "
            "finish_timestamp) VALUES(4, '/b1', 30, 7, 100), (4, '/b2', 30, 3, 0);");
    // Only finished rows, newest finish first: upload, download, backup. Fields the history does
    // not select come back as defaults, such as an empty nasPath and transferStatus 0 for the
    // upload, NOT_CONNECTED and an empty hash for the download.
    auto items = db().getTransferHistory(kDevice, 0, 500);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, TASK_LIST_KIND_UPLOAD);
    EXPECT_EQ(items[0].uploadFile.backupId, 4);
    EXPECT_EQ(items[0].uploadFile.finishTimestamp, 300);
    EXPECT_EQ(items[0].uploadFile.nasPath, L"");
    EXPECT_EQ(items[0].uploadFile.transferStatus, 0);
    EXPECT_EQ(items[1].kind, TASK_LIST_KIND_DOWNLOAD);
    EXPECT_FALSE(items[1].downloadFile.isExistsInThirty);
    EXPECT_EQ(items[1].downloadFile.fileHash, "");
    EXPECT_EQ(items[1].downloadFile.transferStatus, TRANSFER_STATUS_NOT_CONNECTED);
    EXPECT_EQ(items[2].kind, TASK_LIST_KIND_BACKUP_FILES);
    EXPECT_EQ(items[2].backupFile.localPath, L"/b1");
    EXPECT_EQ(db().countFinishedTransfers(kDevice), 3);
    // A start of 3 is past the three items, so nothing is returned.
    EXPECT_TRUE(db().getTransferHistory(kDevice, 3, 500).empty());
    auto page = db().getTransferHistoryPage(kDevice, 0, 3, 1);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].kind, TASK_LIST_KIND_BACKUP_FILES);
    EXPECT_EQ(db().getTransferHistoryPage(kDevice, 0, 1, 3).size(), 3u);

    // Clearing drops finished rows only; each table's unfinished row, including the backup at
    // status 3, still counts.
    db().clearTransferHistory(kDevice);
    EXPECT_EQ(db().countFinishedTransfers(kDevice), 0);
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 1);
    EXPECT_EQ(db().countUnfinishedDownloads(kDevice), 1);
    EXPECT_EQ(db().countUnfinishedBackupFiles(kDevice, 4), 1);
}
