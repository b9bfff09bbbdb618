/*
 * Tests backup tasks in the store. Tasks are kept in the main database, and their files are kept
 * in the per-device transfer database as rows of the upload queue (task_id -1, with a backup_id)
 * or as rows of a separate backup-file table. The fixture signs in a user and opens the device
 * database, then adds tasks through addTask or writes raw rows. The tests cover task creation and
 * refusal, status counts, totals and time marks, the pending-folder hand-over, queueing and
 * de-duplicating files, deletion, and pause or start of rows. Recorder captures what the store
 * posts and delivers, so tests can count those events.
 */
#include "StoreFixture.h"

#include "results/TaskIds.h"

using namespace storetest;

// Each test starts with a recorded login for kMobile, which owns the tasks, and with the device's
// transfer database already opened.
class BackupTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(db().recordLoginAttempt(kMobile));
        db().getDeviceDB(kDevice);
    }
    // Adds a task for folder with a fixed destination path and label, and returns the last id
    // getBackupIds lists, or -1 when none is listed.
    int32_t addTask(const std::string& folder, const std::string& label = "1")
    {
        EXPECT_TRUE(db().addBackupTask(Utf8ToWide(folder), L"/\u6211\u7684", kDevice, Utf8ToWide(label)));
        auto ids = db().getBackupIds(kDevice);
        return ids.empty() ? -1 : ids.back();
    }
    // Writes one row straight into the backup-file table with the given status; path is pasted
    // inside quotes, so it must not contain a single quote.
    void addLegacy(int32_t backupId, int status, const std::string& path)
    {
        rawExec(deviceFile(), "INSERT INTO quillmere_transfer_backup_file_infos(backup_id, nas_path, parent_label_id, "
                              "local_path, file_bytes, transfer_offset, transfer_status, create_timestamp) VALUES(" +
                              std::to_string(backupId) + ", '', '1', '" + path + "', 1, 0, " + std::to_string(status) +
                              ", 1)");
    }
};

TEST_F(BackupTest, CreateListAndAnnounce)
{
    const int32_t id = addTask("/home/u/Docs");
    ASSERT_GT(id, 0);
    // A new task starts at status 1, with every count, byte total and time mark at 0, and the
    // destination path stored as given.
    EXPECT_EQ(rawValue(mainFile(), "SELECT backup_status || ',' || total_count || ',' || backuped_count || ',' || "
                                   "total_bytes || ',' || last_scan_timestamp || ',' || last_create_timestamp || ',' || "
                                   "last_modify_timestamp || ',' || nas_label_path FROM quillmere_backup_tasks"),
              "1,0,0,0,0,0,0,/\u6211\u7684");
    // Creating the task posts exactly one BackupTaskCreated, which carries the new id.
    auto created = Recorder::get().posted(Call::BackupTaskCreated);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].backupId, id);

    // The same user, folder, device and destination: refused, nothing posted.
    EXPECT_FALSE(db().addBackupTask(L"/home/u/Docs", L"x", kDevice, L"1"));
    // Another destination of the same device is a second task.
    EXPECT_TRUE(db().addBackupTask(L"/home/u/Docs", L"x", kDevice, L"2"));
    // Only the second destination added a task, so the refused duplicate posted nothing.
    EXPECT_EQ(Recorder::get().posted(Call::BackupTaskCreated).size(), 2u);
    EXPECT_EQ(db().getBackupIds(kDevice).size(), 2u);
    EXPECT_TRUE(db().getBackupIds("vkh9999").empty());

    EXPECT_EQ(db().getBackupLocalPath(id), L"/home/u/Docs");
    EXPECT_EQ(db().getBackupLabelId(id), L"1");
    EXPECT_EQ(db().getBackupFaccId(id), kDevice);
    EXPECT_TRUE(db().isBackupTaskExists(id));
    EXPECT_FALSE(db().isBackupTaskExists(999));
    std::wstring label = L"kept";
    EXPECT_FALSE(db().queryBackupLabelId(999, label));
    // On a miss queryBackupLabelId leaves the output as the caller set it.
    EXPECT_EQ(label, L"kept");

    // Without a user row the signed-in mobile has no tasks and adds none.
    signIn("13700000000");
    // A mobile with no user row sees none of the tasks, even those for the same device.
    EXPECT_TRUE(db().getBackupIds(kDevice).empty());
    EXPECT_FALSE(db().addBackupTask(L"/x", L"x", kDevice, L"1"));
    signIn(kMobile);
}

