#include "StoreFixture.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "results/TaskIds.h"
#include "../engine/SmallDisk.h"

using namespace storetest;

namespace {

size_t rowsIn(const std::vector<Event>& events)
{
    size_t n = 0;
    for (const auto& e : events) n += e.rows ? e.rows->uploadFiles.size() : 0;
    return n;
}

} // namespace

class UploadAddTest : public StoreTest {
protected:
    UploadRequest request(const std::vector<std::wstring>& paths)
    {
        UploadRequest r;
        r.faccId = kDevice;
        r.rootParentLabelId = L"17";
        r.rootParentLocalPath = (home() / "local" / "Docs").wstring();
        r.paths = paths;
        return r;
    }
};

TEST_F(UploadAddTest, FilesGoInGroupsOfTwentyAndAreAnnounced)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 45; ++i) files.push_back(makeFile("Docs/sub/f" + std::to_string(100 + i) + ".txt", i));
    ASSERT_TRUE(db().addUploadFiles(request(files), 777));

    auto added = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].rows->uploadFiles.size(), 20u);
    EXPECT_EQ(added[1].rows->uploadFiles.size(), 20u);
    EXPECT_EQ(added[2].rows->uploadFiles.size(), 5u);
    const UploadFileInfo& first = added[0].rows->uploadFiles.front();
    EXPECT_EQ(added[0].rows->kind, TASK_LIST_KIND_UPLOAD);
    EXPECT_EQ(added[0].rows->deviceId, kDevice);
    EXPECT_EQ(first.localPath, files[0]);
    EXPECT_EQ(first.nasPath, L"Docs\\sub");
    EXPECT_EQ(first.parentPath, (home() / "local" / "Docs").wstring());
    EXPECT_EQ(first.parentLabelId, L"17");
    EXPECT_EQ(first.userId, 777);
    EXPECT_EQ(first.backupId, -1);
    EXPECT_EQ(first.transferStatus, TRANSFER_STATUS_WAITING);
    EXPECT_EQ(added[2].rows->uploadFiles.back().fileBytes, 44);

    // A request of files only leaves no task row; the rows keep its id.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_task_infos"), "0");
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(DISTINCT task_id) FROM quillmere_transfer_upload_file_infos"), "1");
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 45);
    // The counters were asked to refresh and the upload queues woken.
    EXPECT_FALSE(Recorder::get().posted(Call::RefreshEntry).empty());
    EXPECT_FALSE(Recorder::get().posted(Call::UploadTasks).empty());
}

// A long list spans several transactions of growing size: every file is
// announced once, in the list's order, in groups of twenty, each group with
// its own file sizes.
TEST_F(UploadAddTest, LongListIsAnnouncedWholeInOrderAcrossTransactions)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 3010; ++i)
        files.push_back(makeFile("Docs/d" + std::to_string(i % 7) + "/f" + std::to_string(10000 + i), i % 5));
    // The connection queues with a larger page cache and has its own back
    // afterwards.
    CppSQLite3DB& connection = db().getDeviceDB(kDevice)->db;
    auto cacheSize = [&] { return connection.execQuery("PRAGMA cache_size").getInt64Field("cache_size"); };
    const int64_t own = cacheSize();
    std::vector<int64_t> whileQueueing;
    Recorder::get().onDeliver = [&](int) { whileQueueing.push_back(cacheSize()); };
    ASSERT_TRUE(db().addUploadFiles(request(files), 1));
    Recorder::get().onDeliver = nullptr;
    EXPECT_EQ(cacheSize(), own);
    ASSERT_FALSE(whileQueueing.empty());
    EXPECT_EQ(whileQueueing.front(), -DBHelper::kQueueingCacheKiB);

    auto added = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    ASSERT_EQ(added.size(), 151u);
    size_t next = 0;
    for (const auto& e : added) {
        ASSERT_EQ(e.rows->uploadFiles.size(), &e == &added.back() ? 10u : 20u);
        std::vector<std::wstring> group;
        for (const UploadFileInfo& r : e.rows->uploadFiles) group.push_back(r.localPath);
        std::sort(group.begin(), group.end());
        std::vector<std::wstring> expected(files.begin() + static_cast<long>(next),
                                           files.begin() + static_cast<long>(next + group.size()));
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(group, expected) << "group starting at " << next;
        for (const UploadFileInfo& r : e.rows->uploadFiles)
            EXPECT_EQ(r.fileBytes, std::stoi(WideToUtf8(r.localPath).substr(WideToUtf8(r.localPath).size() - 4)) % 5);
        next += group.size();
    }
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 3010);
}

TEST_F(UploadAddTest, DuplicateRulesFollowTheRowState)
{
    const std::wstring f = makeFile("Docs/a.txt");
    ASSERT_TRUE(db().addUploadFiles(request({f}), 1));
    ASSERT_EQ(rowsIn(Recorder::get().delivered(TASK_FILE_TASKS_ADDED)), 1u);
    const int64_t id = Recorder::get().delivered(TASK_FILE_TASKS_ADDED)[0].rows->uploadFiles[0].fileId;

    // Not hashed yet: skipped, nothing announced.
    Recorder::get().clear();
    ASSERT_TRUE(db().addUploadFiles(request({f}), 1));
    EXPECT_TRUE(Recorder::get().delivered(TASK_FILE_TASKS_ADDED).empty());
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 1);

    // Hashed at the file's current time: still skipped.
    const int64_t mtime = GetFileModifyTime(f);
    ASSERT_TRUE(db().setUploadFileHashResult(kDevice, id, "abc", mtime, 3));
    ASSERT_TRUE(db().addUploadFiles(request({f}), 1));
    EXPECT_TRUE(Recorder::get().delivered(TASK_FILE_TASKS_ADDED).empty());

    // Hashed at another time: queued again but not announced.
    ASSERT_TRUE(db().setUploadFileHashResult(kDevice, id, "abc", mtime - 100, 3));
    ASSERT_TRUE(db().addUploadFiles(request({f}), 1));
    EXPECT_TRUE(Recorder::get().delivered(TASK_FILE_TASKS_ADDED).empty());
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 2);

    // Finished: queued again and announced; the finished row stays.
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 7");
    ASSERT_TRUE(db().addUploadFiles(request({f}), 1));
    EXPECT_EQ(rowsIn(Recorder::get().delivered(TASK_FILE_TASKS_ADDED)), 1u);
    EXPECT_EQ(db().countFinishedTransfers(kDevice), 2);
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 1);
}

