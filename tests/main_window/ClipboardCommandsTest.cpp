// Copy, cut and paste: what a selection puts on the clipboard, and what a
// paste makes of the clipboard (hostile texts included) before anything
// reaches the task engine.
#include "dispatch/ShellTestSupport.h"

#include "engine/Clipboard.h"
#include "engine/FileServiceCommon.h"
#include "engine/HttpResult.h"
#include "engine/UiHooks.h"
#include "engine/ProcessHelper.h"
#include "engine/TaskEngine.h"
#include "results/TaskIds.h"
#include "ui_routines/Paste.h"
#include "ui_routines/BrowseSelection.h"
#include "main_window/MainWindow.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIClipboard.h"
#include "platform/ui/UIDefs.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"
#include "shell/ShellStart.h"

#include <gtest/gtest.h>

#include <optional>
#include <json/reader.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include "support/ParseJson.h"
#include "main_window/MainWindowFamily.h"
#include "support/HostFakes.h"
#include "support/PasteRecorder.h"

namespace {

// A place on a hardware device, given by device and label. The defaults name a device Input treats
// as bound and the label that kHwLabels gives as its parent.
BrowseLocation HwPlace(const char* device = "vkh1", const char* label = "12")
{
    BrowseLocation l;
    l.facc_id = device;
    l.label_id = label;
    return l;
}

// A place on a PC-hosted device, given by a path; an empty path is the device root, which
// PlacesAndLimits expects to be refused.
BrowseLocation PcPlace(const wchar_t* path, const char* device = "vkp1")
{
    BrowseLocation l;
    l.facc_id = device;
    l.path = path;
    return l;
}

// hasJson is false whenever the text does not parse, e.g. "hello" or "", so the plan then sees no
// list. The predicates are fixed for every test: four devices are bound (vkh1, vkh2, vkp1, vkp2),
// only label "5" is a system (type) label, and a path counts as a directory when it contains
// "dir".
PasteInput Input(const BrowseLocation& here, const char* clipboard)
{
    PasteInput in;
    in.location = here;
    in.hasJson = Json::Reader().parse(clipboard, in.json);
    in.isBoundDevice = [](const std::string& id) { return id == "vkh1" || id == "vkh2" || id == "vkp1" || id == "vkp2"; };
    in.isSystemLabel = [](const std::string& id) { return id == "5"; };
    in.isDirectory = [](const std::wstring& p) { return p.find(L"dir") != std::wstring::npos; };
    return in;
}

// A copy of two labels out of label 12 on vkh1; one id is a string and one a number, and
// SameHardwareDeviceCopiesAndMoves expects both to be accepted.
const char* kHwLabels = R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a","type":0},
    {"label_id":31,"name":"b","type":1}],"is_copy":true,"is_file":false,"parent_label_id":"12"})";

// Every text here plans nothing and leaves the clipboard alone; only text that is not JSON at all
// raises a toast, while JSON that is not a valid client list stays silent.
TEST(PastePlanTest, ClipboardTextsThatAreNotTheClientsListDoNothing)
{
    struct Case {
        const char* name;
        const char* text;
        const wchar_t* toast;  // nullptr: silent
    };
    const Case cases[] = {
        {"plain text", "hello", L"没有可粘贴的内容"},
        {"a number", "42", nullptr},
        {"an array", "[1,2]", nullptr},
        {"no device", R"({"infos":[],"is_copy":true})", nullptr},
        {"null device", R"({"facc_id":null,"infos":[]})", nullptr},
        {"device not bound", R"({"facc_id":"vkh9","infos":[{"label_id":"30","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"device id a number", R"({"facc_id":7,"infos":[{"label_id":"30","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"is_copy as text", R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a"}],"is_copy":"true","is_file":false,"parent_label_id":"12"})", nullptr},
        {"is_copy as number", R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a"}],"is_copy":0,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"is_file missing", R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a"}],"is_copy":true,"parent_label_id":"12"})", nullptr},
        {"infos not an array", R"({"facc_id":"vkh1","infos":{"a":1},"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"item not an object", R"({"facc_id":"vkh1","infos":["30"],"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"label id not decimal", R"({"facc_id":"vkh1","infos":[{"label_id":"30 OR 1=1","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"label id negative", R"({"facc_id":"vkh1","infos":[{"label_id":-3,"name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"12"})", nullptr},
        {"parent not a label id", R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"../1"})", nullptr},
        {"file without file_id", R"({"facc_id":"vkh1","infos":[{"file_name":"a"}],"is_copy":true,"is_file":true,"parent_label_id":"12"})", nullptr},
        {"pc item without path", R"({"facc_id":"vkp1","infos":[{"name":"a"}],"is_copy":true,"is_file":true,"parent_label_id":""})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case pastes at the same valid place, so only the clipboard text decides the
        // outcome.
        PastePlan plan = PlanPaste(Input(HwPlace(), c.text));
        EXPECT_FALSE(plan.sends());
        EXPECT_FALSE(plan.emptyClipboard);
        // A null toast in the table is compared as the empty string.
        EXPECT_EQ(plan.toast, c.toast ? c.toast : L"");
    }
}

