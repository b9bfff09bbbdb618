// Transfer-list pages, counts and control, the upload intake's choice of
// what to queue, and the local naming rules of the transfer workers.

#include <sys/stat.h>

#include "TransferTestSupport.h"
#include "engine/TransferShared.h"
#include "support/ResultSinks.h"

#include <optional>

using namespace txtest;

namespace {

// Results of the transfer list, recorded beside the program's own recorder.
struct Seen {
    // waitSeen treats a taskId of 0 as "nothing matched yet", so this default has to stay 0.
    int taskId = 0;
    std::string deviceId;
    int kind = 0;
    // Stays -1 unless the result is a TaskPageResult, which is the only kind that carries a list
    // total.
    std::int64_t total = -1;
    // Sums every row vector of a page or rows result, so one number covers whichever list kind
    // answered.
    std::size_t rows = 0;
    // Set only from a bare int64 payload, such as the running task count.
    std::int64_t number = -1;
    TransferStatusCounts counts;
};

// recordTransferResult runs on whichever thread delivers results while the test thread reads the
// log, so every access to g_seen takes this lock.
std::mutex g_seenLock;
std::vector<Seen> g_seen;
// The program's own receiver, captured in SetUp; each recorded result is passed on to it so the
// rest of the program still sees every result.
ResultSink* g_next = nullptr;

// The payload types are tried in order and the first match fills the entry. An unmatched payload
// is still logged, with only its taskId. Forwarding happens after the lock is released, so a slow
// receiver never blocks seen().
void recordTransferResult(int taskId, TaskPayload& payload) {
    Seen s;
    s.taskId = taskId;
    if (auto* p = payload.as<TaskPageResult>()) {
        s.deviceId = p->facc_id;
        s.kind = p->kind;
        s.total = p->total;
        s.rows = p->uploads.size() + p->downloads.size() + p->history.size() + p->backupTasks.size() +
                 p->backupFiles.size();
    } else if (auto* r = payload.as<TaskRowsResult>()) {
        s.deviceId = r->deviceId;
        s.kind = r->kind;
        s.rows = r->uploadFiles.size() + r->downloadFiles.size() + r->historyItems.size() + r->backupFiles.size();
    } else if (auto* c = payload.as<TaskCountsResult>()) {
        s.deviceId = c->facc_id;
        s.counts = c->counts;
    } else if (auto* n = payload.as<std::int64_t>()) {
        s.number = *n;
    }
    {
        std::lock_guard<std::mutex> g(g_seenLock);
        g_seen.push_back(s);
    }
    if (g_next) g_next->deliver(taskId, payload);
}

// Returns a copy, so callers can scan it without holding the lock while new results keep arriving.
std::vector<Seen> seen() {
    std::lock_guard<std::mutex> g(g_seenLock);
    return g_seen;
}

class TransferListTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        // The receiver is captured before this sink is attached, so the first result recorded
        // already has somewhere to be forwarded.
        g_next = ResultHandOff::process().receiver();
        attached_.emplace(&recordTransferResult);
        // The log is cleared last, which drops anything recorded during fixture setup or left over
        // from an earlier test.
        std::lock_guard<std::mutex> g(g_seenLock);
        g_seen.clear();
    }
    void TearDown() override {
        // The sink is detached only after the base teardown, so results produced while the fixture
        // shuts down are still recorded and forwarded.
        TransferFixture::TearDown();
        attached_.reset();
    }
    // Waits for a result of `taskId` for the device and returns the last.
    Seen waitSeen(int taskId, const std::string& deviceId = std::string()) {
        // Each poll rescans the whole log and keeps the last match. An empty deviceId matches any
        // device, which is used for results whose payload gives the sink no device id.
        Seen out;
        EXPECT_TRUE(waitUntil([&] {
            for (const Seen& s : seen())
                if (s.taskId == taskId && (deviceId.empty() || s.deviceId == deviceId)) out = s;
            return out.taskId != 0;
        }));
        return out;
    }
    std::optional<qmtest::ResultsAttached> attached_;
};

