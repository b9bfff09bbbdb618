// Label and folder pages, folder trees, the destination picker and
// breadcrumbs against the simulated devices.

#include "FileServiceTestFixture.h"
#include "net/WinHttpClient.h"
#include "peers/SimCrypto.h"
#include "peers/SimFilesEndpoints.h"
#include "quillmerecommon/TextConvert.h"

#include <atomic>
#include <set>

using namespace fstest;
using namespace std::chrono_literals;

namespace {

// Fixture for the listing tests. Both page helpers post on the main-view link group and wait until
// the outbox holds one more result for that task id than it did before posting. Because of this,
// one test can fetch several pages under the same task id without an earlier page satisfying the
// wait.
class FileServiceListingTest : public FileServiceTest {
protected:
    // Posts a page request and waits for its answer (or the failure).
    Json::Value labelPage(int taskId, LabelListRequest rq) {
        // Label pages always go to the hardware device, and any device the caller set in rq is
        // overwritten here.
        rq.faccId = devices().hwId;
        // The count is taken before posting so the wait needs a result that is new. Waiting for a
        // fixed count would return the previous page on the second call with the same task id.
        const std::size_t before = outbox().results(taskId).size();
        ph().postTask(taskId, new LabelListRequest(rq), LINK_GROUP_MAIN_VIEW);
        auto results = outbox().waitResults(taskId, before + 1);
        // When no new result arrives, for example because the failure went to a separate failure
        // task, a null value comes back. The callers' name lists are then empty, so their
        // expectations fail instead of crashing.
        if (results.size() <= before) return Json::Value();
        return results.back().as<LabelListResult>()->answer;
    }
    Json::Value pathPage(int taskId, PathListRequest rq) {
        // Folder pages always go to the PC-hosted device.
        rq.faccId = devices().pcId;
        const std::size_t before = outbox().results(taskId).size();
        ph().postTask(taskId, new PathListRequest(rq), LINK_GROUP_MAIN_VIEW);
        auto results = outbox().waitResults(taskId, before + 1);
        if (results.size() <= before) return Json::Value();
        return results.back().as<PathListResult>()->answer;
    }
    // Reads items[i][key] as a string for each element, in order. With jsoncpp, a missing key
    // reads as an empty string.
    static std::vector<std::string> names(const Json::Value& items, const char* key) {
        std::vector<std::string> out;
        for (const Json::Value& v : items) out.push_back(v[key].asString());
        return out;
    }
};

using Names = std::vector<std::string>;

// Sets only the device and the label, so the path stays empty. Every caller passes the result
// straight to postTaskFifo.
TreeChildrenRequest* treeRq(const std::string& device, const std::string& label) {
    auto rq = new TreeChildrenRequest;
    rq->faccId = device;
    rq->labelId = label;
    return rq;
}

// The name order of the three labels (a, b, c) differs from the order of their last argument (b
// 1000, a 2000, c 3000), so one set of labels checks both sorts. A descending time sort gives c,
// a, b.
TEST_F(FileServiceListingTest, LabelPagesInBothSortOrders) {
    const long long parent = freshLabel("sorted");
    auto& tree = *devices().hwTree;
    tree.addLabel(parent, "b", 1, 1000);
    tree.addLabel(parent, "a", 1, 2000);
    tree.addLabel(parent, "c", 1, 3000);

    LabelListRequest rq;
    rq.labelId = std::to_string(parent);
    rq.limit = 2;
    rq.asc = true;
    Json::Value first = labelPage(TASK_LIST_LABELS, rq);
    EXPECT_EQ(names(first["labels"], "name"), (Names{"a", "b"}));
    // count is the total number of labels under the parent (3), not the length of this page (2).
    EXPECT_EQ(first["count"].asInt64(), 3);
    rq.offset = 2;
    // With offset 2 and limit 2, only the third name, c, is left.
    EXPECT_EQ(names(labelPage(TASK_LIST_LABELS, rq)["labels"], "name"), (Names{"c"}));
    EXPECT_EQ(lastQueryValue("getParentOrSonLabels", "sort_by"), "name");

    rq.offset = 0;
    rq.limit = 100;
    rq.sortType = SORT_TYPE_TIME;
    rq.asc = false;
    // With limit 100, all three labels fit on one page, so the whole time order is visible.
    EXPECT_EQ(names(labelPage(TASK_LIST_LABELS, rq)["labels"], "name"), (Names{"c", "a", "b"}));
    EXPECT_EQ(lastQueryValue("getParentOrSonLabels", "sort_by"), "time");
    EXPECT_EQ(lastQueryValue("getParentOrSonLabels", "asc"), "false");
}

// Only the text after the last backslash of the keyword is sent: "ignored\\photo" goes out as
// "photo", which matches "photos 2024" and not "music".
TEST_F(FileServiceListingTest, LabelSearchSendsOnlyTheLastPartAndCannotAddParameters) {
    const long long parent = freshLabel("search");
    auto& tree = *devices().hwTree;
    tree.addLabel(parent, "photos 2024", 1);
    tree.addLabel(parent, "music", 1);
    tree.addLabel(parent, "a&limit=1", 1);

    LabelListRequest rq;
    rq.labelId = std::to_string(parent);
    rq.keyword = L"ignored\\photo";
    EXPECT_EQ(names(labelPage(TASK_LIST_LABELS, rq)["labels"], "name"), (Names{"photos 2024"}));
    EXPECT_EQ(lastQueryValue("fuzzySearchLabels", "keyword"), "photo");

    // A keyword holding "&" and "=" stays one value: the page size stays 100.
    rq.keyword = L"a&limit=1";
    EXPECT_EQ(names(labelPage(TASK_LIST_LABELS, rq)["labels"], "name"), (Names{"a&limit=1"}));
    // rq.limit was never set, yet the query still carries 100. This means the "&limit=1" inside
    // the keyword stayed part of the keyword value and did not become a separate parameter.
    EXPECT_EQ(lastQueryValue("fuzzySearchLabels", "limit"), "100");
}

// The file pane asks for its time sort with an empty sort_by, and the device
// sorts such a query by modification time, both ways.
TEST_F(FileServiceListingTest, FilePaneSortsByNameOrTimeAndFollowsTheBrowseMode) {
    const long long label = freshLabel("files");
    auto& tree = *devices().hwTree;
    // z.txt has the smaller last argument (100 against 200), so an ascending time sort puts z
    // first, while the name sort puts y first.
    tree.addFile(label, "z.txt", "z", 100);
    tree.addFile(label, "y.txt", "y", 200);

    LabelListRequest rq;
    rq.labelId = std::to_string(label);
    rq.asc = true;
    Json::Value answer = labelPage(TASK_LIST_LABEL_FILES, rq);
    EXPECT_EQ(names(answer["contents"], "file_name"), (Names{"y.txt", "z.txt"}));
    // The listed hash is the MD5 hex of the file's bytes, here "y".
    EXPECT_EQ(answer["contents"][0]["hash"].asString(), qmsim::md5Hex("y"));
    EXPECT_EQ(lastQueryValue("searchFiles", "browse_mode"), "0");  // label mode is the default
    // parent_ids is a bracketed list that holds just the label being listed.
    EXPECT_EQ(lastQueryValue("searchFiles", "parent_ids"), "[" + std::to_string(label) + "]");

    rq.sortType = SORT_TYPE_TIME;
    // Time ascending: z (100) comes before y (200).
    EXPECT_EQ(names(labelPage(TASK_LIST_LABEL_FILES, rq)["contents"], "file_name"), (Names{"z.txt", "y.txt"}));
    EXPECT_EQ(lastQueryValue("searchFiles", "sort_by"), "");
    rq.asc = false;
    EXPECT_EQ(names(labelPage(TASK_LIST_LABEL_FILES, rq)["contents"], "file_name"), (Names{"y.txt", "z.txt"}));
    EXPECT_EQ(lastQueryValue("searchFiles", "asc"), "false");

    // queryNasFiles is called directly instead of through a posted task. With the trailing true,
    // it sends browse_mode 1, while posted tasks send 0. The call returns 0 here.
    Json::Value direct;
    EXPECT_EQ(ph().queryNasFiles(TASK_LIST_LABEL_FILES, LabelListRequest{devices().hwId, rq.labelId, 0, 100, SORT_TYPE_NAME, false, L""}, direct, true),
              0);
    EXPECT_EQ(lastQueryValue("searchFiles", "browse_mode"), "1");
}

// An empty path means the device level. Only getRootPath is asked, offset 300 and the keyword are
// not acted on, and the simulated PC answers with its two roots.
TEST_F(FileServiceListingTest, PcFolderPaneAtTheRootAsksOnlyForTheRoots) {
    PathListRequest rq;
    rq.offset = 300;
    rq.keyword = L"whatever";
    Json::Value roots = pathPage(TASK_LIST_FOLDERS, rq);
    EXPECT_EQ(roots["data"].size(), 2u);
    EXPECT_EQ(devices().pc->requestCount("getRootPath"), 1);
    EXPECT_EQ(devices().pc->requestCount("getFileListBySplitScreen"), 0);
    EXPECT_EQ(devices().pc->requestCount("searchFileBySplitScreen"), 0);
}

TEST_F(FileServiceListingTest, PcFoldersAndFilesPageAndSearch) {
    const std::string folder = freshFolder("pc");
    auto& tree = *devices().pcTree;
    // The folders are added out of order (d1, d3, d2) so the name sort can be seen: a page of 2
    // gives d1 and d2, and offset 2 gives d3.
    for (const char* name : {"d1", "d3", "d2"}) tree.addPcFolder(folder + "\\" + name);
    tree.addPcFile(folder + "\\report.txt", "r");
    // The file inside d1 shows up only in the keyword search. The plain file listing of the folder
    // returns report.txt alone.
    tree.addPcFile(folder + "\\d1\\deep report.doc", "d");

    PathListRequest rq;
    rq.path = Utf8ToWide(folder);
    rq.limit = 2;
    rq.asc = true;
    EXPECT_EQ(names(pathPage(TASK_LIST_FOLDERS, rq)["data"], "name"), (Names{"d1", "d2"}));
    Json::Value params = lastPcParams("getFileListBySplitScreen");
    // folder 1 asks getFileListBySplitScreen for subfolders, and folder 0 asks the same endpoint
    // for files.
    EXPECT_EQ(params["folder"].asInt(), 1);
    EXPECT_EQ(params["path"].asString(), folder);
    // asc must go out as a JSON boolean, not as a string or a number.
    EXPECT_TRUE(params["asc"].isBool());
    rq.offset = 2;
    EXPECT_EQ(names(pathPage(TASK_LIST_FOLDERS, rq)["data"], "name"), (Names{"d3"}));

    rq.offset = 0;
    rq.limit = 100;
    EXPECT_EQ(names(pathPage(TASK_LIST_FOLDER_FILES, rq)["data"], "name"), (Names{"report.txt"}));
    EXPECT_EQ(lastPcParams("getFileListBySplitScreen")["folder"].asInt(), 0);

    rq.keyword = L"report";
    EXPECT_EQ(names(pathPage(TASK_LIST_FOLDER_FILES, rq)["data"], "name"),
              (Names{"deep report.doc", "report.txt"}));
    EXPECT_EQ(lastPcParams("searchFileBySplitScreen")["keyword"].asString(), "report");
}

// First case: the hardware device answers searchFiles with an error code. The failure comes back
// under TASK_LIST_FAILED with filePane set, the device's message text, and the device and label of
// the request.
TEST_F(FileServiceListingTest, FailuresReachTheRightPaneWithTheirText) {
    devices().hw->setFault("searchFiles", qmsim::FaultSwitch{qmsim::FaultKind::ErrorCode, 2009, 0, 1});
    ph().postTask(TASK_LIST_LABEL_FILES, new LabelListRequest{devices().hwId, "2", 0, 100, SORT_TYPE_NAME, false, L""});
    auto failed = outbox().waitResults(TASK_LIST_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].as<ListFailure>()->filePane);
    EXPECT_NE(failed[0].as<ListFailure>()->text.find(L"未找到文件"), std::wstring::npos);
    // It names the place it was for, as a page does.
    EXPECT_EQ(failed[0].as<ListFailure>()->faccId, devices().hwId);
    EXPECT_EQ(failed[0].as<ListFailure>()->labelId, "2");