TEST_F(BackupTest, StatusCountsAndTotals)
{
    const int32_t id = addTask("/home/u/A");
    // statusCounts maps a transfer status to its file count. Without backup-file rows, total -
    // backuped goes under 0 and backuped under 7, so 10/4 gives {0:6, 7:4}, and a 0 count is left
    // out (3/3 gives only 7). In the last case, the backup-file rows with statuses 2, 3 and 3 are
    // taken out of the 6 unfinished files, leaving 3 under 0; the rows with statuses 0 and 6 add
    // nothing of their own.
    struct Case { int64_t total, backuped; std::vector<int> legacy; std::map<int32_t, int64_t> expected; } cases[] = {
        {10, 4, {}, {{0, 6}, {7, 4}}},
        {3, 3, {}, {{7, 3}}},
        {0, 0, {}, {{7, 0}}},
        {10, 4, {3, 3, 2, 0, 6}, {{0, 3}, {2, 1}, {3, 2}, {7, 4}}},
    };
    for (const auto& c : cases) {
        rawExec(mainFile(), "UPDATE quillmere_backup_tasks SET total_count = " + std::to_string(c.total) +
                                ", backuped_count = " + std::to_string(c.backuped));
        rawExec(deviceFile(), "DELETE FROM quillmere_transfer_backup_file_infos");
        int n = 0;
        for (int s : c.legacy) addLegacy(id, s, "/l" + std::to_string(n++));
        auto tasks = db().getBackupTasks(kDevice);
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].statusCounts, c.expected) << c.total << "/" << c.backuped;
    }
    BackupTaskInfo info;
    ASSERT_TRUE(db().getBackupTask(id, &info));
    EXPECT_EQ(info.localPath, "/home/u/A");
    EXPECT_EQ(info.backupStatus, 1);
    EXPECT_FALSE(db().getBackupTask(999, &info));

    // Totals never leave the backed-up count above the total.
    rawExec(mainFile(), "UPDATE quillmere_backup_tasks SET backuped_count = 8");
    // backuped_count was 8, above the new total of 5, so it is lowered to 5; the byte total
    // 5000000000 needs 64 bits.
    db().setBackupTotals(id, 5, 5000000000LL);
    EXPECT_EQ(rawValue(mainFile(), "SELECT total_count || ',' || backuped_count || ',' || total_bytes FROM "
                                   "quillmere_backup_tasks"),
              "5,5,5000000000");
    rawExec(mainFile(), "UPDATE quillmere_backup_tasks SET backuped_count = 3");
    // Here 3 is already within the total of 5, so the backed-up count stays 3.
    db().setBackupTotals(id, 5, 1);
    EXPECT_EQ(rawValue(mainFile(), "SELECT backuped_count FROM quillmere_backup_tasks"), "3");
    db().setBackupTotals(999, 1, 1); // a missing task: nothing written, no failure

    // Time marks only rise, each on its own.
    db().updateBackupTimestamps(id, 100, 200, 4102444800LL);
    // Each mark keeps the larger of its old and new value: scan keeps 100 over 50, create rises
    // from 200 to 300, and modify stays the same.
    db().updateBackupTimestamps(id, 50, 300, 4102444800LL);
    EXPECT_EQ(rawValue(mainFile(), "SELECT last_scan_timestamp || ',' || last_create_timestamp || ',' || "
                                   "last_modify_timestamp FROM quillmere_backup_tasks"),
              "100,300,4102444800");

    db().setBackupStatus(id, BACKUP_STATUS_SCANNING);
    EXPECT_TRUE(db().isBackupScanning(id));
    db().setBackupStatus(id, BACKUP_STATUS_IDLE);
    EXPECT_FALSE(db().isBackupScanning(id));

    Json::Value json;
    json["keep"] = 1;
    // The task's fields are added to the caller's object, so the key set before the call is kept.
    ASSERT_TRUE(db().getBackupTaskJson(id, json));
    EXPECT_EQ(json["keep"].asInt(), 1);
    EXPECT_EQ(json["backup_id"].asInt(), id);
    // The large time mark is stored as a 64-bit JSON integer, not narrowed.
    EXPECT_TRUE(json["last_modify_timestamp"].isInt64());
    EXPECT_EQ(json["last_modify_timestamp"].asInt64(), 4102444800LL);
    EXPECT_EQ(json["nas_label_path"].asString(), "/\u6211\u7684");
    EXPECT_FALSE(db().getBackupTaskJson(999, json));
}