// A group's files are checked for duplicates together: for every mix of
// stored rows of a file the group decides as the test of that one file does
// (the oldest stored row counts), for manual uploads and backup rows alike.
TEST_F(UploadAddTest, GroupDuplicateTestDecidesAsTheSingleFileTest)
{
    struct Stored { int status; const char* time; };  // time: "none", "same" or "other"
    const std::vector<std::vector<Stored>> cases = {
        {},
        {{0, "none"}},
        {{6, "none"}},
        {{0, "same"}},
        {{0, "other"}},
        {{7, "same"}},
        {{7, "same"}, {0, "none"}},   // uploaded before, waiting again
        {{0, "none"}, {7, "same"}},
        {{1, "other"}, {0, "same"}},
        {{3, "same"}, {6, "none"}, {7, "other"}},
    };
    DeviceDB* dev = db().getDeviceDB(kDevice);
    const std::wstring root = (home() / "local" / "Docs").wstring();
    const std::wstring f = makeFile("Docs/sub/x.txt");
    const std::wstring before = makeFile("Docs/sub/a.txt"), after = makeFile("Docs/sub/z.txt");
    const int64_t mtime = GetFileModifyTime(f);
    const std::string fUtf8 = WideToUtf8(f);
    for (int32_t backupId : {-1, 4}) {
        for (size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE("backup " + std::to_string(backupId) + ", case " + std::to_string(c));
            rawExec(deviceFile(), "DELETE FROM quillmere_transfer_upload_file_infos");
            int task = 100;
            for (const Stored& row : cases[c]) {
                const int64_t t = std::string(row.time) == "none" ? 0 : std::string(row.time) == "same" ? mtime : mtime - 100;
                rawExec(deviceFile(),
                        "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, parent_path, "
                        "parent_label_id, backup_id, local_path, transfer_status, file_last_modify_timestamp, "
                        "file_bytes, transfer_offset, file_hash, transfer_error_message, create_timestamp, "
                        "finish_timestamp, is_backup_delay) VALUES(" + std::to_string(backupId == -1 ? task++ : -1) +
                        ", 1, 'Docs\\sub', '', '17', " + std::to_string(backupId) + ", '" + fUtf8 + "', " +
                        std::to_string(row.status) + ", " + std::to_string(t) + ", 3, 0, '', '', 1, 0, 0)");
                if (backupId != -1) break;  // one backup row per file: the key holds it
            }
            bool exists = false;
            bool skip = false;
            {
                MutexGuard guard(dev->mutex);
                skip = db().checkUploadFileQueued(dev, backupId, L"17", L"Docs\\sub", f, mtime, &exists);
            }
            const std::string newest = "SELECT COALESCE(MAX(file_id), 0) FROM quillmere_transfer_upload_file_infos "
                                       "WHERE local_path = '" + fUtf8 + "'";
            const std::string newestBefore = rawValue(deviceFile(), newest);
            Recorder::get().clear();
            if (backupId == -1) {
                ASSERT_TRUE(db().addUploadFiles(request({before, f, after}), 1));
            } else {
                MutexGuard guard(dev->mutex);
                db().insertUploadFiles(dev, guard, UploadRowsTarget{kDevice, -1, 1, backupId, L"17", root},
                                       {before, f, after});
            }
            bool announced = false;
            for (const auto& e : Recorder::get().delivered(TASK_FILE_TASKS_ADDED))
                for (const UploadFileInfo& r : e.rows->uploadFiles) announced = announced || r.localPath == f;
            EXPECT_EQ(rawValue(deviceFile(), newest) == newestBefore, skip);
            EXPECT_EQ(announced, !skip && !exists);
        }
    }
}

// A file named twice in one group: the second row replaces the first, and
// the group is announced with the row that is stored, once, in path order.
TEST_F(UploadAddTest, FileNamedTwiceInOneGroupIsStoredAndAnnouncedOnce)
{
    const std::wstring a = makeFile("Docs/b.txt"), b = makeFile("Docs/a.txt");
    ASSERT_TRUE(db().addUploadFiles(request({a, b, a}), 1));
    auto added = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    ASSERT_EQ(added.size(), 1u);
    const auto& rows = added[0].rows->uploadFiles;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].localPath, b);
    EXPECT_EQ(rows[1].localPath, a);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT file_id FROM quillmere_transfer_upload_file_infos WHERE local_path = '" +
                                         WideToUtf8(a) + "'"),
              std::to_string(rows[1].fileId));
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 2);
}