TEST(PastePlanTest, PlacesAndLimits)
{
    // Home: nothing at all.
    EXPECT_EQ(PlanPaste(Input(BrowseLocation{}, kHwLabels)).toast, L"");
    // A device root refuses, local files included.
    PasteInput root = Input(HwPlace("vkh1", "0"), kHwLabels);
    // Label "0" is the device root; even local files are refused there with the root toast.
    root.localFiles = {L"/home/u/a.txt"};
    EXPECT_EQ(PlanPaste(root).toast, L"不支持复制(移动)目录到根目录下!");
    EXPECT_EQ(PlanPaste(Input(PcPlace(L""), kHwLabels)).toast, L"不支持复制(移动)目录到根目录下!");

    PasteInput files = Input(HwPlace(), kHwLabels);
    // Exactly 1000 local files are accepted and go to the current label as one upload job; the
    // 1001st, pushed at 203, turns the plan into a refusal that sends nothing.
    files.localFiles.assign(1000, L"/home/u/a.txt");
    PastePlan plan = PlanPaste(files);  // local files win over the list
    ASSERT_NE(plan.jobAs<AddUploadJob>(), nullptr);
    EXPECT_EQ(plan.jobAs<AddUploadJob>()->paths.size(), 1000u);
    EXPECT_EQ(plan.jobAs<AddUploadJob>()->destination, L"12");
    files.localFiles.push_back(L"/home/u/b.txt");
    EXPECT_EQ(PlanPaste(files).toast, L"单次最多只能操作1000个文件/目!");
    EXPECT_FALSE(PlanPaste(files).sends());

    // Folders do not go into a type folder; plain files do.
    PasteInput typed = Input(HwPlace("vkh1", "5"), "");
    // Label "5" is the system label under Input, and "/home/u/dir" counts as a directory there, so
    // one folder refuses the whole set; "" leaves hasJson false, so only local files count.
    typed.localFiles = {L"/home/u/a.txt", L"/home/u/dir"};
    EXPECT_EQ(PlanPaste(typed).toast, L"不支持复制(移动)目录到类型目录!");
    typed.localFiles = {L"/home/u/a.txt"};
    EXPECT_NE(PlanPaste(typed).jobAs<AddUploadJob>(), nullptr);

    // Builds a list of n file entries. The client list's limit is 100, which is lower than the
    // 1000 allowed for local files: 100 is sent and 101 is refused.
    auto itemsOf = [](int n) {
        Json::Value v = ParseJson(R"({"facc_id":"vkh1","is_copy":true,"is_file":true,"parent_label_id":"12"})");
        v["infos"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < n; ++i) v["infos"].append(ParseJson(R"({"file_id":7,"file_name":"f"})"));
        return v;
    };
    PasteInput many = Input(HwPlace("vkh1", "13"), "");
    // hasJson is set by hand because json is built in code rather than parsed from text.
    many.hasJson = true;
    many.json = itemsOf(100);
    EXPECT_TRUE(PlanPaste(many).sends());
    many.json = itemsOf(101);
    EXPECT_EQ(PlanPaste(many).toast, L"单次最多只能操作100个文件/目录");
}

TEST(PastePlanTest, SameHardwareDeviceCopiesAndMoves)
{
    // Same device, different label (40): a single NasOperationJob on vkh1's queue.
    PastePlan plan = PlanPaste(Input(HwPlace("vkh1", "40"), kHwLabels));
    EXPECT_EQ(plan.toast, L"已粘贴");
    // A copy keeps its list on the clipboard so it can be pasted again.
    EXPECT_FALSE(plan.emptyClipboard);
    const NasOperationJob* job = plan.jobAs<NasOperationJob>();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->facc_id, "vkh1");  // posted on the device's own queue (FileActionsDeviceTest)
    EXPECT_EQ(job->source_parent, L"12");
    EXPECT_EQ(job->destination, L"40");
    EXPECT_TRUE(job->is_copy);
    // Keys are the item ids as wide strings (31 arrives as a number); the bool is false here
    // because the list has is_file false, and FileNamed30 later shows true for files.
    EXPECT_EQ(job->items, (std::map<std::wstring, bool>{{L"30", false}, {L"31", false}}));

    // A cut of system labels only is refused and leaves the clipboard as it
    // was; a cut that is posted empties it.
    const char* cutSystem = R"({"facc_id":"vkh1","infos":[{"label_id":"3","name":"a","type":4}],
        "is_copy":false,"is_file":false,"parent_label_id":"0"})";
    // Label 3 with type 4 is refused as a system label even though Input's predicate only names
    // "5", so this refusal comes from the list item itself.
    plan = PlanPaste(Input(HwPlace("vkh1", "40"), cutSystem));
    EXPECT_EQ(plan.toast, L"不支持对系统目录进行移动操作");
    EXPECT_TRUE(plan.isError);
    EXPECT_FALSE(plan.emptyClipboard);
    // The same two labels as a cut; once it is planned to be posted, the clipboard is to be
    // emptied.
    Json::Value cut = ParseJson(kHwLabels);
    cut["is_copy"] = false;
    PasteInput posted = Input(HwPlace("vkh1", "40"), "");
    posted.hasJson = true;
    posted.json = cut;
    EXPECT_TRUE(PlanPaste(posted).emptyClipboard);
    EXPECT_FALSE(plan.sends());

    const char* mixed = R"({"facc_id":"vkh1","infos":[{"label_id":"3","name":"a","type":4},{"label_id":"30","name":"b"}],
        "is_copy":true,"is_file":false,"parent_label_id":"0"})";
    plan = PlanPaste(Input(HwPlace("vkh1", "40"), mixed));
    EXPECT_EQ(plan.toast, L"已粘贴 [不支持对系统目录进行复制操作，将会过滤系统目录]");
    EXPECT_EQ(plan.jobAs<NasOperationJob>()->items.size(), 2u);
}