    outbox().clear();
    // Second case: the device id is unknown, so there is no channel to it. The folder pane gets
    // the fixed connection text, with filePane false and the device id it was asked for.
    auto unreachable = new PathListRequest;
    unreachable->faccId = "vkpnosuchdevice";
    ph().postTask(TASK_LIST_FOLDERS, unreachable, LINK_GROUP_MAIN_VIEW);
    failed = outbox().waitResults(TASK_LIST_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].as<ListFailure>()->filePane);
    EXPECT_EQ(failed[0].as<ListFailure>()->text, L"当前网络无法连接NAS");
    EXPECT_EQ(failed[0].as<ListFailure>()->faccId, "vkpnosuchdevice");
}

// ---- folder trees and the picker

TEST_F(FileServiceListingTest, TreeFetchesEveryPageAndNamesTheParents) {
    // One node gets 250 children. The tree fetches pages of 100 at offsets 0, 100 and 200, the
    // last page holds 50, and appended is false only on the first page.
    auto& tree = *devices().hwTree;
    const long long parent = freshLabel("tree");
    const long long node = tree.addLabel(parent, "big");
    for (int i = 0; i < 250; ++i) tree.addLabel(node, "child" + std::to_string(1000 + i));

    ph().postTaskFifo(TASK_LIST_TREE_CHILDREN, treeRq(devices().hwId, std::to_string(node)));
    auto pages = outbox().waitResults(TASK_LIST_TREE_CHILDREN, 3);
    // Waiting for idle and then reading the results again catches any fourth page still on its
    // way, so the count of three is final.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    pages = outbox().results(TASK_LIST_TREE_CHILDREN);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TreeChildrenResult* r = pages[i].as<TreeChildrenResult>();
        EXPECT_EQ(r->offset, i * 100);
        EXPECT_EQ(r->appended, i != 0);
        // Every page names the same parent, the label the node is filed under, as a wide string.
        EXPECT_EQ(r->parents, std::vector<std::wstring>{Utf8ToWide(std::to_string(parent))});
    }
    EXPECT_EQ(pages[2].as<TreeChildrenResult>()->answer["labels"].size(), 50u);
    // One getParentOrSonLabels request per page, and no extra request to find the parents.
    EXPECT_EQ(devices().hw->requestCount("getParentOrSonLabels"), 3);

    // A label filed directly under the root has no listed parents: "0".
    outbox().clear();
    const long long top = tree.addLabel(0, "top" + std::to_string(node));
    ph().postTaskFifo(TASK_LIST_TREE_CHILDREN, treeRq(devices().hwId, std::to_string(top)));
    auto one = outbox().waitResults(TASK_LIST_TREE_CHILDREN);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].as<TreeChildrenResult>()->parents, std::vector<std::wstring>{L"0"});
}