// What is announced is what the store holds: a file named twice, a
// finished file queued again (its new row replaces nothing of the old one's
// record), names in other scripts, files of every size.
TEST_F(UploadAddTest, AnnouncedRowsAreTheStoredRows)
{
    const std::wstring done = makeFile("Docs/done.txt", 9);
    ASSERT_TRUE(db().addUploadFiles(request({done}), 5));
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 7, file_hash = 'h', "
                          "transfer_offset = 9, finish_timestamp = 5");
    Recorder::get().clear();
    // A name in other scripts, made through its UTF-8 text.
    const std::string other = "Docs/\u5b50/\u00fc \u0444.txt";
    std::filesystem::create_directories(home() / "local" / "Docs" / "\u5b50");
    std::ofstream(home() / "local" / other) << "1234";
    std::vector<std::wstring> files = {makeFile("Docs/b.txt", 0), Utf8ToWide((home() / "local" / other).string()),
                                       done};
    files.push_back(files[0]);
    for (int i = 0; i < 40; ++i) files.push_back(makeFile("Docs/s/" + std::to_string(i), static_cast<size_t>(i)));
    ASSERT_TRUE(db().addUploadFiles(request(files), 5));
    const auto added = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    EXPECT_EQ(rowsIn(added), 43u);
    expectAnnouncedAsStored(added);
}

TEST_F(UploadAddTest, RowOnItsWayWithoutARecordDoesNotHideAChange)
{
    // A backup row of the file with no time stored: still waiting (or paused,
    // failed, being hashed) it reads the file when it is hashed, so the file
    // is skipped; once taken as it was and on its way, the changed file is
    // queued again in its place.
    struct Case { int status; bool queuedAgain; } cases[] = {
        {0, false}, {2, false}, {3, false}, {5, false}, {1, true}, {9, true}, {6, true},
    };
    DeviceDB* dev = db().getDeviceDB(kDevice);
    const std::wstring f = makeFile("Docs/b.txt");
    const std::wstring root = (home() / "local" / "Docs").wstring();
    for (const auto& c : cases) {
        rawExec(deviceFile(), "DELETE FROM quillmere_transfer_upload_file_infos");
        {
            MutexGuard guard(dev->mutex);
            db().insertUploadFiles(dev, guard, UploadRowsTarget{kDevice, -1, 1, 4, L"17", root}, {f});
        }
        rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = " +
                                  std::to_string(c.status));
        const std::string before = rawValue(deviceFile(), "SELECT file_id FROM quillmere_transfer_upload_file_infos");
        {
            MutexGuard guard(dev->mutex);
            db().insertUploadFiles(dev, guard, UploadRowsTarget{kDevice, -1, 1, 4, L"17", root}, {f});
        }
        EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos"), "1");
        EXPECT_EQ(rawValue(deviceFile(), "SELECT file_id FROM quillmere_transfer_upload_file_infos") != before,
                  c.queuedAgain)
            << c.status;
        EXPECT_EQ(rawValue(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_upload_file_infos"),
                  std::to_string(c.queuedAgain ? 0 : c.status))
            << c.status;
    }
}

TEST_F(UploadAddTest, FoldersAreQueuedNewestFirstAndTasksEndWithTheirLastFolder)
{
    UploadRequest r = request({(home() / "local/Docs/A").wstring(), (home() / "local/Docs/B").wstring()});
    ASSERT_TRUE(db().addUploadFolders(r));
    ASSERT_TRUE(db().addUploadFolders(request({(home() / "local/Docs/C").wstring()})));
    rawExec(deviceFile(), "UPDATE quillmere_transfer_folder_infos SET create_timestamp = 100 WHERE local_path LIKE '%/A';"
                          "UPDATE quillmere_transfer_folder_infos SET create_timestamp = 200 WHERE local_path LIKE '%/B';"
                          "UPDATE quillmere_transfer_folder_infos SET create_timestamp = 300 WHERE local_path LIKE '%/C';");
    TransferFolderInfo f;
    ASSERT_TRUE(db().getNextTransferFolder(kDevice, &f, true));
    EXPECT_EQ(GetFileName(f.localPath, L'/'), L"C");
    EXPECT_EQ(f.parentLabelId, L"17");
    EXPECT_FALSE(db().getNextTransferFolder(kDevice, &f, false)); // downloads see no upload folders

    // A paused task's folders are skipped.
    rawExec(deviceFile(), "UPDATE quillmere_transfer_task_infos SET transfer_status = 2 WHERE task_id = (SELECT task_id "
                          "FROM quillmere_transfer_folder_infos WHERE local_path LIKE '%/C')");
    ASSERT_TRUE(db().getNextTransferFolder(kDevice, &f, true));
    EXPECT_EQ(GetFileName(f.localPath, L'/'), L"B");
    EXPECT_EQ(db().getTaskRootLocalPath(kDevice, f.taskId), (home() / "local" / "Docs").wstring());

    // The task row stays while one of its folders remains.
    const int64_t task = f.taskId;
    db().deleteTransferFolder(kDevice, f.folderId);
    db().deleteTransferTaskIfDone(kDevice, task);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_task_infos WHERE task_id = " +
                                         std::to_string(task)), "1");
    ASSERT_TRUE(db().getNextTransferFolder(kDevice, &f, true));
    db().deleteTransferFolder(kDevice, f.folderId);
    db().deleteTransferTaskIfDone(kDevice, task);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_task_infos WHERE task_id = " +
                                         std::to_string(task)), "0");
    EXPECT_FALSE(db().getNextTransferFolder(kDevice, &f, true)); // only the paused task's folder is left
}

