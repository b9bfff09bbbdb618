// Backup scan: the temporary-file filter, what a first scan queues and
// creates on the device, and file dates that must not freeze the marks.

#include "BackupTestSupport.h"
#include "engine/BackupScanRows.h"
#include "engine/TransferJobs.h"
#include "engine/TransferShared.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>

using namespace bktest;

namespace {

TEST(BackupFilters, TemporaryFilesAreKnownByTheirNames) {
    const struct {
        const wchar_t* path;
        bool temp;
    } cases[] = {
        {L"/d/~$report.docx", true},  {L"/d/~$Book1.XLSX", true},   {L"/d/~$slides.pptx", true},
        {L"/d/~$draw.~vsd", true},    {L"/d/~$notes.txt", false},   {L"/d/~WRL0001.tmp", true},
        {L"/d/PPT1A2B.tmp", true},    {L"/d/ABCDEFGH.tmp", true},   {L"/d/db.laccdb", true},
        {L"/d/old.LDB", true},        {L"/d/draft.tmp", false},     {L"/d/notes.tmp.txt", false},
        {L"/d/report.docx", false},   {L"/d/sub~$dir/file.txt", false}, {L"C:\\x\\~$a.doc", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isTempFile(c.path), c.temp) << WideToUtf8(c.path);
}

// The clock a watcher notes when it opens its folder must not lie behind
// the change times of files changed before: such a file counts as changed
// after the watch began and is queued again. Change times can be finer (and
// later) than the coarse clock once a file's times were read.
TEST(BackupFilters, ChangeClockIsNeverBehindAChangeMadeBeforeIt) {
    const fs::path dir = fs::temp_directory_path() / ("qm-change-clock-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path f = dir / "f.txt";
    int behind = 0;
    for (int i = 0; i < 2000; ++i) {
        { std::ofstream(f) << i; }
        struct stat st{};
        ::stat(f.c_str(), &st);  // a read asks for a finer time at the next change
        { std::ofstream(f, std::ios::app) << 'x'; }
        const std::int64_t clock = backup_detail::ChangeClockNs();
        ::stat(f.c_str(), &st);
        const std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
        if (changed > clock) ++behind;
    }
    fs::remove_all(dir);
    EXPECT_EQ(behind, 0);
}

TEST(BackupFilters, SkippedFilesAndScanTimes) {
    EXPECT_TRUE(IsBackupSkippedFile(L"/home/u/Docs", L"/home/u/Docs/desktop.ini"));
    EXPECT_TRUE(IsBackupSkippedFile(L"/home/u/Docs/", L"/home/u/Docs/desktop.ini"));
    EXPECT_FALSE(IsBackupSkippedFile(L"/home/u/Docs", L"/home/u/Docs/sub/desktop.ini"));
    EXPECT_TRUE(IsBackupSkippedFile(L"/home/u/Docs", L"/home/u/Docs/a.quillmere"));
    EXPECT_FALSE(IsBackupSkippedFile(L"/home/u/Docs", L"/home/u/Docs/a.Quillmere"));
    EXPECT_TRUE(IsBackupSkippedFile(L"/home/u/Docs", L"/home/u/Docs/~$a.doc"));

    const std::int64_t now = 1800000000;
    EXPECT_EQ(BackupScanTime(0, now), 0);             // unreadable stays unreadable
    EXPECT_EQ(BackupScanTime(-315619200, now), 1);    // 1960
    EXPECT_EQ(BackupScanTime(4102444800, now), now);  // 2100
    EXPECT_EQ(BackupScanTime(1700000000, now), 1700000000);
}

class BackupScanTest : public BackupFixture {
protected:
    // Runs a scan on this thread, as its queue's worker would.
    void runScan(const TxDevice& d, int id, bool full = false) {
        const int q = ph().registerTaskQueue(d.id() + "_" + std::to_string(id) + QueueSuffix::BACKUP_SCAN,
                                             TASK_BACKUP_SCAN);
        BackupQueueJob job{q, d.id(), id, full};
        ph().backupScanMain(job);
    }
    std::set<std::string> queuedNames(const TxDevice& d, const fs::path& root) {
        std::set<std::string> out;
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 1000))
            out.insert(fs::path(WideToUtf8(r.localPath)).lexically_relative(root).string());
        for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 1000))
            if (h.kind == TASK_LIST_KIND_UPLOAD || h.kind == TASK_LIST_KIND_BACKUP_FILES)
                out.insert(fs::path(WideToUtf8(h.uploadFile.localPath)).lexically_relative(root).string());
        return out;
    }
    // No worker runs (so no scan is on its way) and every row finished.
    bool quiet(const TxDevice& d, int id) {
        return ph().engine().waitIdle(std::chrono::seconds(90)) && settled(d, id);
    }
    static void setTimes(const fs::path& p, std::int64_t seconds) {
        const struct timeval tv[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimes(p.c_str(), tv), 0);
    }
};