// A device that answers every entry to a request for one page: the page
// keeps what was asked for, in every view that lists.
TEST_F(FileServiceListingTest, ADeviceIgnoringThePageSizeGivesOnlyTheAskedPage) {
    // Both simulated trees get 300 labels or folders plus 300 files, so offsets beyond the first
    // page exist in every view.
    auto& hw = *devices().hwTree;
    auto& pc = *devices().pcTree;
    // Restore turns page-size handling back on for both trees even when an ASSERT leaves the test
    // early, so later tests in the fixture see trees that honour the limit.
    struct Restore {
        qmsim::SimFileTree& a;
        qmsim::SimFileTree& b;
        ~Restore() {
            a.ignorePageSize(false);
            b.ignorePageSize(false);
        }
    } restore{hw, pc};
    const long long label = freshLabel("ignores-limit");
    const std::string folder = freshFolder("ignores-limit");
    for (int i = 0; i < 300; ++i) {
        const std::string name = "n" + std::to_string(1000 + i);
        hw.addLabel(label, name);
        hw.addFile(label, name + ".txt", "x");
        pc.addPcFolder(folder + "\\" + name);
        pc.addPcFile(folder + "\\" + name + ".txt", "x");
    }
    // From here on, the simulated devices answer with every entry whatever limit is sent, so the
    // engine must cut out the asked page itself. Offset 10 with limit 100 must start at n1010,
    // which is 1000 + 10.
    hw.ignorePageSize();
    pc.ignorePageSize();

    LabelListRequest lrq;
    lrq.labelId = std::to_string(label);
    lrq.limit = 100;
    lrq.asc = true;
    lrq.offset = 10;
    Json::Value labels = labelPage(TASK_LIST_LABELS, lrq)["labels"];
    ASSERT_EQ(labels.size(), 100u);
    EXPECT_EQ(labels[0]["name"].asString(), "n1010");
    EXPECT_EQ(labelPage(TASK_LIST_LABEL_FILES, lrq)["contents"].size(), 100u);
    PathListRequest prq;
    prq.path = Utf8ToWide(folder);
    prq.limit = 100;
    prq.asc = true;
    EXPECT_EQ(pathPage(TASK_LIST_FOLDERS, prq)["data"].size(), 100u);
    EXPECT_EQ(pathPage(TASK_LIST_FOLDER_FILES, prq)["data"].size(), 100u);
    // The request to the PC still carries limit 100, even though that device ignores it.
    EXPECT_EQ(lastPcParams("getFileListBySplitScreen")["limit"].asInt(), 100);

    // The folder tree walks its pages and each keeps its hundred.
    ph().postTaskFifo(TASK_LIST_TREE_CHILDREN, treeRq(devices().hwId, std::to_string(label)));
    ASSERT_EQ(outbox().waitResults(TASK_LIST_TREE_CHILDREN, 3).size(), 3u);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    const auto pages = outbox().results(TASK_LIST_TREE_CHILDREN);
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) EXPECT_EQ(page.as<TreeChildrenResult>()->answer["labels"].size(), 100u);
}