TEST_F(TransferListTest, PagesCarryTheirRowsAndTheListTotal) {
    TxDevice& d = device(false);
    // Six rows, paused before any worker could finish them.
    auto* pause = new PauseAllJob;
    pause->facc_id = d.id();
    pause->kind = TASK_LIST_KIND_UPLOAD;
    ph().postTask(TASK_PAUSE_ALL, pause);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(local_ / ("p" + std::to_string(i) + ".txt"));
        writeFile(files.back(), "row " + std::to_string(i));
    }
    UploadRequest rq;
    rq.faccId = d.id();
    rq.rootParentLabelId = L"1";
    rq.rootParentLocalPath = Utf8ToWide(local_.string());
    for (const fs::path& p : files) rq.paths.push_back(Utf8ToWide(p.string()));
    // Stored directly and paused at once, so no worker finishes them.
    db().addUploadFiles(rq, ph().getAccountId());
    db().setAllUploadFilesPaused(d.id(), true);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));

    auto* page = new TaskPageRequest;
    page->facc_id = d.id();
    page->kind = TASK_LIST_KIND_UPLOAD;
    // Six rows from offset 4 with a limit of 500 leave rows 4 and 5, so the page has 2 rows while
    // the total still reports all 6.
    page->offset = 4;
    page->limit = 500;
    ph().postTask(TASK_LOAD_TASK_PAGE, page, LINK_GROUP_TASK_LIST);
    Seen s = waitSeen(TASK_LOAD_TASK_PAGE, d.id());
    EXPECT_EQ(s.total, 6);
    EXPECT_EQ(s.rows, 2u);

    auto* reload = new TaskPageRequest;
    reload->facc_id = d.id();
    reload->kind = TASK_LIST_KIND_UPLOAD;
    // Offset and limit keep their defaults; the test expects the reload to carry all six rows with
    // a total of 0.
    ph().postTask(TASK_RELOAD_TASK_PAGE, reload);
    s = waitSeen(TASK_RELOAD_TASK_PAGE, d.id());
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.rows, 6u);

    // Three rows removed from a page of five starting at 0: the fetch takes
    // rows 2..4 of the list as it is now.
    auto* fetch = new TaskRowsRequest;
    fetch->facc_id = d.id();
    fetch->kind = TASK_LIST_KIND_UPLOAD;
    fetch->offset = 0;
    fetch->window = 5;
    fetch->count = 3;
    ph().postTaskFifo(TASK_FETCH_TASK_ROWS, fetch);
    s = waitSeen(TASK_FETCH_TASK_ROWS, d.id());
    EXPECT_EQ(s.rows, 3u);

    auto* unknown = new TaskRowsRequest;
    unknown->facc_id = d.id();
    // 4 is not one of the list kinds; the test expects the fetch to answer anyway, with no rows.
    unknown->kind = 4;
    unknown->count = 3;
    ph().postTaskFifo(TASK_FETCH_TASK_ROWS, unknown);
    ASSERT_TRUE(waitUntil([&] {
        int n = 0;
        for (const Seen& x : seen())
            if (x.taskId == TASK_FETCH_TASK_ROWS && x.deviceId == d.id()) ++n;
        // Two results means the earlier fetch and this one have both answered, so the last entry
        // in the log belongs to this one.
        return n == 2;
    }));
    EXPECT_EQ(seen().back().rows, 0u);

    // Counts: six paused rows, all unfinished in the running total.
    {
        // Cleared so the waits below can only match results of the refresh.
        std::lock_guard<std::mutex> g(g_seenLock);
        g_seen.clear();
    }
    ph().postRefreshEntry(d.id());
    s = waitSeen(TASK_REFRESH_ENTRY, d.id());
    EXPECT_EQ(countOf(s.counts.uploadCounts, TRANSFER_STATUS_PAUSED), 6);
    // No device filter here: the running count arrives as a bare number. The check is a lower
    // bound, not an exact count.
    Seen total = waitSeen(TASK_RUNNING_TASK_COUNT);
    EXPECT_GE(total.number, 6);

    // Remove-all of the list leaves nothing unfinished.
    auto* remove = new RemoveAllJob;
    remove->facc_id = d.id();
    remove->kind = TASK_LIST_KIND_UPLOAD;
    ph().postTask(TASK_REMOVE_ALL, remove);
    // Only the arrival of the result matters here; the store is checked directly afterwards.
    waitSeen(TASK_REMOVE_ALL);
    EXPECT_EQ(db().countUnfinishedUploads(d.id()), 0);
}

