// The file and folder menu's actions that change data, against the
// simulated devices of both kinds: new folder, rename in place, delete (of
// the items selected when the box opened), copy/cut and paste, download
// (bytes on disk) and upload (bytes on the device).
#include "FileActionsTestSupport.h"
#include "engine/Clipboard.h"

#include "menu/MenuFamily.h"
#include "support/HostFakes.h"
#include "support/PasteRecorder.h"

#include "browse/BrowseListItem.h"
#include "platform/ui/UIClipboard.h"
#include "quillmerecommon/Logger.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"

#include <QDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fileactionstest {
namespace {

namespace fs = std::filesystem;

// The PC-hosted place's folder has a name in UTF-8, as the device gives it.
const std::string kSub = "子目录";

class FileActionsDevice : public FileActionsDeviceTest {
protected:
    // A place with the folder named kSub (PC-hosted: in place of "sub").
    Place placeOn(const Side& side)
    {
        Place p = makePlace(side);
        if (HasFatalFailure()) return p;
        if (side.pc()) {
            browsetest::files().pc->movePc(p.path + "\\sub", p.path + "\\" + kSub);
        } else {
            browsetest::files().hw->renameLabel(p.sub, kSub);
        }
        list(p);
        return p;
    }

    // Whether the device holds a file of that name in the place (or in its
    // folder kSub), with these bytes when given.
    bool hasFile(const Place& p, bool inSub, const std::string& name, const std::string& bytes = "")
    {
        if (IsPcHostedDevice(p.deviceId)) {
            const std::string folder = inSub ? p.path + "\\" + kSub : p.path;
            const auto content = browsetest::files().pc->readPc(folder + "\\" + name);
            return content && (bytes.empty() || *content == bytes);
        }
        const auto file = browsetest::files().hw->findFile(inSub ? p.sub : p.label, name);
        return file && (bytes.empty() || file->bytes.str() == bytes);
    }

    bool hasFolder(const Place& p, const std::string& name)
    {
        if (IsPcHostedDevice(p.deviceId)) return browsetest::files().pc->pcItem(p.path + "\\" + name).has_value();
        return browsetest::files().hw->findLabel(p.label, name).has_value();
    }

    Json::Value subNode() { return item(LabelBrowse::getInstance(), Utf8ToWide(kSub)); }

    FileMenuState selection(const Place& p, const std::vector<std::wstring>& names, bool fileView)
    {
        BrowseView* view = fileView ? static_cast<BrowseView*>(FileBrowse::getInstance())
                                    : static_cast<BrowseView*>(LabelBrowse::getInstance());
        std::list<Json::Value> items;
        for (const std::wstring& name : names) items.push_back(item(view, name));
        return menuState(MENU_KIND_SELECTION, p.deviceId, p.location, items, fileView);
    }

    FileMenuState treeNode(const Place& p)
    {
        const Json::Value node = subNode();
        return menuState(MENU_KIND_TREE_NODE, p.deviceId, placeOfNode(p), {}, false, node);
    }

    std::wstring placeOfNode(const Place& p)
    {
        return IsPcHostedDevice(p.deviceId) ? p.location + L"\\" + Utf8ToWide(kSub) : std::to_wstring(p.sub);
    }

    // The open rename edit of a listed item (tile or table row), or null.
    static CommonEdit* renameEditOf(BrowseView* view, const std::wstring& id)
    {
        if (view->tileMode()) {
            CommonListItem* tile = nullptr;
            if (!view->tileIds.findValue(id, tile)) return nullptr;
            auto* shown = reinterpret_cast<BrowseListItem*>(tile->GetTag());
            return shown->nameEdit->IsVisible() ? shown->nameEdit : nullptr;
        }
        CommonTableRow* row = nullptr;
        if (!view->rowIds.findValue(id, row)) return nullptr;
        auto* cell = dynamic_cast<CommonTableName*>(view->table->getCell(row, 0));
        return cell && cell->isRenaming() ? cell->renameEdit : nullptr;
    }