// A walked level's files join the walked folder's task under their device
// folder, its sub-folders join the folder queue; the store takes the device
// lock itself and gives it up while the UI reads the announced rows.
TEST_F(UploadAddTest, FolderWalkerRowsGetTheirDeviceFolder)
{
    ASSERT_TRUE(db().addUploadFolders(request({(home() / "local/Docs/a").wstring()})));
    TransferFolderInfo f;
    ASSERT_TRUE(db().getNextTransferFolder(kDevice, &f, true));
    const std::wstring file = makeFile("Docs/a/b/c.txt");
    std::atomic<int> readsDone{0};
    Recorder::get().onDeliver = [&](int taskId) {
        if (taskId != TASK_FILE_TASKS_ADDED) return;
        auto count = std::make_shared<std::promise<int64_t>>();
        std::future<int64_t> read = count->get_future();
        std::thread([this, count] { count->set_value(db().countUnfinishedUploads(kDevice)); }).detach();
        if (read.wait_for(std::chrono::seconds(20)) == std::future_status::ready && read.get() == 1) readsDone++;
    };
    std::string failure;
    ASSERT_TRUE(db().addWalkedUploadFiles(kDevice, f.taskId, 5, {file}, f.parentLabelId, &failure)) << failure;
    Recorder::get().onDeliver = nullptr;
    EXPECT_EQ(readsDone.load(), 1);
    UploadFileInfo row;
    ASSERT_TRUE(db().getNextUploadFile(kDevice, 0, &row));
    EXPECT_EQ(row.nasPath, L"Docs\\a\\b");
    EXPECT_EQ(row.parentPath, (home() / "local" / "Docs").wstring());
    EXPECT_EQ(row.taskId, f.taskId);
    EXPECT_EQ(row.userId, 5);

    const std::wstring sub = (home() / "local/Docs/a/b").wstring();
    ASSERT_TRUE(db().addWalkedUploadFolders(kDevice, f.taskId, {sub}, f.parentLabelId, &failure)) << failure;
    db().deleteTransferFolder(kDevice, f.folderId);
    TransferFolderInfo next;
    ASSERT_TRUE(db().getNextTransferFolder(kDevice, &next, true));
    EXPECT_EQ(next.localPath, sub);
    EXPECT_EQ(next.taskId, f.taskId);
}

// The announcement waits for the UI thread, whose handlers read this
// device's rows: every level of the caller's hold is given up meanwhile,
// also when the caller holds the lock more than once.
TEST_F(UploadAddTest, AnnouncementGivesUpANestedHoldWhileTheUiReads)
{
    const std::wstring file = makeFile("Docs/n.txt");
    DeviceDB* dev = db().getDeviceDB(kDevice);
    std::atomic<int> readsDone{0};
    Recorder::get().onDeliver = [&](int taskId) {
        if (taskId != TASK_FILE_TASKS_ADDED) return;
        // A thread of its own: a read that cannot get the lock must not
        // hold this delivery (and the test) up for ever.
        auto count = std::make_shared<std::promise<int64_t>>();
        std::future<int64_t> read = count->get_future();
        std::thread([this, count] { count->set_value(db().countUnfinishedUploads(kDevice)); }).detach();
        if (read.wait_for(std::chrono::seconds(20)) == std::future_status::ready && read.get() == 1) readsDone++;
    };
    {
        MutexGuard outer(dev->mutex);
        MutexGuard guard(dev->mutex);
        db().insertUploadFiles(dev, guard, UploadRowsTarget{kDevice, -1, 1, -1, L"17", L""}, {file});
        EXPECT_TRUE(guard.holds());
    }
    Recorder::get().onDeliver = nullptr;
    EXPECT_EQ(readsDone.load(), 1);
}

class UploadRowsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        db().getDeviceDB(kDevice);
    }
    // Inserts a row straight into the file; returns its id.
    int64_t addRow(const std::string& path, int status, int64_t created, int backupId = -1, int delay = 0)
    {
        rawExec(deviceFile(), "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, parent_label_id, "
                              "parent_path, local_path, nas_path, file_last_modify_timestamp, file_hash, file_bytes, "
                              "transfer_offset, transfer_status, transfer_error_message, create_timestamp, "
                              "finish_timestamp, backup_id, is_backup_delay) VALUES(1, 9, '17', '/r', '" + path +
                              "', 'r', 0, '', 100, 10, " + std::to_string(status) + ", '', " + std::to_string(created) +
                              ", 0, " + std::to_string(backupId) + ", " + std::to_string(delay) + ")");
        return std::stoll(rawValue(deviceFile(), "SELECT MAX(file_id) FROM quillmere_transfer_upload_file_infos"));
    }
    // Inserts n rows in one statement: local_path prefix || (1000 + i),
    // created at `createdBase` + i, status from an SQL expression of i.
    void addRows(const std::string& prefix, int n, const std::string& statusOfI, int64_t createdBase, int backupId)
    {
        rawExec(deviceFile(), "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                                  std::to_string(n - 1) + ") INSERT INTO quillmere_transfer_upload_file_infos(task_id, "
                                  "user_id, parent_label_id, parent_path, local_path, nas_path, "
                                  "file_last_modify_timestamp, file_hash, file_bytes, transfer_offset, transfer_status, "
                                  "transfer_error_message, create_timestamp, finish_timestamp, backup_id, "
                                  "is_backup_delay) SELECT 1, 9, '17', '/r', '" + prefix + "' || (1000 + i), 'r', 0, '', "
                                  "100, 10, " + statusOfI + ", '', " + std::to_string(createdBase) + " + i, 0, " +
                                  std::to_string(backupId) + ", 0 FROM c");
    }
    int status(int64_t id) { return db().getUploadFileStatus(kDevice, id); }
};