// A device that sends a whole folder, longer than an answer may be, to a
// request for one page: the page is read out of it all the same, and only
// an answer whose page itself is too long is refused, saying so.
TEST_F(FileServiceListingTest, AnAnswerLongerThanTheLimitStillGivesItsPage) {
    auto& hw = *devices().hwTree;
    auto& pc = *devices().pcTree;
    struct Restore {
        qmsim::SimFileTree& a;
        qmsim::SimFileTree& b;
        // saved holds the HTTP limits from before the test, and the destructor puts them back.
        HttpLimits saved = GetDefaultHttpLimits();
        ~Restore() {
            a.ignorePageSize(false);
            b.ignorePageSize(false);
            SetDefaultHttpLimits(saved);
        }
    } restore{hw, pc};
    const long long label = freshLabel("too-long");
    const std::string folder = freshFolder("too-long");
    for (int i = 0; i < 1500; ++i) {
        // Each name is 39 characters once ".txt" is added. Across 1500 entries, the names alone
        // are about 58,500 bytes before any other field.
        const std::string name = "entry-with-a-long-enough-name-" + std::to_string(10000 + i);
        hw.addFile(label, name + ".txt", "x");
        pc.addPcFile(folder + "\\" + name + ".txt", "x");
    }
    hw.ignorePageSize();
    pc.ignorePageSize();
    // Each whole answer is several times this; a page of 100 is well below.
    HttpLimits limits = restore.saved;
    // The body limit drops to 64 KiB, below the size of one full answer.
    limits.bodyBytes = 64 * 1024;
    SetDefaultHttpLimits(limits);

    LabelListRequest lrq;
    lrq.labelId = std::to_string(label);
    lrq.limit = 100;
    lrq.asc = true;
    // Offset 200 must start at entry 10000 + 200, and count still reports all 1500.
    lrq.offset = 200;
    const Json::Value files = labelPage(TASK_LIST_LABEL_FILES, lrq);
    ASSERT_EQ(files["contents"].size(), 100u) << files;
    EXPECT_EQ(files["contents"][0]["file_name"].asString(), "entry-with-a-long-enough-name-10200.txt");
    EXPECT_EQ(files["count"].asInt64(), 1500);
    PathListRequest prq;
    prq.path = Utf8ToWide(folder);
    prq.limit = 100;
    // Offset 1450 of 1500 leaves 50 entries, which is fewer than the limit of 100.
    prq.offset = 1450;
    const Json::Value pcFiles = pathPage(TASK_LIST_FOLDER_FILES, prq);
    ASSERT_EQ(pcFiles["data"].size(), 50u) << pcFiles;
    EXPECT_EQ(pcFiles["count"].asInt64(), 1500);

    // A page that is itself longer than an answer may be.
    outbox().clear();
    // A limit of 1000 makes the page itself exceed the body limit. faccId is set by hand because
    // this request is posted directly, not through labelPage.
    lrq.limit = 1000;
    lrq.faccId = devices().hwId;
    ph().postTask(TASK_LIST_LABEL_FILES, new LabelListRequest(lrq));
    auto failed = outbox().waitResults(TASK_LIST_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].as<ListFailure>()->text, L"设备返回的数据过大");
    // The failure replaces the page, and no TASK_LIST_LABEL_FILES result is delivered.
    EXPECT_TRUE(outbox().results(TASK_LIST_LABEL_FILES).empty());
}