    static bool eventually(const std::function<bool()>& cond) { return shelltest::WaitFor(cond, 60000); }
};

TEST_F(FileActionsDevice, NewFolderIsMadeInTheMenusPlaceAndListed)
{
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        filemenu_actions::onNewFolder(menuState(MENU_KIND_BLANK_AREA, p.deviceId, p.location, {}, true));
        EXPECT_TRUE(eventually([&] { return hasFolder(p, "新建文件夹"); }));
        EXPECT_TRUE(eventually([&] { return !browsetest::idOfName(LabelBrowse::getInstance(), L"新建文件夹").empty(); }));
    }
}

TEST_F(FileActionsDevice, RenameOpensTheEditOfTheItemAndTheDeviceTakesTheName)
{
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        struct Case {
            bool fileView;
            std::wstring name, shownInEdit, typed;
            std::string result;
        };
        for (const Case& c : {Case{true, L"a.txt", L"a", L"renamed", "renamed.txt"},
                              Case{false, Utf8ToWide(kSub), Utf8ToWide(kSub), L"折叠", "折叠"}}) {
            BrowseView* view = c.fileView ? static_cast<BrowseView*>(FileBrowse::getInstance())
                                          : static_cast<BrowseView*>(LabelBrowse::getInstance());
            const std::wstring id = browsetest::idOfName(view, c.name);
            ASSERT_FALSE(id.empty());
            filemenu_actions::onRename(selection(p, {c.name}, c.fileView));
            CommonEdit* edit = renameEditOf(view, id);
            ASSERT_NE(edit, nullptr) << WideToUtf8(c.name);
            EXPECT_EQ(edit->getText(), c.shownInEdit);
            edit->setText(c.typed, L"left");
            edit->onCommit(c.typed, edit->onCommitContext, true);
            if (c.fileView)
                EXPECT_TRUE(eventually([&] { return hasFile(p, false, c.result); }));
            else
                EXPECT_TRUE(eventually([&] { return hasFolder(p, c.result); }));
        }
    }
}

// The box deletes what was selected when it opened, even when the
// selection changed before OK.
TEST_F(FileActionsDevice, DeleteActsOnTheItemsSelectedWhenTheBoxOpened)
{
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        FileBrowse* files = FileBrowse::getInstance();
        select(files, {L"a.txt"});
        filemenu_actions::onDeleteHere(selection(p, {L"a.txt"}, true));
        ASSERT_NE(StrongHintUI::current(), nullptr);
        select(files, {L"b.txt"});
        StrongHintUI::performAction();
        EXPECT_TRUE(eventually([&] { return !hasFile(p, false, "a.txt"); }));
        EXPECT_TRUE(eventually([&] { return browsetest::idOfName(files, L"a.txt").empty(); }));
        EXPECT_TRUE(hasFile(p, false, "b.txt"));

        // A tree node: the node the menu was opened on, whatever the panes
        // select.
        select(files, {L"b.txt"});
        filemenu_actions::onDeletePermanently(treeNode(p));
        ASSERT_NE(StrongHintUI::current(), nullptr);
        StrongHintUI::performAction();
        EXPECT_TRUE(eventually([&] { return !hasFolder(p, kSub); }));
        EXPECT_TRUE(hasFile(p, false, "b.txt"));
    }
}

TEST_F(FileActionsDevice, CopyAndCutPasteIntoATreeNode)
{
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        browsetest::clearToasts();
        filemenu_actions::onCopy(selection(p, {L"a.txt"}, true));
        filemenu_actions::onPaste(treeNode(p));
        EXPECT_TRUE(eventually([&] { return hasFile(p, true, "a.txt", "alpha bytes"); }));
        EXPECT_TRUE(sawToast(L"已粘贴到 " + Utf8ToWide(kSub)));  // where it went
        EXPECT_TRUE(hasFile(p, false, "a.txt"));

        list(p);
        ASSERT_FALSE(HasFatalFailure());
        filemenu_actions::onCut(selection(p, {L"b.txt"}, true));
        filemenu_actions::onPaste(treeNode(p));
        EXPECT_TRUE(eventually([&] { return hasFile(p, true, "b.txt", "beta") && !hasFile(p, false, "b.txt"); }));
    }
}