TEST_F(UploadRowsTest, CountersAndSums)
{
    int t = 1;
    for (int s : {0, 0, 0, 6, 2, 2, 3, 7, 7, 7, 7, 7}) addRow("/f" + std::to_string(t), s, t), ++t;
    rawExec(deviceFile(), "INSERT INTO quillmere_transfer_download_file_infos(local_path, transfer_status) VALUES('/d', 8);"
                          "INSERT INTO quillmere_transfer_backup_file_infos(backup_id, local_path, transfer_status) "
                          "VALUES(4, '/b1', 3), (4, '/b2', 3), (5, '/b3', 0)");
    TransferStatusCounts c = db().getTransferStatusCounts(kDevice);
    EXPECT_EQ(c.uploadCounts, (std::map<int32_t, int64_t>{{0, 3}, {2, 2}, {3, 1}, {6, 1}, {7, 5}}));
    EXPECT_EQ(c.downloadCounts, (std::map<int32_t, int64_t>{{8, 1}}));
    EXPECT_EQ(c.backupFileCounts[4][3], 2);
    EXPECT_EQ(c.backupFileCounts[5][0], 1);

    struct Case { std::map<int32_t, int64_t> counts; int64_t unfinished, finished, pausedOrFailed, active; } cases[] = {
        {c.uploadCounts, 7, 5, 3, 4},
        {{}, 0, 0, 0, 0},
        {{{4, 2}}, 2, 0, 0, 2},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(sumUnfinishedCounts(k.counts), k.unfinished);
        EXPECT_EQ(sumFinishedCounts(k.counts), k.finished);
        EXPECT_EQ(sumPausedOrFailedCounts(k.counts), k.pausedOrFailed);
        EXPECT_EQ(sumActiveCounts(k.counts), k.active);
    }

    // A missing download table: the upload counts, then nothing.
    rawExec(deviceFile(), "DROP TABLE quillmere_transfer_download_file_infos");
    c = db().getTransferStatusCounts(kDevice);
    EXPECT_EQ(c.uploadCounts.size(), 5u);
    EXPECT_TRUE(c.downloadCounts.empty());
    EXPECT_TRUE(c.backupFileCounts.empty());
}

TEST_F(UploadRowsTest, ListsPagesAndSingleRows)
{
    const int64_t b = addRow("/b", 0, 10);
    addRow("/a", 3, 10);
    addRow("/c", 2, 5);
    addRow("/done", 7, 1);
    auto rows = db().getUploadFiles(kDevice, 0, 500);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].localPath, L"/c");
    EXPECT_EQ(rows[1].localPath, L"/a");
    EXPECT_EQ(rows[2].localPath, L"/b");
    EXPECT_EQ(rows[0].nasPath, L"");  // not filled by the list
    EXPECT_EQ(rows[0].userId, 0);
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 3);
    // From the end of a window, a negative start reads from the first row.
    EXPECT_EQ(db().getUploadFilePage(kDevice, 0, 1, 2, true).size(), 2u);
    auto last = db().getUploadFilePage(kDevice, 0, 3, 1, true);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].localPath, L"/b");
    EXPECT_EQ(db().getUploadFilePage(kDevice, 1, 3, 1, false)[0].localPath, L"/a");
    EXPECT_TRUE(db().getUploadFiles(kDevice, 0, 0).empty());

    UploadFileInfo one;
    ASSERT_TRUE(db().getUploadFile(kDevice, b, &one));
    EXPECT_EQ(one.nasPath, L"r");
    EXPECT_EQ(one.userId, 9);
    one.localPath = L"kept";
    EXPECT_FALSE(db().getUploadFile(kDevice, 999, &one));
    EXPECT_EQ(one.localPath, L"kept");
    EXPECT_EQ(db().getUploadFileStatus(kDevice, 999), TRANSFER_STATUS_NOT_CONNECTED);
}

TEST_F(UploadRowsTest, NextRowPrefersBackupsAndClaimsAreExclusive)
{
    addRow("/manual", 0, 10);
    const int64_t backup = addRow("/backup", 0, 20, 3);
    addRow("/delayed", 0, 5, 3, 1);
    UploadFileInfo row;
    ASSERT_TRUE(db().getNextUploadFile(kDevice, 0, &row));
    EXPECT_EQ(row.fileId, backup);
    EXPECT_FALSE(db().getNextUploadFile(kDevice, 6, &row));

    // Claiming moves the row on; nobody else can claim it afterwards.
    ASSERT_TRUE(db().claimNextUploadFile(kDevice, 0, 5, &row));
    EXPECT_EQ(row.fileId, backup);
    EXPECT_EQ(row.transferStatus, 5);
    EXPECT_FALSE(db().claimUploadFile(kDevice, backup, 0, 5));
    ASSERT_TRUE(db().claimNextUploadFile(kDevice, 0, 5, &row));
    EXPECT_EQ(row.localPath, L"/delayed"); // delayed backup rows compete with manual ones
    ASSERT_TRUE(db().claimNextUploadFile(kDevice, 0, 5, &row));
    EXPECT_EQ(row.localPath, L"/manual");
    EXPECT_FALSE(db().claimNextUploadFile(kDevice, 0, 5, &row));
}