// Three cases: a fresh folder's parent is its root Q:\\, the root's parent is empty, and the empty
// path (the device level) also has an empty parent.
TEST_F(FileServiceListingTest, PcTreeParentsComeFromTheSharedRoots) {
    const std::string folder = freshFolder("t");
    struct Case {
        std::wstring node;
        std::wstring parent;
    } cases[] = {{Utf8ToWide(folder), L"Q:\\"}, {L"Q:\\", L""}, {L"", L""}};
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure with the node being tested.
        SCOPED_TRACE(WideToUtf8(c.node));
        outbox().clear();
        auto rq = new TreeChildrenRequest;
        rq->faccId = devices().pcId;
        rq->path = c.node;
        ph().postTaskFifo(TASK_LIST_TREE_CHILDREN, rq);
        auto pages = outbox().waitResults(TASK_LIST_TREE_CHILDREN);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].as<TreeChildrenResult>()->parents, std::vector<std::wstring>{c.parent});
    }
}

// For an unreachable device, a tree node fails under TASK_TREE_NODE_FAILED with its label id, and
// no children page is sent.
TEST_F(FileServiceListingTest, TreeNodeOfAnUnreachableDeviceFails) {
    ph().postTaskFifo(TASK_LIST_TREE_CHILDREN, treeRq("vkhnosuchdevice", "17"));
    auto failed = outbox().waitResults(TASK_TREE_NODE_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].as<TreeNodeNotice>()->labelId, "17");
    EXPECT_TRUE(outbox().results(TASK_LIST_TREE_CHILDREN).empty());
}