TEST_F(BackupScanTest, FirstScanQueuesWhatTheBackupTakesAndMakesEmptyFoldersOnTheDevice) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(0, "Dest");
    const fs::path root = local_ / "Pictures";
    writeFile(root / "x.txt", "x");
    writeFile(root / "a/desktop.ini", "[sub]");
    writeFile(root / "desktop.ini", "[own]");
    writeFile(root / "note.quillmere", "n");
    writeFile(root / "lockonly/~$r.docx", "lock");
    fs::create_directories(root / "a/b");
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));

    runScan(d, id);
    EXPECT_EQ(queuedNames(d, root), (std::set<std::string>{"x.txt", "a/desktop.ini"}));
    // Counted: everything but the task folder's own desktop.ini.
    EXPECT_EQ(JsonInt(task(id), "total_count"), 4);
    // The labels come from the scan itself (the uploads, which run at the
    // same time, make the same labels on the device).
    auto pictures = d.tree->findLabel(dest, "Pictures");
    ASSERT_TRUE(pictures.has_value()) << [&] {
        std::string all;
        for (const auto& l : d.tree->allLabels())
            all += std::to_string(l.id) + ":" + l.name + (l.parents.empty() ? "" : "<" + std::to_string(l.parents[0])) + " ";
        return all + " dest " + std::to_string(dest) + " task " + task(id).toStyledString();
    }();
    auto a = d.tree->findLabel(pictures->id, "a");
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(d.tree->findLabel(a->id, "b").has_value());
    EXPECT_FALSE(d.tree->findLabel(pictures->id, "lockonly").has_value());
    EXPECT_EQ(d.tree->childLabels(dest).size(), 1u);
    EXPECT_EQ(d.tree->childLabels(pictures->id).size(), 1u);
    // The last upload to finish starts the task's next scan on its queue:
    // the task is idle once that has run too.
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(JsonInt(task(id), "backup_status"), BACKUP_STATUS_IDLE);

    // Nothing changed: a second scan queues nothing and keeps the marks.
    const Json::Value before = task(id);
    const int sent = d.tx->dataRequests();
    runScan(d, id);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(d.tx->dataRequests(), sent);
    for (const char* mark : {"last_scan_timestamp", "last_create_timestamp", "last_modify_timestamp"})
        EXPECT_EQ(JsonInt(task(id), mark), JsonInt(before, mark)) << mark;
}

TEST_F(BackupScanTest, FileSeenButNotSentIsNeverTakenAsBackedUp) {
    const std::string dev = "vkpseen" + std::to_string(getpid());
    const fs::path f = local_ / "seen.txt";
    writeFile(f, "v1");
    const std::wstring path = Utf8ToWide(f.string());
    DeviceDB* ddb = db().getDeviceDB(dev);
    {
        // Its backup row finished long before the file's last change.
        MutexGuard g(ddb->mutex);
        ASSERT_EQ(DBHelper::execDML(ddb->db,
                                    "INSERT INTO quillmere_transfer_upload_file_infos(task_id, backup_id, nas_path, "
                                    "local_path, transfer_status, finish_timestamp, create_timestamp) "
                                    "VALUES(-1, 77, 'x', ?, 7, 1, 1)",
                                    {f.string()}),
                  0);
    }
    auto kept = [&] {
        std::vector<std::wstring> files{path};
        backup_detail::DropUnchangedSinceUpload(dev, 77, files);
        return files.size() == 1;
    };
    // Seen again and again (its new version never queued): never dropped.
    EXPECT_TRUE(kept());
    EXPECT_TRUE(kept());
    // Sent as it is now: dropped; changed after that: kept.
    backup_detail::RememberBackedUp(dev, 77, path, transfer_detail::ReadLocalFileVersion(path).changeTimeNs);
    EXPECT_FALSE(kept());
    writeFile(f, "v2");
    EXPECT_TRUE(kept());
}