// A hardware label pasted into itself or into a label below it (the
// breadcrumb of the current place) is left out; with nothing else to paste
// the paste is refused and a cut stays on the clipboard.
TEST(PastePlanTest, HardwareLabelIntoItselfOrBelowItIsRefused)
{
    // chain is the current place's breadcrumb, given as labelChain; an empty items map means the
    // case expects a refusal.
    struct Case {
        const char* name;
        const char* place;
        std::vector<std::string> chain;
        const char* clipboard;
        const wchar_t* toast;
        std::map<std::wstring, bool> items;  // empty: nothing posted
    };
    const char* cutA = R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a","type":0}],
        "is_copy":false,"is_file":false,"parent_label_id":"12"})";
    // A file whose id equals the destination label's id; files are not compared with the place, so
    // it is still posted (as true, a file).
    const char* fileNamed30 = R"({"facc_id":"vkh1","infos":[{"file_id":"30","file_name":"a"}],
        "is_copy":false,"is_file":true,"parent_label_id":"12"})";
    const char* systemAndA = R"({"facc_id":"vkh1","infos":[{"label_id":"3","name":"s","type":4},
        {"label_id":"30","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})";
    // Into itself is refused even with no breadcrumb, because the place id equals the item id.
    // Beside it has no 30 in the chain, so it is sent. One of two drops 30, keeps 31 and adds the
    // filter notice. In the last case, 30 is dropped and only the system label is left, which
    // gives the system refusal.
    const Case cases[] = {
        {"into itself", "30", {}, cutA, L"目标文件夹是源文件夹的子文件夹", {}},
        {"into a sub-label", "45", {"1", "12", "30", "44", "45"}, cutA, L"目标文件夹是源文件夹的子文件夹", {}},
        {"beside it", "45", {"1", "12", "44", "45"}, cutA, L"已粘贴", {{L"30", false}}},
        {"one of two into itself", "30", {"1", "12", "30"}, kHwLabels,
         L"已粘贴 [将会过滤目标与源文件夹存在包含关系的文件夹]", {{L"31", false}}},
        {"a file is no label", "30", {"1", "12", "30"}, fileNamed30, L"已粘贴", {{L"30", true}}},
        {"the rest is a system label", "30", {}, systemAndA, L"不支持对系统目录进行复制操作", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteInput in = Input(HwPlace("vkh1", c.place), c.clipboard);
        in.labelChain = c.chain;
        const PastePlan plan = PlanPaste(in);
        EXPECT_EQ(plan.toast, c.toast);
        // A refused plan is an error that sends nothing and, for a cut, keeps the clipboard.
        if (c.items.empty()) {
            EXPECT_FALSE(plan.sends());
            EXPECT_TRUE(plan.isError);
            EXPECT_FALSE(plan.emptyClipboard) << "a refused cut left the clipboard";
        } else {
            ASSERT_NE(plan.jobAs<NasOperationJob>(), nullptr);
            EXPECT_EQ(plan.jobAs<NasOperationJob>()->items, c.items);
        }
    }
}

// A label filed under several parents: the device names every label above
// the destination, whichever way the user reached it (a tree node anywhere,
// or the place listed with a breadcrumb through another parent). Only a
// paste of hardware labels within their device waits for that answer.
TEST(PastePlanTest, LabelsAboveTheDestinationByAnyParentAreRefused)
{
    const char* cutA = R"({"facc_id":"vkh1","infos":[{"label_id":"30","name":"a","type":0}],
        "is_copy":false,"is_file":false,"parent_label_id":"12"})";
    // Setting device and target makes the paste go onto that tree node instead of the current
    // place. labelsAbove is the device's answer: every label above the destination, through any
    // parent.
    struct Case {
        const char* name;
        const char* device;  // with target: a tree node's menu
        const wchar_t* target;
        std::vector<std::string> chain, above;
        bool refused;
    };
    // Rows 1 and 2 are refused because 30 appears in labelsAbove, even though the row 2 breadcrumb
    // goes through 60. Row 4 has 30 in the breadcrumb, but that chain belongs to the listed place,
    // not to node 50, and labelsAbove holds only 2, so the paste goes ahead.
    const Case cases[] = {
        {"tree node below it", "vkh1", L"50", {}, {"2", "44", "30"}, true},
        {"listed, breadcrumb by another parent", "", L"", {"2", "60", "45"}, {"2", "60", "44", "30"}, true},
        {"tree node beside it", "vkh1", L"50", {}, {"2", "44"}, false},
        {"breadcrumb of the place shown, not of the node", "vkh1", L"50", {"2", "30", "45"}, {"2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteInput in = Input(HwPlace("vkh1", "45"), cutA);
        in.deviceId = c.device;
        in.targetId = c.target;
        in.labelChain = c.chain;
        in.labelsAbove = c.above;
        const PastePlan plan = PlanPaste(in);
        if (c.refused) {
            EXPECT_EQ(plan.toast, L"目标文件夹是源文件夹的子文件夹");
            EXPECT_FALSE(plan.sends());
            EXPECT_FALSE(plan.emptyClipboard);
        } else {
            // An accepted cut clears the clipboard.
            EXPECT_EQ(plan.toast, L"已粘贴");
            EXPECT_TRUE(plan.emptyClipboard);
        }
    }

    // asks is whether PasteNeedsLabelsAbove reports that the device must be asked before the paste
    // can be planned in full.
    struct Ask {
        const char* name;
        BrowseLocation place;
        const char* clipboard;
        bool asks;
    };
    const char* hwFiles = R"({"facc_id":"vkh1","infos":[{"file_id":"30","file_name":"a"}],
        "is_copy":true,"is_file":true,"parent_label_id":"12"})";
    const char* pcFolders = R"({"facc_id":"vkp1","infos":[{"path":"D:\\a","name":"a","is_dir":1}],
        "is_copy":true,"is_file":false,"parent_label_id":"D:\\"})";
    const char* pcToHw = R"({"facc_id":"vkp2","infos":[{"path":"E:\\x","name":"x","is_dir":1}],
        "is_copy":true,"is_file":false,"parent_label_id":""})";
    // Only hardware labels pasted within their own device ask. Files, PC-hosted folders, a list
    // from another device, and a paste already refused (label 30 into 30) do not.
    const Ask asks[] = {
        {"hardware labels", HwPlace("vkh1", "45"), kHwLabels, true},
        {"hardware files", HwPlace("vkh1", "45"), hwFiles, false},
        {"PC-hosted folders", PcPlace(L"D:\\b"), pcFolders, false},
        {"from another device", HwPlace("vkh1", "45"), pcToHw, false},
        {"refused before", HwPlace("vkh1", "30"), cutA, false},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.name);
        std::string device, label;
        // For a plan that asks, device and label are filled with the destination to ask about:
        // vkh1 and 45 here.
        EXPECT_EQ(PasteNeedsLabelsAbove(PlanPaste(Input(a.place, a.clipboard)), device, label), a.asks);
        if (a.asks) {
            EXPECT_EQ(device, "vkh1");
            EXPECT_EQ(label, "45");
        }
    }
}