// At the PC's device level, the picker gives exactly one answer with the two roots, from one
// getRootPath request. Waiting for idle and reading again shows that no second answer follows.
TEST_F(FileServiceListingTest, PickerAnswersEachNodeOnceOrWithNullChildren) {
    ph().postTask(TASK_LIST_PICKER_CHILDREN, new DeviceText{devices().pcId, L""});
    auto root = outbox().waitResults(TASK_LIST_PICKER_CHILDREN);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    root = outbox().results(TASK_LIST_PICKER_CHILDREN);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].as<PickerChildrenResult>()->children.size(), 2u);
    EXPECT_EQ(devices().pc->requestCount("getRootPath"), 1);

    outbox().clear();
    // For an unknown device, the picker still answers under its own task id, with null children
    // and failed set to 1, not through a separate failure task.
    ph().postTask(TASK_LIST_PICKER_CHILDREN, new DeviceText{"vkhnosuchdevice", L"5"});
    auto failed = outbox().waitResults(TASK_LIST_PICKER_CHILDREN);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].as<PickerChildrenResult>()->children.isNull());
    EXPECT_EQ(failed[0].as<PickerChildrenResult>()->failed, 1);
}

// ---- breadcrumbs and display paths

std::vector<std::string> labelIds(const PathNodeList& list) {
    // The label ids of the breadcrumb, in crumb order, device root first.
    std::vector<std::string> out;
    for (const BrowseLocation& l : list.nodes) out.push_back(l.label_id);
    return out;
}

TEST_F(FileServiceListingTest, HardwareBreadcrumbWalksUpToTheSpace) {
    auto& tree = *devices().hwTree;
    // The crumb runs from "0" through label 2, nine and seventeen. getFolderDetails is asked three
    // times, once for each level below the device root.
    const long long nine = tree.addLabel(2, "nine");
    const long long seventeen = tree.addLabel(nine, "seventeen");
    auto rq = new NavigateRequest;
    rq->facc_id = devices().hwId;
    rq->label_id = Utf8ToWide(std::to_string(seventeen));
    ph().postTask(TASK_GET_PATH_INFO, rq, LINK_GROUP_NAVIGATOR);
    auto got = outbox().waitResults(TASK_PATH_INFO_RESULT);
    ASSERT_EQ(got.size(), 1u);
    const PathNodeList& list = *got[0].as<PathNodeList>();
    EXPECT_EQ(labelIds(list), (Names{"0", "2", std::to_string(nine), std::to_string(seventeen)}));
    // The first crumb is the device itself: its display name, with a null node.
    EXPECT_EQ(list.nodes[0].name, ph().getDeviceDisplayName(devices().hwId));
    EXPECT_TRUE(list.nodes[0].node.isNull());
    EXPECT_EQ(list.nodes[3].parent_label_id, std::to_string(nine));
    EXPECT_EQ(devices().hw->requestCount("getFolderDetails"), 3);

    // getFolderLabelPath joins the names from label 2 downward with backslashes. getFileLabelPath
    // adds the file name to the path of the label the file is filed under.
    EXPECT_EQ(ph().getFolderLabelPath(TASK_LOCATE_TASK, devices().hwId, std::to_string(seventeen)),
              L"共享空间\\nine\\seventeen");
    const long long file = tree.addFile(seventeen, "f.txt", "x");
    EXPECT_EQ(ph().getFileLabelPath(devices().hwId, std::to_string(file)), L"共享空间\\nine\\seventeen\\f.txt");
}