TEST_F(BackupTest, HandOverOfAFolder)
{
    EXPECT_TRUE(db().createBackupTask("/home/u/first"));
    // Each call replaces the pending folder, and the quotes in the name are kept as data.
    EXPECT_TRUE(db().createBackupTask("/home/u/it's \"second\""));
    EXPECT_EQ(db().getPendingBackupPath(), "/home/u/it's \"second\"");
    EXPECT_EQ(db().getPendingBackupPath(), "/home/u/it's \"second\""); // reading keeps it
    // The pending folder is not a task, so getBackupIds leaves it out.
    EXPECT_TRUE(db().getBackupIds(kDevice).empty());                  // never listed as a task
    // Creating any task removes the pending folder, even a refused one.
    addTask("/home/u/A");
    // Adding the task cleared the pending folder.
    EXPECT_EQ(db().getPendingBackupPath(), "");
    EXPECT_TRUE(db().createBackupTask("/home/u/again"));
    EXPECT_FALSE(db().addBackupTask(L"/home/u/A", L"", kDevice, L"1"));
    // The duplicate add is refused, yet it also clears the pending folder set just before it.
    EXPECT_EQ(db().getPendingBackupPath(), "");
}

TEST_F(BackupTest, QueueingFilesOfATask)
{
    // Label 9 lets the test check that each queued row takes its parent label from the task.
    const int32_t id = addTask((home() / "local" / "B").string(), "9");
    const std::wstring f1 = makeFile("B/x/1.txt");
    const std::wstring f2 = makeFile("B/2.txt");
    // Both files go into one delivery of rows. taskId -1 and the backupId mark the rows as backup
    // rows, parentPath is the task folder, and userId is the 42 passed here.
    db().addBackupUploadFiles(42, kDevice, id, {f1, f2});
    auto added = Recorder::get().delivered(TASK_FILE_TASKS_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rows->kind, TASK_LIST_KIND_BACKUP_FILES);
    ASSERT_EQ(added[0].rows->uploadFiles.size(), 2u);
    const UploadFileInfo& r = added[0].rows->uploadFiles[0];
    EXPECT_EQ(r.backupId, id);
    EXPECT_EQ(r.taskId, -1);
    EXPECT_EQ(r.parentLabelId, L"9");
    EXPECT_EQ(r.parentPath, (home() / "local" / "B").wstring());
    EXPECT_EQ(r.userId, 42);
    // For the file in a subfolder, nasPath joins the task folder's name and the subfolder with a
    // backslash.
    EXPECT_EQ(added[0].rows->uploadFiles[1].nasPath, L"B\\x");
    expectAnnouncedAsStored(added);
    // The task's own queues are woken, also when nothing new was added.
    Recorder::get().clear();
    // These files are already queued, so no rows are delivered, but the task's two queues are
    // still woken once each.
    db().addBackupUploadFiles(42, kDevice, id, {f1, f2});
    EXPECT_TRUE(Recorder::get().delivered(TASK_FILE_TASKS_ADDED).empty());
    for (Call c : {Call::BackupCalcFile, Call::BackupUploadFile}) {
        auto woken = Recorder::get().posted(c);
        ASSERT_EQ(woken.size(), 1u);
        EXPECT_EQ(woken[0].faccId, kDevice);
        EXPECT_EQ(woken[0].backupId, id);
    }

    // A finished backup row is replaced by a new one of the same file.
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 7, "
                          "file_last_modify_timestamp = 1");
    Recorder::get().clear();
    // The finished row is replaced rather than joined by a second one, so the table still holds 2
    // rows.
    db().addBackupUploadFiles(42, kDevice, id, {f1});
    EXPECT_EQ(Recorder::get().delivered(TASK_FILE_TASKS_ADDED).size(), 1u);
    EXPECT_EQ(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos"), "2");

    // Files of a task deleted meanwhile are not queued.
    db().deleteBackupTasks(kDevice, {id});
    const int64_t before = std::stoll(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos"));
    db().addBackupUploadFiles(42, kDevice, id, {makeFile("B/3.txt")});
    // The task is gone, so the new file adds no row and the count is unchanged.
    EXPECT_EQ(std::stoll(rawValue(deviceFile(), "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos")), before);
}

// What a task sent or has on its way, file by file: only its own rows
// count, the newest finished row gives the time, and a file with a row still
// on its way is not queued again.
TEST_F(BackupTest, SentAndQueuedFilesOfATask)
{
    // The rows are written raw with backup_id 7; no task row is needed for these two queries.
    const int32_t id = 7;
    struct Row {
        std::string path;
        int backupId;
        int status;
        int64_t finished;
    };
    const std::string quoted = "/b/\u6211'x";
    const Row rows[] = {
        {"/b/twice", id, 7, 100},     {"/b/twice", id, 7, 200},    // the newer finish counts
        {"/b/waiting", id, 0, 0},                                  // on its way, never finished
        {"/b/other", id + 1, 7, 300}, {"/b/other", id + 1, 1, 0},  // another task's rows
        {"/b/again", id, 7, 400},     {"/b/again", id, 3, 0},      // finished, and failed since
        {quoted, id, 7, 500},                                      // a quote in the name is data
    };
    int n = 0;
    for (const Row& r : rows) {
        std::string path = r.path;
        // Each single quote is doubled to make an SQL literal; the search resumes two places on,
        // past the pair just made.
        for (size_t at = path.find('\''); at != std::string::npos; at = path.find('\'', at + 2)) path.insert(at, "'");
        rawExec(deviceFile(), "INSERT INTO quillmere_transfer_upload_file_infos(task_id, backup_id, nas_path, "
                              "local_path, transfer_status, finish_timestamp) VALUES(-1, " +
                                  std::to_string(r.backupId) + ", 'b" + std::to_string(n++) + "', '" + path + "', " +
                                  std::to_string(r.status) + ", " + std::to_string(r.finished) + ")");
    }
    const std::vector<std::wstring> files = {L"/b/twice", L"/b/waiting", L"/b/other", L"/b/again",
                                             Utf8ToWide(quoted), L"/b/new"};
    // twice gets its newer finish, 200. waiting has never finished, and other's rows belong to
    // task 8. again keeps 400 despite its later status-3 row, the quoted name is matched, and new
    // has no rows.
    const std::vector<std::optional<int64_t>> want = {200, std::nullopt, std::nullopt, 400, 500, std::nullopt};
    EXPECT_EQ(db().getBackupFinishTimes(kDevice, id, files), want);
    // A file is dropped when this task has a row for it that is neither finished (7) nor absent.
    // That removes waiting and again (its status-3 row), while other's unfinished row belongs to
    // another task and does not count.
    EXPECT_EQ(db().keepBackupFilesNotQueued(kDevice, id, files),
              (std::vector<std::wstring>{L"/b/twice", L"/b/other", Utf8ToWide(quoted), L"/b/new"}));
    EXPECT_TRUE(db().getBackupFinishTimes(kDevice, id, {}).empty());
    EXPECT_TRUE(db().keepBackupFilesNotQueued(kDevice, id, {}).empty());

    // A long list is asked for batch by batch: the files that have rows are
    // found wherever they stand, a name listed twice gets its answer twice.
    std::vector<std::wstring> many;
    for (int i = 0; i < 250; ++i) many.push_back(L"/b/many" + std::to_wstring(i));
    // twice is placed at both edges of the batch split and at the list's ends, so a match is
    // needed in every batch; the result keeps the input's order and length.
    for (size_t at : {size_t{0}, size_t{99}, size_t{100}, size_t{249}}) many[at] = L"/b/twice";
    many[150] = L"/b/waiting";
    const std::vector<std::optional<int64_t>> finished = db().getBackupFinishTimes(kDevice, id, many);
    const std::vector<std::wstring> notQueued = db().keepBackupFilesNotQueued(kDevice, id, many);
    ASSERT_EQ(finished.size(), many.size());
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(finished[i], many[i] == L"/b/twice" ? std::optional<int64_t>(200) : std::nullopt) << i;
    // Only the single waiting entry is dropped, and all four copies of twice remain.
    EXPECT_EQ(notQueued.size(), many.size() - 1);
    EXPECT_EQ(std::count(notQueued.begin(), notQueued.end(), L"/b/waiting"), 0);
    EXPECT_EQ(std::count(notQueued.begin(), notQueued.end(), L"/b/twice"), 4);

    // A store that cannot read the rows keeps nothing it cannot vouch for:
    // no finish time, and no file queued a second time.
    rawExec(deviceFile(), "ALTER TABLE quillmere_transfer_upload_file_infos RENAME TO gone");
    EXPECT_EQ(db().getBackupFinishTimes(kDevice, id, {L"/b/twice"}),
              (std::vector<std::optional<int64_t>>{std::nullopt}));
    EXPECT_TRUE(db().keepBackupFilesNotQueued(kDevice, id, {L"/b/new"}).empty());
}

TEST_F(BackupTest, DeletingTasksRemovesTheirUnfinishedRows)
{
    const int32_t id = addTask("/home/u/D");
    // Rows with statuses 0, 1, 3, 7 and 7; rand() varies each path.
    for (int s : {0, 1, 3, 7, 7})
        rawExec(deviceFile(), "INSERT INTO quillmere_transfer_upload_file_infos(task_id, backup_id, nas_path, local_path, "
                              "transfer_status) VALUES(-1, " + std::to_string(id) + ", 'D', '/home/u/D/" +
                              std::to_string(s) + std::to_string(rand()) + "', " + std::to_string(s) + ")");
    // An empty id list deletes nothing and delivers nothing.
    EXPECT_TRUE(db().deleteBackupTasks(kDevice, {}).empty());
    EXPECT_TRUE(Recorder::get().delivered(TASK_DELETE_FILE_TASKS).empty());

    // While the UI handles the delivery it can use the store: no lock held.
    Recorder::get().onDeliver = [this](int) { db().countUnfinishedUploads(kDevice); db().getBackupIds(kDevice); };
    // The unknown id 999 is skipped, and only the real task's folder is returned.
    auto folders = db().deleteBackupTasks(kDevice, {id, 999});
    Recorder::get().onDeliver = nullptr;
    EXPECT_EQ(folders, std::vector<std::string>{"/home/u/D"});
    auto jobs = Recorder::get().delivered(TASK_DELETE_FILE_TASKS);
    // The first delivery holds the 3 unfinished rows (statuses 0, 1 and 3); the second holds no
    // ids. The finished rows stay, as the query below shows.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].ids->fileIds.size(), 3u);
    EXPECT_EQ(jobs[0].ids->listKind, TASK_LIST_KIND_UPLOAD);
    EXPECT_EQ(jobs[0].ids->deviceId, kDevice);
    EXPECT_TRUE(jobs[1].ids->fileIds.empty());
    EXPECT_FALSE(db().isBackupTaskExists(id));
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_upload_file_infos"),
              (std::vector<std::string>{"7", "7"}));
}