TEST_F(TransferListTest, PauseAllOfOneDeviceMovesTheMarkerAndNewWorkClearsIt) {
    auto* pause = new PauseAllJob;
    // These ids are never set up as devices; the stop marker is checked for each id on its own.
    pause->facc_id = "vkhmarked";
    pause->kind = TASK_LIST_KIND_DOWNLOAD;
    ph().postTask(TASK_PAUSE_ALL, pause);
    waitSeen(TASK_PAUSE_ALL);
    EXPECT_TRUE(ph().transfers().stopMarker().downloadsStoppedFor("vkhmarked"));
    EXPECT_FALSE(ph().transfers().stopMarker().downloadsStoppedFor("vkhother"));

    // A download for another device leaves the mark; one for the device clears it.
    auto* other = new AddDownloadJob;
    other->facc_id = "vkhother";
    // Only facc_id is set; the test only looks at whether the marker is cleared for this id.
    ph().postTaskFifo(TASK_ADD_DOWNLOAD, other);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_TRUE(ph().transfers().stopMarker().downloadsStoppedFor("vkhmarked"));
    auto* same = new AddDownloadJob;
    same->facc_id = "vkhmarked";
    ph().postTaskFifo(TASK_ADD_DOWNLOAD, same);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_FALSE(ph().transfers().stopMarker().downloadsStoppedFor("vkhmarked"));
}

TEST_F(TransferListTest, IntakeQueuesRegularFilesOnlyAndDoesNotFollowFolderLinks) {
    TxDevice& d = device(false);
    const fs::path root = local_ / "tree";
    writeFile(root / "real.txt", "real");
    writeFile(local_ / "outside" / "secret.txt", "not chosen");
    // "linked" points outside the chosen folder and "loop" points back at the root itself;
    // following either would queue unchosen files or recurse without end.
    fs::create_directory_symlink(local_ / "outside", root / "linked");
    fs::create_directory_symlink(root, root / "loop");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    // missing.txt does not exist and the pipe is not a regular file, so real.txt is the only row
    // expected to finish.
    upload(d, L"1", {root, local_ / "missing.txt"});
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    // History lists finished rows; exactly one proves that neither link target nor the pipe was
    // queued.
    const auto rows = db().getTransferHistory(d.id(), 0, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fs::path(WideToUtf8(rows[0].uploadFile.localPath)).filename().string(), "real.txt");
    auto tree = d.tree->findLabel(1, "tree");
    ASSERT_TRUE(tree.has_value());
    EXPECT_FALSE(d.tree->findLabel(tree->id, "linked").has_value());
}

TEST(TransferNaming, FreeNameKeepsExistingFilesAndFolders) {
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path dir = fs::path(homeDir()) / ("names" + std::to_string(getpid()));
    fs::create_directories(dir);
    writeFile(dir / "report.txt", "a");
    writeFile(dir / "report1.txt", "b");
    writeFile(dir / "notes", "c");
    fs::create_directories(dir / "folder.d");
    struct Case {
        const char* target;
        const char* expected;
    } cases[] = {
        {"report.txt", "report2.txt"},
        {"notes", "notes1"},
        {"fresh.bin", "fresh.bin"},
        {"folder.d", "folder.d"},  // a folder ends the search; the rename then fails
    };
    // Example: report.txt and report1.txt both exist, so the search goes on to report2.txt; notes
    // has no extension, so the number is added at the end, giving notes1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::wstring got = transfer_detail::FreeLocalName(Utf8ToWide((dir / c.target).string()));
        EXPECT_EQ(WideToUtf8(got), (dir / c.expected).string());
    }
}

TEST(TransferNaming, DeviceAndLocalNameRules) {
    struct Case {
        const wchar_t* name;
        bool onPcDevice;
        bool asLocalName;
    } cases[] = {
        {L"report.txt", true, true},   {L"what?.txt", false, true}, {L"a:b", false, true},
        {L"CON", false, true},         {L"com1.log", false, true},  {L"trail.", false, true},
        {L"..", false, false},         {L"a/b", false, false},      {L"a\\b", false, false},
        {L"", false, false},           {L"中文 名", true, true},
    };
    // Each name is checked against both rules. Names such as "what?.txt", "CON" or "trail." fail
    // only the PC-device rule, while "..", separators and the empty name fail both.
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(transfer_detail::IsNameAllowedOnPcDevice(c.name), c.onPcDevice);
        EXPECT_EQ(transfer_detail::IsSafeLocalName(c.name), c.asLocalName);
    }
}

}  // namespace
