// The browse views ask their host, the main window, where the user is, for
// the navigator's loading look and to keep the page a pane shows: a host
// that answers a place the navigator is not at is the one they follow.
#include "BrowseTestSupport.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "browse/BrowseFamily.h"
#include "results/TaskIds.h"
#include "support/EngineIdle.h"
#include "support/HostFakes.h"

#include <mutex>
#include <optional>

namespace browsetest {
namespace {

const char* const kHostDevice = "vkhhost00001";

struct HostRecord {
    int looks = 0;
    std::vector<std::pair<bool, std::int64_t>> kept;
    std::vector<LabelListRequest> listings;
};
std::mutex g_hostLock;
HostRecord g_host;

BrowseLocation hostPlace()
{
    BrowseLocation l;
    l.facc_id = kHostDevice;
    l.parent_label_id = "0";
    l.label_id = "55";
    l.file_page_offset = 100;
    return l;
}

// The main window as the views' host: answers its own place and records
// the loading look and the kept page; the rest goes to the shell's.
class RecordingMainWindow final : public qmtest::ForwardingMainWindow {
public:
    BrowseLocation currentLocation() override { return hostPlace(); }
    void showLoadingLook() override
    {
        std::lock_guard<std::mutex> g(g_hostLock);
        ++g_host.looks;
    }
    void keepPageOffset(bool filePane, std::int64_t offset) override
    {
        std::lock_guard<std::mutex> g(g_hostLock);
        g_host.kept.emplace_back(filePane, offset);
    }
};

class BrowseHostTest : public BrowseUiTest {
protected:
    void SetUp() override
    {
        BrowseUiTest::SetUp();
        if (HasFatalFailure()) return;
        // The navigator is somewhere else entirely.
        BrowseLocation elsewhere;
        elsewhere.facc_id = "vkhelsewhere1";
        elsewhere.label_id = "9";
        placeAt(elsewhere);
        {
            std::lock_guard<std::mutex> g(g_hostLock);
            g_host = HostRecord{};
        }
        // The views' family for this test: the shell's context with the
        // recording main window; the shell's family is back when it goes.
        mainWindow.emplace();
        family.emplace(qmtest::shellContextWith(*mainWindow));
        ProcessHelper& ph = ProcessHelper::getInstance();
        for (int id : {TASK_LIST_LABELS, TASK_LIST_LABEL_FILES, TASK_NAVIGATE})
            ph.engine().setHandler(id, [](TaskEngine&, int, TaskPayload& payload) {
                std::lock_guard<std::mutex> g(g_hostLock);
                if (auto* rq = payload.as<LabelListRequest>()) g_host.listings.push_back(*rq);
            });
    }
    void TearDown() override
    {
        family.reset();
        BrowseUiTest::TearDown();
    }
    static HostRecord record()
    {
        EXPECT_TRUE(qmtest::waitEngineIdle(60000));
        std::lock_guard<std::mutex> g(g_hostLock);
        return g_host;
    }
    std::optional<RecordingMainWindow> mainWindow;
    std::optional<qmtest::FamilyInFront<BrowseFamily>> family;
};

TEST_F(BrowseHostTest, ViewsFollowTheirHostsPlace)
{
    // A refresh lists the host's place at the page the host keeps.
    FileBrowse::getInstance()->refresh();
    HostRecord r = record();
    ASSERT_EQ(r.listings.size(), 1u);
    EXPECT_EQ(r.listings[0].faccId, kHostDevice);
    EXPECT_EQ(r.listings[0].labelId, "55");
    EXPECT_EQ(r.listings[0].offset, 100);

    // With no listing awaited, a page is shown only for the host's place.
    LabelBrowse* labels = LabelBrowse::getInstance();
    labels->expectListing("vkhnowhere", "", L"");
    ASSERT_TRUE(labels->acceptsListing("vkhnowhere", "", L""));
    EXPECT_FALSE(labels->acceptsListing("vkhelsewhere1", "9", L""));
    EXPECT_TRUE(labels->acceptsListing(kHostDevice, "55", L""));

    // Opening a label shows the host's loading look.
    labels->deviceId = kHostDevice;
    labels->openLabel("55", "56");
    EXPECT_EQ(record().looks, 1);

    // The page a pane shows is kept by the host.
    LabelListRequest request;
    request.faccId = kHostDevice;
    request.labelId = "55";
    request.offset = 200;
    request.limit = 100;
    Json::Value answer(Json::objectValue);
    answer["count"] = 300;
    Json::Value file(Json::objectValue);
    file["file_id"] = 7;
    file["file_name"] = "x.txt";
    answer["contents"].append(file);
    TaskPayload p(new LabelListResult{request, answer});
    shelltest::SendFromWorker(TASK_LIST_LABEL_FILES, p);
    ASSERT_TRUE(shelltest::WaitFor([] {
        std::lock_guard<std::mutex> g(g_hostLock);
        return !g_host.kept.empty();
    }));
    r = record();
    EXPECT_EQ(r.kept.front(), std::make_pair(true, std::int64_t{200}));
}

}  // namespace
}  // namespace browsetest