TEST_F(UploadRowsTest, BackupBatchesAndHashRecords)
{
    addRows("/b", 205, "CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 0 ELSE 5 END", 0, 8);
    addRow("/manual", 1, 0);
    std::vector<UploadFileInfo> batch;
    db().getBackupFilesByStatus(kDevice, 1, &batch, true);
    ASSERT_EQ(batch.size(), 200u);
    EXPECT_EQ(batch[0].localPath, L"/b1000");
    EXPECT_EQ(batch[1].transferStatus, 0);
    batch.clear();
    db().getBackupFilesByStatus(kDevice, 1, &batch, false);
    EXPECT_EQ(batch.size(), 69u);
    EXPECT_EQ(db().countHashedUploads(kDevice), 70);

    const int64_t id = batch[0].fileId;
    std::string hash = "untouched";
    ASSERT_TRUE(db().setUploadFileHash(kDevice, id, "x'; --", 4102444800LL, 9, "v'; --"));
    ASSERT_TRUE(db().getUploadFileHash(kDevice, id, &hash));
    EXPECT_EQ(hash, "x'; --");
    EXPECT_FALSE(db().getUploadFileHash(kDevice, 99999, &hash));
    ASSERT_TRUE(db().setUploadFileBytes(kDevice, id, 5000000000LL));
    UploadFileInfo row;
    ASSERT_TRUE(db().getUploadFile(kDevice, id, &row));
    EXPECT_EQ(row.fileBytes, 5000000000LL);
    // The hash is stored with the time and key of the version it was
    // computed from.
    EXPECT_EQ(row.fileLastModifyTimestamp, 4102444800LL);
    EXPECT_EQ(row.fileVersion, "v'; --");
    EXPECT_EQ(row.transferStatus, 1);
}

TEST_F(UploadRowsTest, ChangedFileForgetsItsRecordAndWaitsAgain)
{
    // from, stays (a paused row stays paused; a finished one is history)
    struct Case { int from; bool changed; int stored; } cases[] = {
        {6, true, 0}, {9, true, 0}, {1, true, 0}, {3, true, 0}, {2, true, 2}, {7, false, 7},
    };
    int t = 1;
    for (const auto& c : cases) {
        const int64_t id = addRow("/c" + std::to_string(t), c.from, t);
        ++t;
        ASSERT_TRUE(db().setUploadFileHash(kDevice, id, "old", 1700000000, 100, "1:2:3:4"));
        EXPECT_EQ(db().requeueChangedUploadFile(kDevice, id, 150), c.changed) << c.from;
        UploadFileInfo row;
        ASSERT_TRUE(db().getUploadFile(kDevice, id, &row));
        EXPECT_EQ(row.transferStatus, c.stored) << c.from;
        EXPECT_EQ(row.fileHash, c.changed ? "" : "old") << c.from;
        EXPECT_EQ(row.fileLastModifyTimestamp, c.changed ? 0 : 1700000000) << c.from;
        EXPECT_EQ(row.fileVersion, c.changed ? "" : "1:2:3:4") << c.from;
        EXPECT_EQ(row.fileBytes, c.changed ? 150 : 100) << c.from;
        EXPECT_EQ(row.transferOffset, c.changed ? 0 : 10) << c.from;
    }
}

TEST_F(UploadRowsTest, HashResultNeverUndoesAPause)
{
    const int64_t waiting = addRow("/w", 5, 1);
    const int64_t paused = addRow("/p", 2, 2);
    ASSERT_TRUE(db().setUploadFileHashResult(kDevice, waiting, "h1", 4102444800LL, 7));
    ASSERT_TRUE(db().setUploadFileHashResult(kDevice, paused, "h2", 123, 8));
    UploadFileInfo row;
    ASSERT_TRUE(db().getUploadFile(kDevice, waiting, &row));
    EXPECT_EQ(row.transferStatus, 1);
    EXPECT_EQ(row.fileLastModifyTimestamp, 4102444800LL);
    ASSERT_TRUE(db().getUploadFile(kDevice, paused, &row));
    EXPECT_EQ(row.transferStatus, 2);
    EXPECT_EQ(row.fileHash, "h2");
    EXPECT_EQ(row.fileBytes, 8);
}

// Bytes sent of one version of a file are kept only while the record stays
// that version: another version or size starts the row from its first byte
// (a paused row resumed at the old offset sent the new file from the middle).
TEST_F(UploadRowsTest, HashResultOfAnotherVersionDropsTheOffset)
{
    struct Case { const char* stored; const char* recorded; int64_t bytes; int64_t offset; } cases[] = {
        {"1:2:3:4", "1:2:3:4", 100, 10},  // the same version: resumed where it was
        {"1:2:3:4", "1:2:3:9", 100, 0},   // rewritten in place, same size
        {"1:2:3:4", "1:2:3:9", 8, 0},     // rewritten shorter than what was sent
        {"1:2:3:4", "", 8, 0},            // only measured, another size
        {"", "1:2:3:4", 100, 10},         // no version known before, same size
    };
    int t = 1;
    for (const auto& c : cases) {
        for (int status : {0, 2}) {
            SCOPED_TRACE(std::string(c.stored) + " -> " + c.recorded + " status " + std::to_string(status));
            const int64_t id = addRow("/v" + std::to_string(t), status, t);
            ++t;
            ASSERT_TRUE(db().setUploadFileHash(kDevice, id, "old", 1700000000, 100, c.stored));
            ASSERT_TRUE(db().setUploadFileHashResult(kDevice, id, "new", 1700000100, c.bytes, c.recorded));
            UploadFileInfo row;
            ASSERT_TRUE(db().getUploadFile(kDevice, id, &row));
            EXPECT_EQ(row.transferOffset, c.offset);
            EXPECT_EQ(row.fileBytes, c.bytes);
            EXPECT_EQ(row.transferStatus, status == 2 ? 2 : 1);
        }
    }
}