// A label filed under two parents lies below the labels of both ways up;
// the paste check hands them back with its ticket.
TEST_F(FileServiceListingTest, LabelAncestorsFollowEveryParent) {
    // d is filed under c and, once addLabelParent is called, also under x. Walking up both ways
    // gives 2, a, x and c.
    auto& tree = *devices().hwTree;
    const long long a = tree.addLabel(2, "a");
    const long long x = tree.addLabel(a, "x");
    const long long c = tree.addLabel(2, "c");
    const long long d = tree.addLabel(c, "d");
    ASSERT_TRUE(tree.addLabelParent(d, x));
    auto check = new PasteCheckJob;
    check->ticket = 41;
    check->facc_id = devices().hwId;
    check->label_id = std::to_string(d);
    ph().postTaskFifo(TASK_PASTE_CHECK, check);
    auto got = outbox().waitResults(TASK_PASTE_CHECK);
    ASSERT_EQ(got.size(), 1u);
    const PasteCheckJob& back = *got[0].as<PasteCheckJob>();
    EXPECT_EQ(back.ticket, 41u);
    EXPECT_TRUE(back.known);
    const std::set<std::string> above(back.ancestors.begin(), back.ancestors.end());
    // Comparing sets ignores order, and the size check that follows catches label 2 being listed
    // once for each way up.
    EXPECT_EQ(above, (std::set<std::string>{"2", std::to_string(a), std::to_string(x), std::to_string(c)}));
    EXPECT_EQ(back.ancestors.size(), above.size()) << "a label named twice";

    // A label the device does not know: no answer to go by.
    std::vector<std::string> none;
    // For a label the device does not know, getLabelAncestors returns false and leaves the output
    // vector empty.
    EXPECT_FALSE(ph().getLabelAncestors(TASK_PASTE_CHECK, devices().hwId, "987654321", none));
    EXPECT_TRUE(none.empty());
}

// A navigator request of a new place posted while the breadcrumb of the
// previous place is still being fetched. The echo's worker is held until the
// breadcrumb worker is done: the old breadcrumb must not take the group from
// the newer request, so the echo arrives and the old breadcrumb is dropped.
namespace heldecho {
// The state shared between the thread starter, the fake getFolderDetails handler and the test.
// asked and released are guarded by m. holdNavigate makes starter skip the TASK_NAVIGATE worker,
// and navigateHeld records that a start was skipped.
std::mutex m;
std::condition_variable cv;
bool asked = false;
bool released = false;
std::atomic<bool> holdNavigate{false};
std::atomic<bool> navigateHeld{false};

// The thread starter installed on the engine. While holding, it reports success for TASK_NAVIGATE
// without starting a thread, so the test can start that worker itself later. Every other task
// starts a thread as usual.
bool starter(TaskEngine* engine, int taskId, bool fifo) {
    if (taskId == TASK_NAVIGATE && holdNavigate) {
        navigateHeld = true;
        return true;  // started by the test later
    }
    return TaskEngine::startStdThread(engine, taskId, fifo);
}
}  // namespace heldecho

TEST_F(FileServiceListingTest, AnOlderBreadcrumbNeverCostsANewerPlaceItsEcho) {
    using namespace heldecho;
    // The namespace-scope flags keep their values between tests, so they are reset first.
    asked = released = false;
    navigateHeld = false;
    holdNavigate = true;
    ph().engine().setThreadStarter(&starter);
    devices().hw->addDeviceEndpoint("getFolderDetails", [](qmsim::SimRequest&, qmsim::SimReply& rp) {
        std::unique_lock<std::mutex> lk(m);
        asked = true;
        cv.notify_all();
        // The handler blocks until released. The 60 s timeout keeps a failing test from hanging
        // for ever.
        cv.wait_for(lk, 60s, [] { return released; });
        rp.json["code"] = 0;
        rp.json["label"]["label_id"] = 2;
        rp.json["label"]["name"] = "space";
    });
    auto release = [] {
        std::lock_guard<std::mutex> g(m);
        released = true;
        cv.notify_all();
    };
    // Whatever fails below, the device answers again, and the held worker runs.
    struct Restore {
        std::function<void()> release;
        ~Restore() {
            release();
            holdNavigate = false;
            ph().engine().setThreadStarter(nullptr);
            // exchange(false) makes sure the held navigate worker is started at most once, whether
            // here or in the test body.
            if (navigateHeld.exchange(false)) TaskEngine::startStdThread(&ph().engine(), TASK_NAVIGATE, false);
            qmsim::registerSimFileEndpoints(*devices().hw, devices().hwTree);
        }
    } restore{release};

    auto older = new NavigateRequest;
    older->facc_id = devices().hwId;
    older->label_id = L"2";
    // The older breadcrumb request blocks inside the fake getFolderDetails. The newer navigate is
    // posted only once that handler reports that it was asked.
    ph().postTask(TASK_GET_PATH_INFO, older, LINK_GROUP_NAVIGATOR);
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, 60s, [] { return asked; }));
    }
    auto newer = new NavigateRequest;
    newer->facc_id = devices().hwId;
    newer->parent_label_id = L"2";
    newer->label_id = L"105";
    ph().postTask(TASK_NAVIGATE, newer, LINK_GROUP_NAVIGATOR);
    // The starter must already have been called by postTask, so the navigate worker is known to be
    // held at this point.
    ASSERT_TRUE(navigateHeld);
    release();
    // Wait until the breadcrumb queue is idle, so the old breadcrumb worker has finished before
    // the navigate worker starts.
    ASSERT_TRUE(outbox().waitFor([] { return !ph().engine().isQueueBusy(TASK_GET_PATH_INFO); }));
    navigateHeld = false;
    TaskEngine::startStdThread(&ph().engine(), TASK_NAVIGATE, false);

    auto echo = outbox().waitResults(TASK_NAVIGATE);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].as<NavigateRequest>()->label_id, L"105");
    // The echo names label 105, and the stale breadcrumb for label 2 is never delivered.
    EXPECT_TRUE(outbox().results(TASK_PATH_INFO_RESULT).empty());
}