TEST_F(BackupScanTest, WrongFileDatesNeitherHideFilesNorFreezeTheMarks) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Dated";
    writeFile(root / "old.txt", "1960");
    writeFile(root / "future.txt", "2100");
    setTimes(root / "old.txt", -315619200);
    setTimes(root / "future.txt", 4102444800);
    const int id = makeTask(d, root, L"D:\\Backup");

    runScan(d, id);
    EXPECT_EQ(queuedNames(d, root), (std::set<std::string>{"old.txt", "future.txt"}));
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_LE(JsonInt(task(id), "last_modify_timestamp"), now + 1);
    ASSERT_TRUE(quiet(d, id));

    // A file written after the scan is found by the next one.
    const std::int64_t mark = JsonInt(task(id), "last_modify_timestamp");
    ASSERT_TRUE(waitUntil([&] { return static_cast<std::int64_t>(std::time(nullptr)) > mark; }));
    writeFile(root / "today.txt", "today");
    runScan(d, id);
    EXPECT_TRUE(queuedNames(d, root).count("today.txt"));
    ASSERT_TRUE(waitUntil([&] { return settled(d, id) && d.tree->pcItem("D:\\Backup\\Dated\\today.txt"); }));
}

TEST_F(BackupScanTest, FolderLinksAreNotFollowed) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Linked";
    writeFile(root / "x.txt", "x");
    writeFile(root / "sub/y.txt", "y");
    writeFile(local_ / "outside/secret.txt", "not chosen");
    fs::create_directory_symlink(root, root / "sub/loop");          // the task folder itself
    fs::create_directory_symlink(local_ / "outside", root / "out");  // a folder elsewhere
    fs::create_symlink(root / "x.txt", root / "x-link.txt");        // a file through a link is a file
    const int id = makeTask(d, root, L"D:\\Backup");

    runScan(d, id);
    EXPECT_EQ(queuedNames(d, root), (std::set<std::string>{"x.txt", "sub/y.txt", "x-link.txt"}));
    EXPECT_EQ(JsonInt(task(id), "total_count"), 3);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(pcTree(*d.tree, "D:\\Backup\\Linked"),
              (std::map<std::string, std::string>{{"x.txt", "x"}, {"sub/y.txt", "y"}, {"x-link.txt", "x"}}));
}

// A name listed whose file is gone when its times are read (renamed away a
// moment after the listing; a dangling link is such a name for good) gets
// no row: a row would follow a folder rename and send the file again.
TEST_F(BackupScanTest, NameWhoseFileIsGoneIsNotQueued) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Gone";
    writeFile(root / "here.txt", "here");
    fs::create_directories(root / "sub");
    fs::create_symlink(root / "renamed-away.txt", root / "sub/gone.txt");
    const int id = makeTask(d, root, L"D:\\Backup");

    runScan(d, id);
    EXPECT_EQ(queuedNames(d, root), (std::set<std::string>{"here.txt"}));
    // Listed, it counts in the totals the same walk took (as the file that
    // cannot be opened does), with no bytes.
    EXPECT_EQ(JsonInt(task(id), "total_count"), 2);
    EXPECT_EQ(JsonInt(task(id), "total_bytes"), 4);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(pcTree(*d.tree, "D:\\Backup\\Gone"), (std::map<std::string, std::string>{{"here.txt", "here"}}));
}

// The walk hands each folder's files over to the writer, which stores them
// on a thread of its own: every file handed over gets one row, in the order
// handed (the files outside the window after those inside, per folder),
// also when the walk has to wait for the writer at every folder.
TEST_F(BackupScanTest, TheRowWriterStoresEveryFileHandedOnceInTheWalksOrder) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Handed";
    const std::vector<std::string> names = {"a/1.txt", "a/2.txt", "a/3.txt", "b/4.txt", "d/5.txt", "d/6.txt"};
    for (const std::string& n : names) writeFile(root / n, n);
    fs::create_directories(root / "c");
    const int id = makeTask(d, root, L"D:\\Backup");
    auto path = [&](const char* n) { return Utf8ToWide((root / n).string()); };
    auto facts = [&](std::initializer_list<const char*> read) {
        backup_detail::FolderFacts out;
        for (const char* n : read) out[path(n)] = readLocalFileFacts(path(n));
        return out;
    };
    {
        backup_detail::ScanRowWriter writer(BackupQueueJob{-1, d.id(), id, false}, BackupState::ScanWalk{},
                                            ph().getAccountId(), 1);
        // a/3.txt lies outside the window and was not read by the walk: the
        // store never saw it, so it goes, read by the store.
        writer.hand({path("a/1.txt"), path("a/2.txt")}, {path("a/3.txt")}, facts({"a/1.txt", "a/2.txt"}));
        writer.hand({path("b/4.txt")}, {}, facts({"b/4.txt"}));
        writer.hand({}, {}, {});
        writer.hand({path("d/5.txt"), path("d/6.txt")}, {}, facts({"d/5.txt", "d/6.txt"}));
        writer.finish();
    }
    std::vector<std::pair<std::int64_t, std::string>> rows;
    auto add = [&](const UploadFileInfo& r) {
        rows.emplace_back(r.fileId, fs::path(WideToUtf8(r.localPath)).lexically_relative(root).string());
    };
    for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 1000)) add(r);
    for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 1000)) add(h.uploadFile);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> order;
    for (const auto& [fileId, name] : rows) order.push_back(name);
    EXPECT_EQ(order, names);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(pcTree(*d.tree, "D:\\Backup\\Handed").size(), names.size());
}