TEST(PastePlanTest, FolderIntoItselfComparesWholePathComponents)
{
    struct Case {
        const wchar_t* target;
        const wchar_t* toast;
    };
    // In the raw literal each path separator is four backslashes, which JSON turns into two, and
    // the test still expects D:\a (one backslash) to be the same folder.
    const char* list = R"({"facc_id":"vkp1","infos":[{"path":"D:\\\\a","name":"a","is_dir":1}],
        "is_copy":true,"is_file":false,"parent_label_id":"D:\\\\"})";
    const Case cases[] = {
        {L"D:\\a", L"目标文件夹是源文件夹的子文件夹"},
        {L"D:\\a\\b", L"目标文件夹是源文件夹的子文件夹"},
        {L"D:\\ab", L"已粘贴"},  // only a text prefix: not inside
        {L"D:\\b\\a", L"已粘贴"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target, c.target + wcslen(c.target)));
        EXPECT_EQ(PlanPaste(Input(PcPlace(c.target), list)).toast, c.toast);
    }
    // Both paths are whole components. /srv/a contains the target /srv/a/x, so the toast carries
    // the filter notice.
    const char* two = R"({"facc_id":"vkp1","infos":[{"path":"/srv/a","name":"a"},{"path":"/srv/b","name":"b"}],
        "is_copy":true,"is_file":false,"parent_label_id":""})";
    PastePlan plan = PlanPaste(Input(PcPlace(L"/srv/a/x"), two));
    EXPECT_EQ(plan.toast, L"已粘贴 [将会过滤目标与源文件夹存在包含关系的文件夹]");
    EXPECT_EQ(plan.jobAs<NasOperationJob>()->items.size(), 2u);

    // An ancestor written with a trailing separator still matches; an empty ancestor matches
    // nothing.
    EXPECT_TRUE(IsSameOrAncestorPath(L"/srv/", L"/srv/a"));
    EXPECT_FALSE(IsSameOrAncestorPath(L"", L"/srv/a"));
}

// Items pasted into the folder they already lie in: a move (or a
// hardware device's copy, which files a label or file under a parent it
// already has) changes nothing, so it is not sent and the toast says so; a
// paste that is sent names the place it went to.
TEST(PastePlanTest, APasteIntoTheFolderItsItemsLieInIsNotSentAndTheToastNamesThePlace)
{
    // Sets the place's display name, which is the name that the toasts below quote.
    auto named = [](BrowseLocation l, const wchar_t* name) {
        l.name = name;
        return l;
    };
    // Parses the list and forces is_copy, so one list serves both as a copy and as a cut.
    auto withCopy = [](const char* list, bool copy) {
        Json::Value v = ParseJson(list);
        v["is_copy"] = copy;
        return v;
    };
    // Item x lies in D:\a (separators doubled, as in FolderIntoItselfComparesWholePathComponents);
    // it is a cut into its own parent unless withCopy makes it a copy.
    const char* pcFolders = R"({"facc_id":"vkp1","infos":[{"path":"D:\\\\a\\\\x","name":"x","is_dir":1}],
        "is_copy":false,"is_file":false,"parent_label_id":"D:\\\\a"})";
    struct Case {
        const char* what;
        BrowseLocation here;
        Json::Value list;
        bool sent;
        std::wstring toast;
    };
    const Case cases[] = {
        {"hardware cut into its own label", named(HwPlace("vkh1", "12"), L"照片"), withCopy(kHwLabels, false), false,
         L"所选项目已在 照片 中"},
        {"hardware copy into its own label", named(HwPlace("vkh1", "12"), L"照片"), withCopy(kHwLabels, true), false,
         L"所选项目已在 照片 中"},
        {"PC-hosted cut into its own folder", named(PcPlace(L"D:\\a"), L"a"), withCopy(pcFolders, false), false,
         L"所选项目已在 a 中"},
        {"PC-hosted cut into its own folder, written otherwise", named(PcPlace(L"d:\\A\\"), L"A"),
         withCopy(pcFolders, false), false, L"所选项目已在 A 中"},
        {"PC-hosted copy into its own folder (the device names the copy)", named(PcPlace(L"D:\\a"), L"a"),
         withCopy(pcFolders, true), true, L"已粘贴到 a"},
        {"hardware cut into another label", named(HwPlace("vkh1", "40"), L"文档"), withCopy(kHwLabels, false), true,
         L"已粘贴到 文档"},
        {"copy to another device", named(PcPlace(L"/srv/in"), L"in"), withCopy(kHwLabels, true), true,
         L"已粘贴到 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PasteInput in = Input(c.here, "");
        in.hasJson = true;
        in.json = c.list;
        const PastePlan plan = PlanPaste(in);
        EXPECT_EQ(plan.sends(), c.sent);
        EXPECT_EQ(plan.toast, c.toast);
        // The plan is an error exactly when nothing is sent.
        EXPECT_EQ(plan.isError, !c.sent);
        if (!c.sent) {
            EXPECT_FALSE(plan.emptyClipboard);  // a cut not made stays on the clipboard
        }
    }

    // A paste onto a node of the devices tree names that node.
    PasteInput node = Input(named(HwPlace("vkh1", "12"), L"照片"), kHwLabels);
    node.deviceId = "vkh1";
    node.targetId = L"40";
    node.targetName = L"文档";
    EXPECT_EQ(PlanPaste(node).toast, L"已粘贴到 文档");
    node.targetId = L"12";
    node.targetName = L"照片";
    EXPECT_EQ(PlanPaste(node).toast, L"所选项目已在 照片 中");
}