TEST_F(UploadRowsTest, StatusWriterAndItsNotices)
{
    struct Case { int from; int to; bool written; int stored; } cases[] = {
        {0, 5, true, 5}, {5, 1, true, 1}, {1, 9, true, 9}, {9, 6, true, 6},
        {2, 6, false, 2}, {2, 0, false, 2}, {2, 3, false, 2}, // a pause is never overwritten by a start or a failure
        {2, 7, true, 7},                                      // a finished upload is recorded
        {6, 7, true, 7},
    };
    int t = 1;
    for (const auto& c : cases) {
        const int64_t id = addRow("/s" + std::to_string(t), c.from, t);
        ++t;
        Recorder::get().clear();
        EXPECT_EQ(db().setUploadFileStatus(kDevice, id, c.to, ""), c.written) << c.from << "->" << c.to;
        EXPECT_EQ(status(id), c.stored) << c.from << "->" << c.to;
        auto updates = Recorder::get().delivered(TASK_UPDATE_FILE_TASK);
        ASSERT_EQ(updates.size(), c.written ? 1u : 0u) << c.from << "->" << c.to;
        if (c.written) {
            EXPECT_EQ(updates[0].update->status, c.to);
            EXPECT_EQ(updates[0].update->kind, TASK_LIST_KIND_UPLOAD);
            EXPECT_EQ(updates[0].update->fileBytes, 100);
            EXPECT_EQ(updates[0].update->transferredBytes, 10);
            EXPECT_EQ(updates[0].update->backupId, -1);
        }
    }
    UploadFileInfo row;
    ASSERT_TRUE(db().getUploadFile(kDevice, t - 1, &row));
    EXPECT_GT(row.finishTimestamp, 0);
    // A row that does not exist: false, no notice.
    Recorder::get().clear();
    EXPECT_FALSE(db().setUploadFileStatus(kDevice, 4242, 6, ""));
    EXPECT_TRUE(Recorder::get().events().empty());
}

TEST_F(UploadRowsTest, FailureMovesTheRowToTheEndAndIsDeferred)
{
    const int64_t id = addRow("/f", 6, 1);
    addRow("/g", 0, 2);
    ASSERT_TRUE(db().setUploadFileStatus(kDevice, id, 3, "磁盘已满"));
    UploadFileInfo row;
    ASSERT_TRUE(db().getUploadFile(kDevice, id, &row));
    EXPECT_EQ(row.transferStatus, 3);
    EXPECT_EQ(row.transferErrorMessage, "磁盘已满");
    EXPECT_EQ(row.finishTimestamp, 0);
    EXPECT_EQ(db().getUploadFiles(kDevice, 0, 10).back().fileId, id); // end of the queue
    EXPECT_TRUE(Recorder::get().delivered(TASK_UPDATE_FILE_TASK).empty());
    auto deferred = Recorder::get().delivered(TASK_FILE_TASK_DEFERRED);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0].deferred->file_id, id);
    EXPECT_EQ(deferred[0].deferred->facc_id, kDevice);
    EXPECT_EQ(deferred[0].deferred->kind, 1);

    // The automatic retry sets failed rows back, leaving paused and finished.
    const int64_t p = addRow("/p", 2, 3);
    const int64_t d = addRow("/d", 7, 4);
    db().resetFailedUploads(kDevice);
    EXPECT_EQ(status(id), 0);
    EXPECT_EQ(status(p), 2);
    EXPECT_EQ(status(d), 7);
}

TEST_F(UploadRowsTest, LastFinishedBackupFileStartsOneScan)
{
    rawExec(mainFile(), "INSERT INTO quillmere_backup_tasks(backup_id, user_id, local_path, facc_id, label_id, "
                        "backup_status, create_timestamp) VALUES(7, 1, '/home/u/B', 'vkh0001', '1', 1, 1)");
    const int64_t a = addRow("/a", 6, 1, 7);
    const int64_t b = addRow("/b", 0, 2, 7);
    ASSERT_TRUE(db().setUploadFileStatus(kDevice, a, 7, ""));
    EXPECT_TRUE(Recorder::get().posted(Call::BackupScan).empty()); // b still waits

    rawExec(mainFile(), "UPDATE quillmere_backup_tasks SET backup_status = 5");
    ASSERT_TRUE(db().setUploadFileStatus(kDevice, b, 7, ""));
    EXPECT_TRUE(Recorder::get().posted(Call::BackupScan).empty()); // its scan runs

    rawExec(mainFile(), "UPDATE quillmere_backup_tasks SET backup_status = 1");
    const int64_t c = addRow("/c", 6, 3, 7);
    ASSERT_TRUE(db().setUploadFileStatus(kDevice, c, 7, ""));
    auto scans = Recorder::get().posted(Call::BackupScan);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].backupId, 7);
    EXPECT_EQ(scans[0].faccId, kDevice);
}

TEST_F(UploadRowsTest, OffsetNoticeOnlyForAnExistingRow)
{
    const int64_t id = addRow("/o", 6, 1);
    ASSERT_TRUE(db().setUploadFileOffset(kDevice, id, 4096, 100000));
    auto updates = Recorder::get().delivered(TASK_UPDATE_FILE_TASK);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].update->status, 6);
    EXPECT_EQ(updates[0].update->transferredBytes, 4096);
    EXPECT_EQ(updates[0].update->fileBytes, 100000);
    Recorder::get().clear();
    EXPECT_FALSE(db().setUploadFileOffset(kDevice, 777, 1, 2));
    EXPECT_TRUE(Recorder::get().events().empty());
}