// Pausing or starting a task moves its rows in the upload queue along with
// its backup-file rows; another task's rows and finished or failed rows keep
// their status.
TEST_F(BackupTest, TaskPauseHoldsItsQueuedUploads)
{
    const int32_t a = addTask((home() / "local" / "PA").string());
    const int32_t b = addTask((home() / "local" / "PB").string());
    db().addBackupUploadFiles(42, kDevice, a, {makeFile("PA/1.txt"), makeFile("PA/2.txt"), makeFile("PA/3.txt")});
    db().addBackupUploadFiles(42, kDevice, b, {makeFile("PB/1.txt")});
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 7 WHERE local_path LIKE '%PA/2.txt'");
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 3 WHERE local_path LIKE '%PA/3.txt'");
    auto statuses = [&] {
        return rawColumn(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_upload_file_infos ORDER BY "
                                       "backup_id, local_path");
    };
    using V = std::vector<std::string>;
    // The order is a's PA/1, PA/2, PA/3, then b's PB/1. Pausing a sets its waiting row to 2, while
    // the finished 7 and failed 3 stay, and b is untouched.
    db().setBackupFilesPausedForBackupIds(kDevice, true, {a});
    EXPECT_EQ(statuses(), (V{"2", "7", "3", "0"}));
    db().setBackupFilesPausedForBackupIds(kDevice, false, {a});
    // A per-task start sets every unfinished row of a to 0, the failed one included.
    EXPECT_EQ(statuses(), (V{"0", "7", "0", "0"}));
    // PA/3 is set back to failed so the next steps show it staying that way.
    rawExec(deviceFile(), "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 3 WHERE local_path LIKE '%PA/3.txt'");
    db().setBackupFilesPausedForBackupId(kDevice, b, true);
    EXPECT_EQ(statuses(), (V{"0", "7", "3", "2"}));
    db().setBackupFilesPausedForBackupId(kDevice, b, false);
    EXPECT_EQ(statuses(), (V{"0", "7", "3", "0"}));
    // Every task at once; a start of all leaves failed rows failed.
    db().setAllBackupFilesPaused(kDevice, true);
    EXPECT_EQ(statuses(), (V{"2", "7", "3", "2"}));
    db().setAllBackupFilesPaused(kDevice, false);
    // Starting all tasks does not restart the failed row, unlike the per-task start above.
    EXPECT_EQ(statuses(), (V{"0", "7", "3", "0"}));
}