TEST(PastePlanTest, BetweenDevices)
{
    // Eight backslashes in the raw literal become four after JSON parsing, and the job expects one
    // (E:\x.txt at 480).
    const char* pcFiles = R"({"facc_id":"vkp2","infos":[{"path":"E:\\\\\\\\x.txt","name":"x.txt","is_dir":0,"size":5}],
        "is_copy":true,"is_file":true,"parent_label_id":""})";
    PastePlan plan = PlanPaste(Input(HwPlace("vkh1", "40"), pcFiles));
    const DeviceTransferJob* job = plan.jobAs<DeviceTransferJob>();
    ASSERT_NE(job, nullptr);
    // The destination label becomes the number 40, a file item gets type 1, and a PC item carries
    // no id.
    EXPECT_EQ(job->to_id, 40);
    EXPECT_EQ(job->transfer_mode, TRANSFER_MODE_TO_LABEL);
    EXPECT_EQ(job->items[0]["path"].asString(), "E:\\x.txt");
    EXPECT_EQ(job->items[0]["type"].asInt(), 1);
    EXPECT_FALSE(job->items[0].isMember("id"));

    // Hardware labels to a PC path: each item keeps its numeric id (31 from the second label) and
    // is marked as a directory.
    plan = PlanPaste(Input(PcPlace(L"/srv/in"), kHwLabels));
    job = plan.jobAs<DeviceTransferJob>();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->to_path, L"/srv/in");
    EXPECT_EQ(job->transfer_mode, TRANSFER_MODE_TO_PATH);
    EXPECT_EQ(job->items[1]["id"].asInt64(), 31);
    EXPECT_TRUE(job->items[1]["is_dir"].asBool());

    // Copies between two hardware devices are refused outright.
    EXPECT_EQ(PlanPaste(Input(HwPlace("vkh2", "40"), kHwLabels)).toast, L"暂不支持在硬件Nas之间进行复制/移动操作");
    Json::Value cut = ParseJson(kHwLabels);
    cut["is_copy"] = false;
    PasteInput in = Input(PcPlace(L"/srv/in"), "");
    in.hasJson = true;
    in.json = cut;
    // A cut is refused between any two devices, and the clipboard keeps the cut list.
    plan = PlanPaste(in);
    EXPECT_EQ(plan.toast, L"不支持在不同设备之间进行移动操作");
    EXPECT_FALSE(plan.emptyClipboard);
}

TEST(CopyListTest, SelectionsBecomeTheClientsList)
{
    const Json::Value labels = ParseJson(R"([{"label_id":"30","name":"a"}])");
    const Json::Value files = ParseJson(R"([{"file_id":7,"file_name":"f"}])");
    const Json::Value none(Json::arrayValue);

    // Nothing selected writes nothing and raises no refusal.
    CopyListOutcome out = BuildCopyList(HwPlace(), none, none, true);
    EXPECT_FALSE(out.write);
    EXPECT_EQ(out.refusal, nullptr);
    // With both labels and files selected, the files make up the list (is_file true) and false
    // makes it a cut.
    out = BuildCopyList(HwPlace(), labels, files, false);
    ASSERT_TRUE(out.write);
    EXPECT_TRUE(out.list["is_file"].asBool());
    EXPECT_FALSE(out.list["is_copy"].asBool());
    EXPECT_EQ(out.list["infos"], files);
    // At a PC-hosted place, the parent is left empty although the place has a path.
    out = BuildCopyList(PcPlace(L"/srv"), ParseJson(R"([{"path":"/srv/a","name":"a"}])"), none, true);
    EXPECT_EQ(out.list["parent_label_id"].asString(), "");
    EXPECT_FALSE(out.list["is_file"].asBool());

    // A selection with label 1 or 2, as a string or a number, is refused for a copy (even when
    // files would win) and for a cut.
    for (const char* space : {R"([{"label_id":"30","name":"a"},{"label_id":"1","name":"p"}])", R"([{"label_id":2,"name":"s"}])"}) {
        EXPECT_STREQ(BuildCopyList(HwPlace(), ParseJson(space), files, true).refusal, L"不允许复制 私人空间/共享空间!");
        EXPECT_STREQ(BuildCopyList(HwPlace(), ParseJson(space), none, false).refusal, L"不允许剪切 私人空间/共享空间!");
    }
}

// Through the main window's commands, the system clipboard and the engine
// (its paste routes recorded): a copy pasted elsewhere on its device posts
// one job and stays; a refused cut keeps nothing it should not.

class ClipboardCommandsTest : public ::testing::Test {
protected:
    // Each test gets a running dispatcher, a main window reading the scripted views, and a
    // recorder of vkh1's paste posts. It also gets a history cut back to its first entry and an
    // empty clipboard.
    void SetUp() override
    {
        shelltest::App();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        mainWindow.emplace(qmtest::shellContextWith({.browse = &views}));
        posts.emplace(std::vector<std::string>{"vkh1"});
        // A 5 ms step keeps the waits short; TearDown sets it back to 500.
        ProcessHelper::getInstance().setFileServiceTimerStepMs(5);
        nav = NavigatorUI::getInstance();
        nav->history.resize(1);
        nav->currentIndex = 0;
        EmptyClipboard();
    }
    // The recorder and window go first; then the wait of up to 60 s covers the toast queue (whose
    // id registerTaskQueue returns) and the navigate queue, until both are idle.
    void TearDown() override
    {
        posts.reset();
        mainWindow.reset();
        // Toasts and navigations hand their results back to this thread:
        // pump until their workers are gone.
        ProcessHelper& ph = ProcessHelper::getInstance();
        const int toasts = ph.registerTaskQueue(std::string("1") + QueueSuffix::WEAKHINT, TASK_WEAKHINT);
        TaskEngine& engine = ph.engine();
        EXPECT_TRUE(shelltest::WaitFor(
            [&] { return !engine.isQueueBusy(toasts) && !engine.isQueueBusy(TASK_NAVIGATE); }, 60000));
        ProcessHelper::getInstance().setFileServiceTimerStepMs(500);
    }
    NavigatorUI* nav = nullptr;
    // The browse views the main window's commands read and act on.
    qmtest::ScriptedBrowse views;
    // Held as optional so a test can rebuild the window with another context, as the toast test
    // does.
    std::optional<qmtest::FamilyInFront<MainWindowFamily>> mainWindow;
    std::optional<qmtest::PasteRecorder> posts;
};