TEST_F(BackupScanTest, FilesMovedInWhileNothingWatchedAreFoundByTheIncrementalScan) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    // Made before the task's first scan and dated in the past: a move keeps
    // both times, so they lie below the scan's windows afterwards.
    const fs::path away = local_ / "elsewhere";
    writeFile(away / "moved-in.txt", "moved in");
    writeFile(away / "replacement.txt", "the newer copy");
    for (const char* f : {"moved-in.txt", "replacement.txt"}) setTimes(away / f, 1600000000);
    const fs::path root = local_ / "Moves";
    writeFile(root / "kept.txt", "kept");
    writeFile(root / "replaced.txt", "the old copy");
    const int id = makeTask(d, root, L"D:\\Backup");
    runScan(d, id);
    ASSERT_TRUE(quiet(d, id));
    const std::string base = "D:\\Backup\\Moves";
    ASSERT_EQ(pcTree(*d.tree, base).size(), 2u);

    fs::rename(away / "moved-in.txt", root / "moved-in.txt");
    fs::rename(away / "replacement.txt", root / "replaced.txt");
    const int sent = d.tx->dataRequests();
    runScan(d, id);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(pcTree(*d.tree, base), backedUp(root));
    EXPECT_EQ(d.tx->dataRequests(), sent + 2);  // kept.txt is not sent again

    // Nothing changed since: the next scan sends nothing.
    runScan(d, id);
    ASSERT_TRUE(quiet(d, id));
    EXPECT_EQ(d.tx->dataRequests(), sent + 2);
}

// Clearing the finished list, or deleting finished backup rows from it,
// empties the list, but the files stay backed up: the next incremental scan
// sends none of them again, and a file changed since is still sent.
TEST_F(BackupScanTest, ClearingFinishedRecordsKeepsBackedUpFilesBackedUp) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const struct {
        const char* name;
        bool all;  // the whole list, or the rows by id
    } cases[] = {{"ClearAll", true}, {"DeleteRows", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = local_ / c.name;
        writeFile(root / "a.txt", "first file");
        writeFile(root / "sub/b.txt", "second file");
        const int id = makeTask(d, root, L"D:\\Backup");
        runScan(d, id);
        ASSERT_TRUE(quiet(d, id));
        const std::string base = std::string("D:\\Backup\\") + c.name;
        ASSERT_EQ(pcTree(*d.tree, base), backedUp(root));

        if (c.all) {
            RemoveAllJob clear;
            clear.facc_id = d.id();
            clear.kind = TASK_LIST_KIND_FINISHED;
            TransferControl(ph()).removeAllMain(clear);
        } else {
            std::vector<std::int64_t> ids;
            for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 100))
                ids.push_back(h.uploadFile.fileId);
            db().deleteUploadFiles(d.id(), ids);
        }
        EXPECT_EQ(db().countFinishedTransfers(d.id()), 0);
        EXPECT_TRUE(db().getTransferHistory(d.id(), 0, 100).empty());

        const int sent = d.tx->dataRequests();
        runScan(d, id);
        ASSERT_TRUE(quiet(d, id));
        EXPECT_EQ(d.tx->dataRequests(), sent);
        EXPECT_TRUE(db().getUploadFiles(d.id(), 0, 100).empty());

        writeFile(root / "a.txt", "first file, changed");
        runScan(d, id);
        ASSERT_TRUE(quiet(d, id));
        EXPECT_EQ(d.tx->dataRequests(), sent + 1);
        EXPECT_EQ(pcTree(*d.tree, base), backedUp(root));
        EXPECT_EQ(db().countFinishedTransfers(d.id()), 1);
        db().clearTransferHistory(d.id());
    }
}

}  // namespace