TEST_F(FileServiceListingTest, PcBreadcrumbStopsAtTheTopPath) {
    const std::string a = freshFolder("a");
    devices().pcTree->addPcFolder(a + "\\b");
    auto rq = new NavigateRequest;
    rq->facc_id = devices().pcId;
    rq->path = Utf8ToWide(a + "\\b");
    rq->top_path = Utf8ToWide(a);
    ph().postTask(TASK_GET_PATH_INFO, rq, LINK_GROUP_NAVIGATOR);
    auto got = outbox().waitResults(TASK_PATH_INFO_RESULT);
    ASSERT_EQ(got.size(), 1u);
    const auto& nodes = got[0].as<PathNodeList>()->nodes;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].path, L"");
    EXPECT_EQ(nodes[1].path, Utf8ToWide(a));
    EXPECT_EQ(nodes[1].parent_path, L"Q:\\");
    EXPECT_EQ(nodes[2].path, Utf8ToWide(a + "\\b"));
    EXPECT_EQ(nodes[2].parent_path, L"");
}

TEST_F(FileServiceListingTest, LabelWalksStopAtACycleInTheDeviceData) {
    // A device whose labels 7 and 8 name each other as parents.
    devices().hw->addDeviceEndpoint("getFolderDetails", [](qmsim::SimRequest& rq, qmsim::SimReply& rp) {
        // The fake answer names the other label (7 ↔ 8) as the direct parent, and under
        // parent_labels lists that other label with this one as its parent. Following parents
        // therefore never reaches the root.
        const std::string id = rq.params["label_id"].asString();
        const std::string other = id == "7" ? "8" : "7";
        rp.json["code"] = 0;
        rp.json["label"]["label_id"] = Json::Int64(std::stoll(id));
        rp.json["label"]["name"] = "L" + id;
        Json::Value parent;
        parent["label_id"] = Json::Int64(std::stoll(other));
        parent["label_name"] = "L" + other;
        rp.json["label"]["direct_parent_labels"].append(parent);
        Json::Value above;
        above["label_id"] = Json::Int64(std::stoll(other));
        above["name"] = "L" + other;
        Json::Value back;
        back["label_id"] = Json::Int64(std::stoll(id));
        back["label_name"] = "L" + id;
        above["direct_parent_labels"].append(back);
        rp.json["parent_labels"].append(above);
    });
    auto rq = new NavigateRequest;
    rq->facc_id = devices().hwId;
    rq->label_id = L"7";
    // All three walks (breadcrumb, display path and ancestors) run against the cyclic answers and
    // must end.
    ph().postTask(TASK_GET_PATH_INFO, rq, LINK_GROUP_NAVIGATOR);
    auto got = outbox().waitResults(TASK_PATH_INFO_RESULT);
    const std::wstring path = ph().getFolderLabelPath(TASK_LOCATE_TASK, devices().hwId, "7");
    std::vector<std::string> above;
    const bool aboveKnown = ph().getLabelAncestors(TASK_PASTE_CHECK, devices().hwId, "7", above);
    // The endpoints are restored before the assertions, so a failing ASSERT cannot leave the
    // cyclic handler in place.
    qmsim::registerSimFileEndpoints(*devices().hw, devices().hwTree);  // the tree's own answers again

    ASSERT_EQ(got.size(), 1u);
    // The crumb holds only the labels reached before the cycle, without the "0" root.
    EXPECT_EQ(labelIds(*got[0].as<PathNodeList>()), (Names{"8", "7"}));  // no root: the walk failed
    // The display path comes back as the fixed error text.
    EXPECT_EQ(path, L"[查询异常]");
    EXPECT_TRUE(aboveKnown);
    // The ancestors still count as known, and 7 is not listed as its own ancestor.
    EXPECT_EQ(above, Names{"8"});
}

}  // namespace