TEST_F(ClipboardCommandsTest, CopyThenPasteOnTheSameDevice)
{
    // The device is not bound in this process: a list naming it is ignored.
    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    views.labels = ParseJson(R"([{"label_id":"30","name":"a"}])");
    // The list takes its device and parent (12) from the current place.
    MainWindow::getInstance()->copySelection();
    Json::Value back;
    ASSERT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, back));
    EXPECT_EQ(back["facc_id"].asString(), "vkh1");
    EXPECT_EQ(back["parent_label_id"].asString(), "12");
    nav->appendHistoryLabel("vkh1", "12", "13", 0, 0, L"b");
    // After a step into label 13, the paste finds vkh1 unbound, so nothing is posted.
    MainWindow::getInstance()->pasteHere();
    EXPECT_TRUE(posts->take().empty());

    // Local files on the clipboard are uploaded to the current place.
    const std::wstring file = (std::filesystem::temp_directory_path() / "qm-paste.txt").wstring();
    ASSERT_TRUE(SetClipboardFiles({{file}, false}));
    // Ctrl+V goes the same way as pasteHere; the upload lands in label 13, the current place.
    MainWindow::getInstance()->OnKey('V', true, false, false);
    const std::vector<qmtest::PasteRecorder::Post> sent = posts->take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].taskId, TASK_ADD_UPLOAD);
    const AddUploadJob* upload = sent[0].payload.as<AddUploadJob>();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->paths, std::vector<std::wstring>{file});
    EXPECT_EQ(upload->destination, L"13");
}

// Ids beyond int64 in the selection and clipboard texts nested deeper than
// any list of the client's: copied or ignored, never a crash.
TEST_F(ClipboardCommandsTest, HostileIdsAndDeepTextsAreCopiedOrIgnored)
{
    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    // The maximum of uint64, a float and a value below the int64 minimum: each is written to the
    // clipboard as it was selected.
    for (const char* id : {"18446744073709551615", "1e300", "-9223372036854775809"}) {
        SCOPED_TRACE(id);
        const std::string selection = std::string(R"([{"label_id":)") + id + R"(,"name":"big"}])";
        views.labels = ParseJson(selection.c_str());
        EmptyClipboard();
        MainWindow::getInstance()->OnKey('C', true, false, false);
        Json::Value back;
        ASSERT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, back));
        EXPECT_EQ(back["infos"], ParseJson(selection.c_str()));
    }
    views.clear();

    // 1000 nested objects and, below, 1000 nested arrays. ReadClipboardJson rejects both, and a
    // paste then posts nothing.
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += R"({"infos":[)";
    for (int i = 0; i < 1000; ++i) deep += "]}";
    for (const std::string& text : {std::string(1000, '[') + std::string(1000, ']'), deep}) {
        ASSERT_TRUE(SetClipboardText(Utf8ToWide(text)));
        Json::Value out;
        EXPECT_FALSE(ReadClipboardJson(qmtest::windowShell().context().clipboard, out));
        MainWindow::getInstance()->OnKey('V', true, false, false);
        EXPECT_TRUE(posts->take().empty());
    }
}

// The breadcrumb gives the labels the current place lies in only while it
// is the current place's.
TEST_F(ClipboardCommandsTest, LabelChainIsTheCurrentPlacesBreadcrumb)
{
    // Label 45 is reached from 30; the breadcrumb set next belongs to it.
    nav->appendHistoryLabel("vkh1", "30", "45", 0, 0, L"b");
    auto node = [](const char* label) {
        BrowseLocation l = HwPlace("vkh1", label);
        l.name = L"n";
        return l;
    };
    nav->setPathNodes({node("1"), node("30"), node("45")});
    EXPECT_EQ(nav->currentLabelChain(), (std::vector<std::string>{"1", "30", "45"}));
    nav->appendHistoryLabel("vkh1", "45", "46", 0, 0, L"c");  // its breadcrumb not yet come
    EXPECT_TRUE(nav->currentLabelChain().empty());
}

// A refused cut of label 1 and a copy with nothing selected both leave the earlier text in place.
TEST_F(ClipboardCommandsTest, RefusedCopyLeavesTheClipboard)
{
    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    ASSERT_TRUE(SetClipboardText(L"keep me"));
    views.labels = ParseJson(R"([{"label_id":"1","name":"p"}])");
    MainWindow::getInstance()->OnKey('X', true, false, false);
    std::wstring text;
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, L"keep me");
    views.clear();
    MainWindow::getInstance()->OnKey('C', true, false, false);  // nothing selected
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, L"keep me");
}