// Each kind of paste reaches the engine by its own route: a copy on the
// device itself on that device's operation queue, a copy from the other
// device as a transfer to it.
TEST_F(FileActionsDevice, EachKindOfPasteIsPostedToItsRoute)
{
    const Side hardware = sides()[0];
    const Side pc = sides()[1];
    const Place source = placeOn(hardware);
    ASSERT_FALSE(HasFatalFailure());
    qmtest::PasteRecorder posts({hardware.deviceId, pc.deviceId});
    filemenu_actions::onCopy(selection(source, {L"a.txt"}, true));
    filemenu_actions::onPaste(treeNode(source));
    std::vector<qmtest::PasteRecorder::Post> sent = posts.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].taskId, qmtest::PasteRecorder::operationQueue(hardware.deviceId));
    const auto* copy = sent[0].payload.as<NasOperationJob>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->facc_id, hardware.deviceId);
    EXPECT_EQ(copy->destination, placeOfNode(source));
    EXPECT_EQ(copy->items.size(), 1u);

    const Place target = placeOn(pc);
    ASSERT_FALSE(HasFatalFailure());
    filemenu_actions::onPaste(treeNode(target));
    sent = posts.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].taskId, TASK_TRANSFER_TO_DEVICE);
    const auto* transfer = sent[0].payload.as<DeviceTransferJob>();
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->source_facc_id, hardware.deviceId);
    EXPECT_EQ(transfer->destination_facc_id, pc.deviceId);
    EXPECT_EQ(transfer->to_path, placeOfNode(target));
    ASSERT_EQ(transfer->items.size(), 1u);
    EXPECT_EQ(transfer->items[0]["name"].asString(), "a.txt");
}

// Each paste of a copy between devices is told to the user as pasted: one
// pasted while an earlier one still waits for the engine is a copy of its
// own, and none takes another's place.
TEST_F(FileActionsDevice, CopiesBetweenDevicesPastedBackToBackAreEachSent)
{
    const Side hardware = sides()[0];
    const Side pc = sides()[1];
    const Place source = placeOn(hardware);
    ASSERT_FALSE(HasFatalFailure());
    filemenu_actions::onCopy(selection(source, {L"a.txt"}, true));
    const Place target = placeOn(pc);
    ASSERT_FALSE(HasFatalFailure());
    qmtest::PasteRecorder posts({hardware.deviceId, pc.deviceId});
    posts.holdNext();
    constexpr std::size_t kPastes = 3;
    for (std::size_t i = 0; i < kPastes; ++i) {
        filemenu_actions::onPaste(treeNode(target));
        if (i == 0) {
            ASSERT_TRUE(posts.holding());
        }
    }
    posts.release();
    const std::vector<qmtest::PasteRecorder::Post> sent = posts.take();
    ASSERT_EQ(sent.size(), kPastes);
    for (std::size_t i = 0; i < kPastes; ++i) {
        EXPECT_EQ(sent[i].taskId, TASK_TRANSFER_TO_DEVICE) << i;
        const auto* transfer = sent[i].payload.as<DeviceTransferJob>();
        ASSERT_NE(transfer, nullptr) << i;
        EXPECT_EQ(transfer->destination_facc_id, pc.deviceId) << i;
        ASSERT_EQ(transfer->items.size(), 1u) << i;
        EXPECT_EQ(transfer->items[0]["name"].asString(), "a.txt") << i;
    }
}