TEST_F(UploadRowsTest, PauseResumeAndRemove)
{
    std::vector<int64_t> ids;
    for (int s : {0, 1, 2, 3, 5, 6, 7, 9}) ids.push_back(addRow("/r" + std::to_string(s), s, s));
    auto statuses = [&] {
        std::vector<int> out;
        for (int64_t id : ids) out.push_back(status(id));
        return out;
    };
    db().setUploadFilesPaused(kDevice, true, ids);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 2, 2, 3, 2, 2, 7, 2}));
    db().setUploadFilesPaused(kDevice, false, ids);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 0, 0, 0, 0, 0, 7, 0}));
    EXPECT_FALSE(Recorder::get().posted(Call::UploadFile).empty());
    db().setUploadFilesPaused(kDevice, true, {}); // nothing changes, the queue is still woken

    // Several hundred ids in one call.
    addRows("/m", 600, "0", 100, -1);
    std::vector<int64_t> many;
    for (const std::string& id : rawColumn(deviceFile(), "SELECT file_id FROM quillmere_transfer_upload_file_infos "
                                                         "WHERE local_path LIKE '/m%'"))
        many.push_back(std::stoll(id));
    ASSERT_EQ(many.size(), 600u);
    db().setUploadFilesPaused(kDevice, true, many);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos WHERE local_path LIKE "
                                     "'/m%' AND transfer_status = 2"), "600");

    // All at once, with task rows of both directions.
    rawExec(deviceFile(), "INSERT INTO quillmere_transfer_task_infos(transfer_status, is_upload) VALUES(0, 1), (0, 0);"
                          "INSERT INTO quillmere_transfer_folder_infos(task_id, local_path) SELECT task_id, '/x' FROM "
                          "quillmere_transfer_task_infos");
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 3 WHERE local_path = '/r3'");
    db().setAllUploadFilesPaused(kDevice, true);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 2, 2, 3, 2, 2, 7, 2}));
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT transfer_status || ',' || is_upload FROM quillmere_transfer_task_infos "
                                      "ORDER BY is_upload"),
              (std::vector<std::string>{"0,0", "2,1"}));
    db().setAllUploadFilesPaused(kDevice, false);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 0, 0, 0, 0, 0, 7, 0}));

    db().deleteUnfinishedUploads(kDevice);
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 0);
    EXPECT_EQ(status(ids[6]), 7);
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT is_upload FROM quillmere_transfer_task_infos"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_folder_infos"), "1");
}

TEST_F(UploadRowsTest, DeleteChosenRows)
{
    const int64_t a = addRow("/a", 0, 1);
    const int64_t b = addRow("/b", 7, 2);
    addRow("/c", 0, 3);
    db().deleteUploadFiles(kDevice, {});
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos"), "3");
    db().deleteUploadFiles(kDevice, {a, b});
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT local_path FROM quillmere_transfer_upload_file_infos"),
              std::vector<std::string>{"/c"});
    EXPECT_FALSE(Recorder::get().posted(Call::UploadTasks).empty());

    // A vanished file's row goes only while it still names the path that
    // was found missing: a row that followed a renamed folder stays.
    const int64_t moved = addRow("/old/x", 0, 4);
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET local_path = '/new/x' WHERE file_id = " +
                              std::to_string(moved));
    EXPECT_FALSE(db().deleteUploadFileAt(kDevice, moved, L"/old/x"));
    EXPECT_FALSE(db().deleteUploadFileAt(kDevice, 999, L"/c"));
    EXPECT_TRUE(db().deleteUploadFileAt(kDevice, moved, L"/new/x"));
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT local_path FROM quillmere_transfer_upload_file_infos"),
              std::vector<std::string>{"/c"});
}

// The store's folder on a full disk: adding rows fails without breaking the
// database, the list is told of exactly the rows the store holds, and with
// room again the same request is queued whole.
TEST_F(UploadAddTest, FullDiskKeepsTheStoreWholeAndAnnouncesOnlyWhatItHolds)
{
    const std::filesystem::path folder = home() / kMobile;
    std::filesystem::create_directories(folder);
    std::string why;
    const std::unique_ptr<SmallDisk> disk = SmallDisk::mount(folder, "1m", why);
    if (!disk) GTEST_SKIP() << "no tmpfs can be mounted here: " << why;

    std::vector<std::wstring> files;
    for (int i = 0; i < 400; ++i)
        files.push_back(makeFile("Docs/" + std::string(200, 'n') + std::to_string(i) + ".txt", i));
    db().getDeviceDB(kDevice);  // the file and its tables exist before the disk fills
    {
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    // Room for the task row and some of the files, not for all of them.
    std::filesystem::resize_file(folder / "filler", std::filesystem::file_size(folder / "filler") - 65536);
    db().addUploadFiles(request(files), 1);
    EXPECT_EQ(rawValue(deviceFile(), "PRAGMA integrity_check"), "ok");
    const std::string held = rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos");
    EXPECT_NE(held, "400") << "the disk never filled";
    EXPECT_EQ(std::to_string(rowsIn(Recorder::get().delivered(TASK_FILE_TASKS_ADDED))), held);

    std::filesystem::remove(folder / "filler");
    Recorder::get().clear();
    ASSERT_TRUE(db().addUploadFiles(request(files), 1));
    EXPECT_EQ(rawValue(deviceFile(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos"), "400");
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos WHERE local_path IS "
                                     "NULL OR nas_path IS NULL OR file_bytes IS NULL OR transfer_status != 0"),
              "0");
}