// Every toast the windows raise shows in its own look: refusals and
// failures in the failure look, whoever raised them (a window, or a worker
// for a window, as for the device's refusal of a rename), the rest in the
// information look. Before each row the bar shows the other look.
TEST_F(ClipboardCommandsTest, EveryRefusalAndFailureToastHasTheFailureLook)
{
    // The desktop's clipboard, refusing writes while `refuses` is set.
    struct RefusingClipboard final : SystemClipboard {
        // Fails while refuses is set; otherwise it forwards to the desktop clipboard.
        bool writeText(const std::wstring& text) override { return !refuses && desktop.writeText(text); }
        bool readText(std::wstring& out) override { return desktop.readText(out); }
        bool readFiles(std::vector<std::wstring>& paths, bool& effect) override
        {
            return desktop.readFiles(paths, effect);
        }
        void clear() override { desktop.clear(); }
        SystemClipboard& desktop = qmtest::windowShell().context().clipboard;
        bool refuses = false;
    } clipboard;
    bool& clipboardRefuses = clipboard.refuses;
    // emplace ends the window from SetUp and builds one that writes through this clipboard.
    mainWindow.emplace(qmtest::shellContextWith({.browse = &views, .clipboard = &clipboard}));
    auto select = [this](const char* labels) { views.labels = ParseJson(labels); };
    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    struct Row {
        const char* what;
        std::function<void()> raise;
        const wchar_t* text;
        bool error;
    };
    const Row rows[] = {
        {"the device refused a rename (a worker's toast)",
         [] { fileservice::showErrorToast(ProcessHelper::getInstance(), NAS_CODE_SAME_NAME_EXISTS); },
         L"该路径下已存在同名文件", true},
        {"the device carried a save out (a worker's toast)", [] { ProcessHelper::getInstance().raiseToast(L"操作成功", false); },
         L"操作成功", false},
        {"a copy the clipboard refused",
         [&] {
             select(R"([{"label_id":"30","name":"a"}])");
             // Refusal is on only around the call, so later rows write normally.
             clipboardRefuses = true;
             MainWindow::getInstance()->copySelection();
             clipboardRefuses = false;
         },
         L"复制失败", true},
        {"a cut the clipboard refused",
         [&] {
             select(R"([{"label_id":"30","name":"a"}])");
             clipboardRefuses = true;
             MainWindow::getInstance()->cutSelection();
             clipboardRefuses = false;
         },
         L"剪切失败", true},
        {"a copy", [&] { select(R"([{"label_id":"30","name":"a"}])"); MainWindow::getInstance()->copySelection(); },
         L"已复制", false},
        {"a copy of the private space",
         [&] { select(R"([{"label_id":"1","name":"p"}])"); MainWindow::getInstance()->copySelection(); },
         L"不允许复制 私人空间/共享空间!", true},
        {"two folders to rename",
         [&] {
             select(R"([{"label_id":"30","name":"a"},{"label_id":"31","name":"b"}])");
             MainWindow::getInstance()->renameSelection();
         },
         L"不能选择多个目录进行重命名", true},
        {"a paste with nothing to paste",
         [] {
             EmptyClipboard();
             MainWindow::getInstance()->pasteHere();
         },
         L"没有可粘贴的内容", true},
    };
    WeakHintUI* bar = WeakHintUI::getMainInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Blank text and the opposite colour before each row mean the wait and the colour check
        // can pass only through this row's toast.
        bar->label->SetText(L"");
        bar->SetBkColor(row.error ? WeakHintUI::kInfoColor : WeakHintUI::kErrorColor);
        row.raise();
        // Workers' toasts come back through the dispatcher, hence the wait rather than a direct
        // check.
        ASSERT_TRUE(shelltest::WaitFor([&] { return std::wstring(bar->label->GetText()) == row.text; }, 20000));
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_EQ(bar->GetBkColor(), row.error ? WeakHintUI::kErrorColor : WeakHintUI::kInfoColor);
    }
    // The window was built with the address of the local clipboard; it is ended here, before that
    // local goes away.
    mainWindow.reset();
}

}  // namespace