// The selection menu's 粘贴 pastes into the current place. Items cut (or,
// on a hardware device, copied) from that place and pasted there change
// nothing: nothing is sent, the toast says so in the failure look, and a
// cut stays on the clipboard for a paste elsewhere.
TEST_F(FileActionsDevice, ItemsPastedIntoThePlaceTheyLieInAreNotSent)
{
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        qmsim::SimDevice& device = side.pc() ? simtest::world().pc : simtest::world().hardware;
        const char* endpoints[] = {"moveLabelInBatch", "mountLabelInBatch", "moveFileInBatch", "copyFileInBatch"};
        auto sent = [&] {
            int n = 0;
            for (const char* e : endpoints) n += device.requestCount(e);
            return n;
        };
        const int before = sent();
        std::vector<void (*)(const FileMenuState&)> takes = {&filemenu_actions::onCut};
        if (!side.pc()) takes.push_back(&filemenu_actions::onCopy);  // a mount where the label is
        for (auto take : takes) {
            browsetest::clearToasts();
            take(selection(p, {Utf8ToWide(kSub)}, false));
            Json::Value taken;
            ASSERT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, taken));
            // Right-click on another item of the place, 粘贴.
            filemenu_actions::onPaste(selection(p, {L"b.txt"}, true));
            EXPECT_TRUE(sawToast(L"所选项目已在"));
            EXPECT_EQ(WeakHintUI::getMainInstance()->GetBkColor(), WeakHintUI::kErrorColor);
            for (const std::wstring& t : toasts()) EXPECT_EQ(t.find(L"已粘贴"), std::wstring::npos) << WideToUtf8(t);
            Json::Value still;
            EXPECT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, still) && still == taken);
        }
        EXPECT_TRUE(hasFolder(p, kSub));
        EXPECT_EQ(sent(), before);
    }
}

// A label is never pasted into a label below itself, by whichever of its
// parents that one is reached: from a tree node's menu or into the place
// listed, the paste is refused as for PC-hosted folders and a cut stays on
// the clipboard. Beside itself it goes.
TEST_F(FileActionsDevice, ALabelIsNotPastedBelowItselfByAnyOfItsParents)
{
    const Place p = placeOn(sides()[0]);
    ASSERT_FALSE(HasFatalFailure());
    qmsim::SimFileTree& tree = *browsetest::files().hw;
    qmsim::SimDevice& device = simtest::world().hardware;
    // kSub > inner > deep; "other" beside kSub holds inner as well.
    const long long inner = tree.addLabel(p.sub, "inner");
    const long long deep = tree.addLabel(inner, "deep");
    const long long other = tree.addLabel(p.label, "other");
    ASSERT_TRUE(tree.addLabelParent(inner, other));
    auto nodeOf = [&](long long id, const char* name) {
        Json::Value node(Json::objectValue);
        node["label_id"] = static_cast<Json::Int64>(id);
        node["name"] = name;
        node["type"] = 1;
        return menuState(MENU_KIND_TREE_NODE, p.deviceId, std::to_wstring(other), {}, false, node);
    };
    filemenu_actions::onCut(selection(p, {Utf8ToWide(kSub)}, false));
    Json::Value cut;
    ASSERT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, cut));
    const int movesBefore = device.requestCount("moveLabelInBatch");

    struct Case {
        const char* name;
        std::function<void()> paste;
    };
    const Case refused[] = {
        {"onto inner's node under other", [&] { filemenu_actions::onPaste(nodeOf(inner, "inner")); }},
        {"into deep listed", [&] {
             BrowseLocation here;
             here.facc_id = p.deviceId;
             here.label_id = std::to_string(deep);
             placeAt(here);
             filemenu_actions::onPaste(menuState(MENU_KIND_BLANK_AREA, p.deviceId, std::to_wstring(deep), {}, false));
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        browsetest::clearToasts();
        c.paste();
        EXPECT_TRUE(sawToast(L"目标文件夹是源文件夹的子文件夹"));
        ASSERT_TRUE(shelltest::WaitFor(
            [] { return !ProcessHelper::getInstance().engine().isQueueBusy(TASK_PASTE_CHECK); }, 60000));
        for (const std::wstring& t : toasts()) EXPECT_EQ(t.find(L"已粘贴"), std::wstring::npos) << WideToUtf8(t);
        Json::Value still;
        EXPECT_TRUE(ReadClipboardJson(qmtest::windowShell().context().clipboard, still) && still == cut) << "the cut left the clipboard";
        EXPECT_EQ(device.requestCount("moveLabelInBatch"), movesBefore);
        EXPECT_EQ(tree.label(p.sub)->parents, std::vector<long long>{p.label});
    }

    // Onto "other" itself, beside kSub: the move goes and the cut is used up.
    browsetest::clearToasts();
    filemenu_actions::onPaste(nodeOf(other, "other"));
    EXPECT_TRUE(eventually([&] { return tree.label(p.sub)->parents == std::vector<long long>{other}; }));
    EXPECT_TRUE(sawToast(L"已粘贴"));
    Json::Value after;
    EXPECT_FALSE(ReadClipboardJson(qmtest::windowShell().context().clipboard, after));
}

TEST_F(FileActionsDevice, DownloadWritesTheItemsBytesIntoTheChosenFolder)
{
    qmtest::ScriptedPickers pickers;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.pickers = &pickers}));
    std::wstring& target = pickers.downloadFolder;
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        const fs::path folder = fs::path(simtest::homeDir()) / ("down-" + std::string(side.what));
        fs::create_directories(folder);
        target = folder.wstring();
        filemenu_actions::onDownload(selection(p, {L"a.txt"}, true));
        const fs::path file = folder / "a.txt";
        EXPECT_TRUE(eventually([&] {
            std::ifstream in(file, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            return in && bytes.str() == "alpha bytes";
        }));
    }
}