TEST_F(BackupTest, LegacyBackupFileRows)
{
    const int32_t id = addTask("/home/u/L");
    // Empty table: empty reads, harmless changes.
    EXPECT_TRUE(db().getBackupFiles(kDevice, id, 0, 500).empty());
    EXPECT_EQ(db().countUnfinishedBackupFiles(kDevice, id), 0);
    BackupFileInfo row;
    EXPECT_FALSE(db().getBackupFile(kDevice, 1, &row));
    EXPECT_EQ(db().getBackupFileStatus(kDevice, 1), TRANSFER_STATUS_NOT_CONNECTED);

    for (int s : {0, 2, 3, 6, 7}) addLegacy(id, s, "/l" + std::to_string(s));
    auto statuses = [&] {
        return rawColumn(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_backup_file_infos ORDER BY "
                                       "local_path");
    };
    db().setBackupFilesPausedForBackupId(kDevice, id, true);
    // Rows by path /l0, /l2, /l3, /l6, /l7: pausing sets 0, 2 and 6 to 2, while 3 and 7 stay.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"2", "2", "3", "2", "7"}));
    db().setBackupFilesPausedForBackupId(kDevice, id, false);
    // The per-task start sets every row except the finished one to 0.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"0", "0", "0", "0", "7"}));
    rawExec(deviceFile(), "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 3 WHERE local_path = '/l3'");
    db().setAllBackupFilesPaused(kDevice, false);
    // A start of all tasks leaves the status-3 row as it is and posts BackupUploadFile.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"0", "0", "3", "0", "7"}));
    EXPECT_FALSE(Recorder::get().posted(Call::BackupUploadFile).empty());
    db().setBackupFilesPausedForBackupIds(kDevice, true, {id});
    EXPECT_EQ(statuses(), (std::vector<std::string>{"2", "2", "3", "2", "7"}));
    db().setBackupFilesPausedForBackupIds(kDevice, false, {id});
    EXPECT_EQ(statuses(), (std::vector<std::string>{"0", "0", "0", "0", "7"}));

    auto rows = db().getBackupFiles(kDevice, id, 0, 500);
    // Only the 4 unfinished rows are listed; the finished one is left out.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].localPath, L"/l0");
    EXPECT_EQ(db().countUnfinishedBackupFiles(kDevice, id), 4);
    ASSERT_TRUE(db().getBackupFile(kDevice, rows[1].fileId, &row));
    EXPECT_EQ(row.parentLabelId, L"1");
    db().setBackupFilesPaused(kDevice, true, {rows[0].fileId, rows[1].fileId});
    EXPECT_EQ(db().getBackupFileStatus(kDevice, rows[0].fileId), 2);
    db().deleteBackupFiles(kDevice, {rows[0].fileId});
    EXPECT_EQ(db().countUnfinishedBackupFiles(kDevice, id), 3);
    // Deletes this task's unfinished rows, leaving the finished row, which countFinishedTransfers
    // still counts.
    db().deleteUnfinishedBackupFiles(kDevice, id);
    EXPECT_EQ(db().countUnfinishedBackupFiles(kDevice, id), 0);
    EXPECT_EQ(db().countFinishedTransfers(kDevice), 1); // the finished row stays in the history
}