namespace {

TEST(MainWindowActionsTest, ItemIdsAndHomeRefreshPace)
{
    struct Case {
        const char* device;
        const char* item;
        bool isFile;
        const char* id;  // nullptr: no usable id
    };
    const Case cases[] = {
        {"vkh1", R"({"label_id":"30"})", false, "30"},
        {"vkh1", R"({"label_id":31})", false, "31"},
        {"vkh1", R"({"file_id":7})", true, "7"},
        {"vkh1", R"({"label_id":"3; rm -rf"})", false, nullptr},
        {"vkh1", R"({"label_id":-1})", false, nullptr},
        {"vkh1", R"({"label_id":true})", false, nullptr},
        {"vkh1", R"({"file_id":7})", false, nullptr},
        {"vkp1", R"({"path":"D:\\\\\\\\a\\\\b"})", false, "D:\\a\\b"},
        {"vkp1", R"({"path":"/srv/照片"})", false, "/srv/照片"},
        {"vkp1", R"({"path":"/srv/\u7167"})", false, "/srv/照"},
        {"vkp1", R"({"name":"a"})", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::string id;
        EXPECT_EQ(BrowseItemId(c.device, ParseJson(c.item), c.isFile, id), c.id != nullptr);
        if (c.id) {
            EXPECT_EQ(id, c.id);
        }
    }

    // last moves to each time that is due: from 1000, 1002 and 1003 are not due but 1004 is, so a
    // gap of 4 suffices; 900, before last, is due as well.
    std::int64_t last = 0;
    EXPECT_TRUE(HomeRefreshDue(1000, last));
    EXPECT_FALSE(HomeRefreshDue(1002, last));
    EXPECT_FALSE(HomeRefreshDue(1003, last));
    EXPECT_TRUE(HomeRefreshDue(1004, last));
    EXPECT_TRUE(HomeRefreshDue(900, last));  // the clock went back
}

TEST_F(ClipboardCommandsTest, ShortcutsReachTheBrowseViews)
{
    views.labels = ParseJson(R"([{"label_id":"30","name":"a"}])");
    views.files = ParseJson(R"([{"file_id":7,"file_name":"f"},{"file_id":8,"file_name":"g"}])");
    MainWindow* main = MainWindow::getInstance();

    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    // VK_F1 + 1 is F2 (rename) and VK_F1 + 4 is F5 (refresh).
    main->OnKey(VK_F1 + 1, false, false, false);  // one label wins over two files
    EXPECT_EQ(views.renamed, std::vector<std::string>{"label 30"});
    main->OnKey(VK_F1 + 4, false, false, false);
    EXPECT_EQ(views.refreshed, 1);

    views.labels = Json::Value(Json::arrayValue);
    views.files = ParseJson(R"([{"file_id":"9","file_name":"f"}])");
    main->OnKey(VK_F1 + 1, false, false, false);
    // A file id given as the string "9" is renamed as file 9.
    EXPECT_EQ(views.renamed.back(), "file 9");

    // A system label is not renamed.
    views.labels = ParseJson(R"([{"label_id":"3","name":"照片","type":4}])");
    views.systemLabels = {"3"};
    main->OnKey(VK_F1 + 1, false, false, false);
    // Label 3 is listed as a system label, so F2 renames nothing and the count stays at 2.
    EXPECT_EQ(views.renamed.size(), 2u);

    // Enter on one label opens it as a double click does (the view's own
    // opening); two labels are refused.
    views.labels = ParseJson(R"([{"label_id":"30","name":"a"},{"label_id":"31","name":"b"}])");
    // Two labels selected: Enter opens nothing.
    main->OnKey(VK_RETURN, false, false, false);
    EXPECT_EQ(views.opened, 0);
    views.labels = ParseJson(R"([{"label_id":"30","name":"a"}])");
    // The window's own Enter hook leaves the key to OnKey (no second open);
    // Ctrl with Enter opens as Enter does.
    main->OnEnter();
    EXPECT_EQ(views.opened, 0);
    main->OnKey(VK_RETURN, true, false, false);
    EXPECT_EQ(views.opened, 1);
    // At a PC-hosted place, Enter opens the item with a path, bringing opened to 2.
    nav->appendHistoryPath("vkp1", L"", L"D:\\", 0, 0, L"D:\\");
    views.labels = ParseJson(R"([{"path":"D:\\\\a","name":"a"}])");
    main->OnKey(VK_RETURN, false, false, false);
    EXPECT_EQ(views.opened, 2);
}

// At a device's root the menu offers only 打开 and, for a hardware device's
// own labels, 剪切: Delete, F2, Ctrl+C and Ctrl+X there do no more (no
// dialog, no rename, nothing on the clipboard).
TEST_F(ClipboardCommandsTest, KeysAtADeviceRootDoNoMoreThanItsMenu)
{
    MainWindow* main = MainWindow::getInstance();
    StrongHintUI* box = StrongHintUI::getInstance();
    struct Case {
        bool pc;
        const char* labels;
        int key;
        bool ctrl;
        bool written;  // a cut list reaches the clipboard
    };
    const char* privateSpace = R"([{"label_id":"1","name":"私人空间","type":1}])";
    const char* photos = R"([{"label_id":"3","name":"照片","type":4}])";
    const char* own = R"([{"label_id":"40","name":"mine","type":0}])";
    const char* ownAndPhotos = R"([{"label_id":"40","name":"mine","type":0},{"label_id":"3","type":4}])";
    const char* drive = R"([{"path":"D:\\","name":"D:\\"}])";
    // Only Ctrl+X on the device's own label at a hardware root writes a list. The photos label, a
    // mix with it, Ctrl+C, Delete, the keypad's decimal key and F2 all do nothing, and so does
    // every key at a PC root.
    const Case cases[] = {
        {false, privateSpace, VK_DELETE, false, false}, {false, own, VK_DECIMAL, false, false},
        {true, drive, VK_DELETE, false, false},         {true, drive, VK_DECIMAL, false, false},
        {false, own, VK_F1 + 1, false, false},          {true, drive, VK_F1 + 1, false, false},
        {true, drive, 'X', true, false},                {true, drive, 'C', true, false},
        {false, photos, 'X', true, false},              {false, ownAndPhotos, 'x', true, false},
        {false, own, 'C', true, false},                 {false, own, 'X', true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.labels) + " key " + std::to_string(c.key));
        // Each case starts from the first history entry, then steps to a hardware root (label 0)
        // or a PC root (empty path).
        nav->history.resize(1);
        nav->currentIndex = 0;
        if (c.pc)
            nav->appendHistoryPath("vkp1", L"", L"", 0, 0, L"pc");
        else
            nav->appendHistoryLabel("vkh1", "", "0", 0, 0, L"box");
        ASSERT_TRUE(SetClipboardText(L"keep me"));
        views.labels = ParseJson(c.labels);
        main->OnKey(c.key, c.ctrl, false, false);
        // kind 0 means no dialog is open.
        EXPECT_EQ(box->kind, 0);
        EXPECT_TRUE(views.renamed.empty());
        Json::Value list;
        EXPECT_EQ(ReadClipboardJson(qmtest::windowShell().context().clipboard, list), c.written);
        if (c.written) {
            EXPECT_FALSE(list["is_copy"].asBool());
            EXPECT_EQ(list["infos"], ParseJson(own));
        }
    }

    // One level down the same Delete asks which deletion is meant.
    nav->appendHistoryLabel("vkh1", "0", "1", 0, 0, L"私人空间");
    views.labels = ParseJson(own);
    main->OnKey(VK_DELETE, false, false, false);
    EXPECT_EQ(box->kind, 4);
    StrongHintUI::onCancel(nullptr);  // the box is freed once closed
    EXPECT_TRUE(shelltest::WaitFor([] { return StrongHintUI::getInstance()->kind == 0; }, 20000));
}

TEST_F(ClipboardCommandsTest, CtrlASelectsAllInTheFocusedPaneAndBackspaceStepsBack)
{
    MainWindow* main = MainWindow::getInstance();
    ProcessHelper& ph = ProcessHelper::getInstance();
    struct Case {
        int pane;
        int key;
        bool ctrl;
        const char* reached;
    };
    // Ctrl+A, in either letter case, selects all in the focused pane; with no pane focused, or
    // without Ctrl, nothing is selected.
    const Case cases[] = {
        {FOCUSED_PANE_FOLDERS, 'A', true, "labels"}, {FOCUSED_PANE_FILES, 'a', true, "files"},
        {0, 'A', true, nullptr}, {FOCUSED_PANE_FILES, 'A', false, nullptr},
    };
    for (const Case& c : cases) {
        views.selectedAll.clear();
        ph.focusedBrowsePane = c.pane;
        main->OnKey(c.key, c.ctrl, false, false);
        EXPECT_EQ(views.selectedAll, c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{})
            << c.pane << " " << c.key << " " << c.ctrl;
    }
    // Reset so later tests see no focused pane.
    ph.focusedBrowsePane = 0;

    // Backspace on the first history entry does nothing; after a step in,
    // it goes back one step (Ctrl changes nothing).
    nav->currentIndex = 0;
    nav->history.resize(1);
    main->OnKey(VK_BACK, false, false, false);
    EXPECT_EQ(nav->currentIndex, 0);
    nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    ASSERT_EQ(nav->currentIndex, 1);
    main->OnKey(VK_BACK, true, false, false);
    EXPECT_EQ(nav->currentIndex, 0);
    // Back at the first entry, which SetUp left with no device.
    EXPECT_TRUE(nav->getCurrentLocation().facc_id.empty());
}

}  // namespace