// 上传 into a tree node goes into the node; from a blank area into the
// place the folder pane shows, or the one folder selected there.
TEST_F(FileActionsDevice, UploadPutsTheChosenFilesIntoTheMenusPlace)
{
    qmtest::ScriptedPickers pickers;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.pickers = &pickers}));
    std::list<std::wstring>& picked = pickers.uploadPaths;
    const fs::path local = fs::path(simtest::homeDir()) / "up-source";
    fs::create_directories(local);
    std::ofstream(local / "node.bin", std::ios::binary) << "into the node";
    std::ofstream(local / "here.bin", std::ios::binary) << "into the place";
    for (const Side& side : sides()) {
        SCOPED_TRACE(side.what);
        const Place p = placeOn(side);
        ASSERT_FALSE(HasFatalFailure());
        picked = {(local / "node.bin").wstring()};
        filemenu_actions::onUpload(treeNode(p));
        EXPECT_TRUE(sawToast(L"正在上传，请稍候..."));
        EXPECT_TRUE(eventually([&] { return hasFile(p, true, "node.bin", "into the node"); }));
        picked = {(local / "here.bin").wstring()};
        filemenu_actions::onUpload(menuState(MENU_KIND_BLANK_AREA, p.deviceId, p.location, {}, true));
        EXPECT_TRUE(eventually([&] { return hasFile(p, false, "here.bin", "into the place"); }));
        // One folder selected in the folder pane: into that folder.
        select(LabelBrowse::getInstance(), {Utf8ToWide(kSub)});
        filemenu_actions::onUploadPicked(selection(p, {Utf8ToWide(kSub)}, false), {(local / "here.bin").wstring()});
        EXPECT_TRUE(eventually([&] { return hasFile(p, true, "here.bin", "into the place"); }));
    }
}

// 复制播放链接: the file's direct link goes to the clipboard and nowhere
// else; the log never holds it.
TEST_F(FileActionsDevice, PlayLinkGoesToTheClipboardAndIsNeverLogged)
{
    const Place p = placeOn(sides()[1]);
    ASSERT_FALSE(HasFatalFailure());
    SetClipboardText(L"before");
    filemenu_actions::onCopyPlayLink(selection(p, {L"a.txt"}, true));
    EXPECT_TRUE(sawToast(L"复制成功"));
    std::wstring link;
    ASSERT_TRUE(GetClipboardText(link));
    EXPECT_EQ(link.rfind(L"http://127.0.0.1:", 0), 0u) << WideToUtf8(link);
    std::ifstream log(fs::path(GetLogFilePath()), std::ios::binary);
    std::stringstream logged;
    logged << log.rdbuf();
    EXPECT_EQ(logged.str().find(WideToUtf8(link)), std::string::npos);
}

}  // namespace
}  // namespace fileactionstest
