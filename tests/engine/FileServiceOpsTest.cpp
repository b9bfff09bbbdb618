// Creating folders and labels, delete, move, copy, mount and rename on one
// device, and transfers between devices, against the simulated devices.

#include "FileServiceTestFixture.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

using namespace fstest;

namespace {

// Fixture for the operation tests. queue returns the task id that registerTaskQueue gives for the
// device id plus the suffix, with base as the kind. Jobs are posted to that id, but the tests read
// their results under the base task id.
class FileServiceOpsTest : public FileServiceTest {
protected:
    int queue(const std::string& device, const char* suffix, int base) {
        return ph().registerTaskQueue(device + suffix, base);
    }
    void newFolder(const std::string& device, const std::wstring& parent, const std::wstring& name) {
        int q = queue(device, QueueSuffix::NEW_FOLDER, TASK_NEW_FOLDER);
        // The job carries the id of its own queue as its first field.
        ph().postTaskFifo(q, new NewFolderJob{q, device, parent, name});
    }
    // Names of the hardware child labels of label, in the tree's order.
    std::vector<std::string> childNames(long long label) {
        std::vector<std::string> out;
        for (const auto& l : devices().hwTree->childLabels(label)) out.push_back(l.name);
        return out;
    }
};

using OpsNames = std::vector<std::string>;

TEST_F(FileServiceOpsTest, NewFolderTakesTheNextFreeNumberAndRefreshes) {
    const long long parent = freshLabel("nf");
    auto& tree = *devices().hwTree;
    // The requested name and its "2" form are both taken, so the job goes on to the next number
    // and creates the "3" form.
    tree.addLabel(parent, "新建文件夹");
    tree.addLabel(parent, "新建文件夹2");
    newFolder(devices().hwId, Utf8ToWide(std::to_string(parent)), L"新建文件夹");

    // The job comes back, for the place on screen to be listed again where
    // it is (no first-page listing of its own).
    auto done = outbox().waitResults(TASK_NEW_FOLDER);
    // Exactly one result for the job, under the base task id, with the parent it was created
    // under.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].as<NewFolderJob>()->parent, Utf8ToWide(std::to_string(parent)));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(outbox().results(TASK_LIST_LABELS).empty());
    EXPECT_EQ(childNames(parent), (OpsNames{"新建文件夹", "新建文件夹2", "新建文件夹3"}));
    auto toasts = outbox().toasts();
    // Two toasts come back, and the first is the error for a name that is already taken.
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, L"该路径下已存在同名标签");
    EXPECT_TRUE(toasts[0].error);
    // The folder tree of the parent is reloaded once.
    ASSERT_EQ(outbox().treeReloads().size(), 1u);
    EXPECT_EQ(outbox().treeReloads()[0].second, Utf8ToWide(std::to_string(parent)));
    // The name goes out percent-encoded as UTF-8.
    EXPECT_EQ(lastQueryValue("createLabel", "name"), "%E6%96%B0%E5%BB%BA%E6%96%87%E4%BB%B6%E5%A4%B93");
}

// createLabel refuses every name. The job stops after 100 attempts, with one toast each, and still
// reports back once.
TEST_F(FileServiceOpsTest, NewFolderGivesUpOnADeviceThatRefusesEveryName) {
    devices().hw->setFault("createLabel", qmsim::FaultSwitch{qmsim::FaultKind::ErrorCode, 2046, 0, -1});
    newFolder(devices().hwId, L"2", L"x");
    ASSERT_EQ(outbox().waitResults(TASK_NEW_FOLDER).size(), 1u);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(devices().hw->requestCount("createLabel"), 100);
    EXPECT_EQ(outbox().toasts().size(), 100u);
}

// On the PC device, the new folder's path is the parent, a backslash and the name, with & and =
// kept literally. No toast is shown.
TEST_F(FileServiceOpsTest, PcNewFolderIsParentBackslashName) {
    const std::string parent = freshFolder("pnf");
    newFolder(devices().pcId, Utf8ToWide(parent), L"a&b=c");
    // As on a hardware device: the job comes back, no listing of its own.
    ASSERT_EQ(outbox().waitResults(TASK_NEW_FOLDER).size(), 1u);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(outbox().results(TASK_LIST_FOLDERS).empty());
    EXPECT_EQ(lastPcParams("createFolder")["path"].asString(), parent + "\\a&b=c");
    EXPECT_TRUE(devices().pcTree->pcItem(parent + "\\a&b=c").has_value());
    EXPECT_TRUE(outbox().toasts().empty());
}

// createNasLabelPath walks a\\b\\c under base. It reuses the existing a, creates b and c, and
// writes the id of c into deepest.
TEST_F(FileServiceOpsTest, LabelPathCreatesMissingComponentsAndReusesExistingOnes) {
    auto& tree = *devices().hwTree;
    const long long base = freshLabel("lp");
    const long long a = tree.addLabel(base, "a");
    std::wstring deepest;
    ASSERT_TRUE(ph().createNasLabelPath(devices().hwId, Utf8ToWide(std::to_string(base)), L"a\\b\\c", &deepest));
    auto b = tree.findLabel(a, "b");
    ASSERT_TRUE(b.has_value());
    auto c = tree.findLabel(b->id, "c");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(deepest, Utf8ToWide(std::to_string(c->id)));

    // An empty relative path succeeds and reports the base label "5" itself as the deepest.
    std::wstring unchanged = L"keep";
    EXPECT_TRUE(ph().createNasLabelPath(devices().hwId, L"5", L"", &unchanged));
    EXPECT_EQ(unchanged, L"5");

    // On a PC-hosted device an existing folder is not accepted.
    const std::string folder = freshFolder("plp");
    devices().pcTree->addPcFolder(folder + "\\x");
    unchanged = L"keep";
    // On the PC, a path whose first component x already exists fails and leaves the output
    // untouched. A new n\\m creates both folders and reports the full path.
    EXPECT_FALSE(ph().createNasLabelPath(devices().pcId, Utf8ToWide(folder), L"x\\y", &unchanged));
    EXPECT_EQ(unchanged, L"keep");
    EXPECT_TRUE(ph().createNasLabelPath(devices().pcId, Utf8ToWide(folder), L"n\\m", &unchanged));
    EXPECT_EQ(unchanged, Utf8ToWide(folder + "\\n\\m"));
    EXPECT_TRUE(devices().pcTree->pcItem(folder + "\\n\\m").has_value());
}

// An unknown device makes createNasFolder return HTTP_RESULT_NO_CHANNEL.
TEST_F(FileServiceOpsTest, CreateFolderWithoutAChannelGivesNoChannel) {
    Json::Value answer;
    NasFolderRequest rq{"vkhnosuchdevice", L"2", L"n", L"2", TASK_NEW_FOLDER};
    EXPECT_EQ(ph().createNasFolder(rq, answer), HTTP_RESULT_NO_CHANNEL);
}

TEST_F(FileServiceOpsTest, DeleteSendsFilesOrLabelsAndAlwaysReportsBack) {
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("del");
    const long long f1 = tree.addFile(label, "1", "1");
    const long long f2 = tree.addFile(label, "2", "2");
    const long long l1 = tree.addLabel(label, "sub");
    // All deletes for this device go on the same REMOVE_FILE queue, so the jobs run in the order
    // they are posted.
    int q = queue(devices().hwId, QueueSuffix::REMOVE_FILE, TASK_REMOVE_FILE);
    auto job = new RemoveFileJob;
    job->facc_id = devices().hwId;
    job->parent = Utf8ToWide(std::to_string(label));
    job->file_ids = {Utf8ToWide(std::to_string(f1)), Utf8ToWide(std::to_string(f2))};
    job->label_ids = {Utf8ToWide(std::to_string(l1))};
    // With both file and label ids present, one deleteFileInBatch is sent with browse_mode 0 and
    // save_sys_label true. The label "sub" survives this job.
    ph().postTaskFifo(q, job);
    ASSERT_EQ(outbox().waitResults(TASK_REMOVE_FILE).size(), 1u);
    EXPECT_EQ(lastQueryValue("deleteFileInBatch", "file_ids"),
              "[" + std::to_string(f1) + "," + std::to_string(f2) + "]");
    EXPECT_EQ(lastQueryValue("deleteFileInBatch", "parent_ids"), "[" + std::to_string(label) + "]");
    EXPECT_EQ(lastQueryValue("deleteFileInBatch", "browse_mode"), "0");
    EXPECT_EQ(lastQueryValue("deleteFileInBatch", "save_sys_label"), "true");
    EXPECT_FALSE(tree.file(f1).has_value());
    EXPECT_EQ(devices().hw->requestCount("deleteLabelInBatch"), 0);  // file ids win

    // A failing delete still reports back, after the error toast.
    outbox().clear();
    // A permanent delete of labels uses deleteLabelCompleteInBatch. The single injected error
    // produces one toast, the label stays, and the job still reports back.
    devices().hw->setFault("deleteLabelCompleteInBatch", qmsim::FaultSwitch{qmsim::FaultKind::ErrorCode, 2035, 0, 1});
    job = new RemoveFileJob;
    job->facc_id = devices().hwId;
    job->parent = Utf8ToWide(std::to_string(label));
    job->permanent = true;
    job->label_ids = {Utf8ToWide(std::to_string(l1))};
    ph().postTaskFifo(q, job);
    ASSERT_EQ(outbox().waitResults(TASK_REMOVE_FILE).size(), 1u);
    ASSERT_EQ(outbox().toasts().size(), 1u);
    EXPECT_EQ(outbox().toasts()[0].text, L"没有操作权限");
    EXPECT_TRUE(tree.label(l1).has_value());

    // PC-hosted: one POST with the file paths, then the folder paths.
    outbox().clear();
    const std::string folder = freshFolder("pdel");
    devices().pcTree->addPcFile(folder + "\\f.txt", "f");
    devices().pcTree->addPcFolder(folder + "\\d");
    int pq = queue(devices().pcId, QueueSuffix::REMOVE_FILE, TASK_REMOVE_FILE);
    job = new RemoveFileJob;
    job->facc_id = devices().pcId;
    job->label_ids = {Utf8ToWide(folder + "\\d")};
    job->file_ids = {Utf8ToWide(folder + "\\f.txt")};
    // The PC device gets one deleteFileInBatch POST whose paths list the files first and then the
    // folders, even though label_ids was filled first. Afterwards the folder is empty.
    ph().postTaskFifo(pq, job);
    ASSERT_EQ(outbox().waitResults(TASK_REMOVE_FILE).size(), 1u);
    Json::Value paths = lastPcParams("deleteFileInBatch")["paths"];
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].asString(), folder + "\\f.txt");
    EXPECT_TRUE(devices().pcTree->pcChildren(folder).empty());
}

TEST_F(FileServiceOpsTest, HardwareMoveAndMountSendLabelsFirst) {
    auto& tree = *devices().hwTree;
    const long long from = freshLabel("from");
    const long long to = freshLabel("to");
    const long long la = tree.addLabel(from, "la");
    const long long lb = tree.addLabel(from, "lb");
    const long long f = tree.addFile(from, "f", "f");
    int q = queue(devices().hwId, QueueSuffix::NAS_FILE_OR_LABEL_OPERATION, TASK_NAS_FILE_OR_LABEL_OPERATION);
    auto job = new NasOperationJob;
    job->facc_id = devices().hwId;
    job->source_parent = Utf8ToWide(std::to_string(from));
    job->destination = Utf8ToWide(std::to_string(to));
    // The bool marks files: la and lb are labels and f is a file. The move sends moveLabelInBatch
    // before moveFileInBatch, and both items end up under to only.
    job->items = {{Utf8ToWide(std::to_string(la)), false}, {Utf8ToWide(std::to_string(lb)), false},
                  {Utf8ToWide(std::to_string(f)), true}};
    job->is_copy = false;
    ph().postTaskFifo(q, job);
    ASSERT_EQ(outbox().waitResults(TASK_NAS_FILE_OR_LABEL_OPERATION).size(), 1u);
    auto recs = devices().hw->records();
    std::vector<std::string> order;
    for (const auto& r : recs)
        if (r.endpoint.find("InBatch") != std::string::npos) order.push_back(r.endpoint);
    EXPECT_EQ(order, (OpsNames{"moveLabelInBatch", "moveFileInBatch"}));
    EXPECT_EQ(tree.label(la)->parents, std::vector<long long>{to});
    EXPECT_EQ(tree.file(f)->labels, std::vector<long long>{to});

    // Mount files the item under one more label; the save window's copy
    // reports nothing.
    outbox().clear();
    const long long other = freshLabel("mount");
    job = new NasOperationJob;
    job->facc_id = devices().hwId;
    job->source_parent = Utf8ToWide(std::to_string(to));
    job->destination = Utf8ToWide(std::to_string(other));
    job->items = {{Utf8ToWide(std::to_string(f)), true}};
    // With suppress_result set, no result is delivered, so the test waits on the tree instead: f
    // is now filed under two labels.
    job->suppress_result = 1;
    ph().postTaskFifo(q, job);
    ASSERT_TRUE(outbox().waitFor([&] { return tree.file(f)->labels.size() == 2; }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(outbox().results(TASK_NAS_FILE_OR_LABEL_OPERATION).empty());

    // A refused move shows its toast and still reports the job: the places
    // on screen follow what the device holds.
    outbox().clear();
    job = new NasOperationJob;
    job->facc_id = devices().hwId;
    job->source_parent = Utf8ToWide(std::to_string(to));
    // The device refuses to move la into itself. The toast shows, and the job still delivers
    // exactly one result.
    job->destination = Utf8ToWide(std::to_string(la));  // into itself
    job->items = {{Utf8ToWide(std::to_string(la)), false}};
    job->is_copy = false;
    ph().postTaskFifo(q, job);
    ASSERT_TRUE(outbox().waitFor([] { return !outbox().toasts().empty(); }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(outbox().toasts()[0].text, L"不支持将当前目录移动到其子目录下");
    EXPECT_EQ(outbox().results(TASK_NAS_FILE_OR_LABEL_OPERATION).size(), 1u);
}

TEST_F(FileServiceOpsTest, PcCopyCarriesEveryPathAndTheTarget) {
    const std::string folder = freshFolder("pcp");
    auto& tree = *devices().pcTree;
    tree.addPcFile(folder + "\\a.txt", "a");
    tree.addPcFile(folder + "\\d\\in.txt", "in");
    tree.addPcFolder(folder + "\\x");
    int q = queue(devices().pcId, QueueSuffix::NAS_FILE_OR_LABEL_OPERATION, TASK_NAS_FILE_OR_LABEL_OPERATION);
    auto job = new NasOperationJob;
    job->facc_id = devices().pcId;
    job->source_parent = Utf8ToWide(folder);
    job->destination = Utf8ToWide(folder + "\\x");
    job->items = {{Utf8ToWide(folder + "\\a.txt"), true}, {Utf8ToWide(folder + "\\d"), false}};
    // The PC copy sends both paths and to_path in one copyFileInBatch. The folder d arrives with
    // its file under x\\d.
    ph().postTaskFifo(q, job);
    ASSERT_EQ(outbox().waitResults(TASK_NAS_FILE_OR_LABEL_OPERATION).size(), 1u);
    Json::Value params = lastPcParams("copyFileInBatch");
    EXPECT_EQ(params["paths"].size(), 2u);
    EXPECT_EQ(params["to_path"].asString(), folder + "\\x");
    EXPECT_EQ(tree.readPc(folder + "\\x\\d\\in.txt").value_or(""), "in");
    EXPECT_TRUE(tree.pcItem(folder + "\\a.txt").has_value());  // a copy leaves the original
}

TEST_F(FileServiceOpsTest, RenameKeepsSpecialCharactersAndReportsFailures) {
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("ren");
    const long long f = tree.addFile(label, "old.txt", "x");
    tree.addFile(label, "taken.txt", "y");
    BrowseLocation here;
    here.facc_id = devices().hwId;
    here.label_id = std::to_string(label);
    // The hook is a lambda without captures, so it reads this static, and the test later changes
    // the static to move the current place to the PC folder.
    static BrowseLocation current;
    current = here;
    UiHooks hooks = GetUiHooks();
    hooks.navigatorGetCurrentLocation = [](BrowseLocation& out) { out = current; };
    SetUiHooks(hooks);

    // The new name, containing &, =, a space and non-ASCII text, reaches the device unchanged. The
    // result carries the parent taken from the current location.
    ph().renameNasLabelOrFile(Utf8ToWide(std::to_string(f)), L"a&b=c 名.txt", true);
    auto done = outbox().waitResults(TASK_RENAME_NAS_FILE_OR_LABEL);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].as<RenameJob>()->parent, Utf8ToWide(std::to_string(label)));
    EXPECT_EQ(tree.file(f)->name, "a&b=c 名.txt");
    EXPECT_TRUE(outbox().toasts().empty());

    // Renaming to a name that is already taken fails with one toast, but the job is still
    // delivered as a second result.
    ph().renameNasLabelOrFile(Utf8ToWide(std::to_string(f)), L"taken.txt", true);
    done = outbox().waitResults(TASK_RENAME_NAS_FILE_OR_LABEL, 2);
    ASSERT_EQ(done.size(), 2u);  // delivered after a failure too
    ASSERT_EQ(outbox().toasts().size(), 1u);
    EXPECT_EQ(outbox().toasts()[0].text, L"该路径下已存在同名文件");

    // PC-hosted: the new name travels inside the encrypted parameter.
    const std::string folder = freshFolder("pren");
    devices().pcTree->addPcFile(folder + "\\o.txt", "o");
    current.facc_id = devices().pcId;
    current.path = Utf8ToWide(folder);
    // The current place is now the PC folder, so this rename goes to the PC device as renameFile.
    ph().renameNasLabelOrFile(Utf8ToWide(folder + "\\o.txt"), L"n&=.txt", true);
    ASSERT_GE(outbox().waitResults(TASK_RENAME_NAS_FILE_OR_LABEL, 3).size(), 3u);
    EXPECT_EQ(lastPcParams("renameFile")["new_name"].asString(), "n&=.txt");
    EXPECT_TRUE(devices().pcTree->pcItem(folder + "\\n&=.txt").has_value());
}

// ---- transfers between devices

TEST_F(FileServiceOpsTest, HardwareItemsGoToAPcFolderAndBack) {
    auto& hw = *devices().hwTree;
    auto& pc = *devices().pcTree;
    const long long label = freshLabel("xfer");
    const long long f = hw.addFile(label, "from-box.bin", "box bytes");
    const std::string in = freshFolder("in");

    // Hardware to PC: the request goes to the PC destination as fileTransferToNas with the folder
    // as to_path. The item's size 9 is the length of "box bytes".
    auto job = new DeviceTransferJob;
    job->source_facc_id = devices().hwId;
    job->destination_facc_id = devices().pcId;
    job->transfer_mode = TRANSFER_MODE_TO_PATH;
    job->to_path = Utf8ToWide(in);
    Json::Value item(Json::objectValue);
    item["name"] = "from-box.bin";
    item["path"] = "";
    item["type"] = 1;
    item["id"] = Json::Int64(f);
    item["owner_id"] = 1;
    item["from_time"] = 0;
    item["to_time"] = 0;
    item["is_dir"] = false;
    item["size"] = 9;
    job->items.append(item);
    ph().postTask(TASK_TRANSFER_TO_DEVICE, job);
    ASSERT_EQ(outbox().waitResults(TASK_TRANSFER_TO_DEVICE).size(), 1u);
    EXPECT_EQ(devices().pc->requestCount("fileTransferToNas"), 1);
    EXPECT_EQ(lastPcParams("fileTransferToNas")["to_path"].asString(), in);
    EXPECT_EQ(pc.readPc(in + "\\from-box.bin").value_or(""), "box bytes");

    // PC-hosted items into a label: the PC-hosted source is asked.
    outbox().clear();
    pc.addPcFile(in + "\\back.txt", "back");
    job = new DeviceTransferJob;
    job->source_facc_id = devices().pcId;
    job->destination_facc_id = devices().hwId;
    job->transfer_mode = TRANSFER_MODE_TO_LABEL;
    job->to_id = label;
    // A shorter item from the PC source: is_dir is given as a number, and size 4 is the length of
    // "back". The PC source is asked with transferWinNASToNas and to_id set to the label.
    Json::Value shortItem(Json::objectValue);
    shortItem["name"] = "back.txt";
    shortItem["path"] = in + "\\back.txt";
    shortItem["type"] = 1;
    shortItem["is_dir"] = 0;
    shortItem["size"] = 4;
    job->items.append(shortItem);
    ph().postTask(TASK_TRANSFER_TO_DEVICE, job);
    ASSERT_EQ(outbox().waitResults(TASK_TRANSFER_TO_DEVICE).size(), 1u);
    EXPECT_EQ(lastPcParams("transferWinNASToNas")["to_id"].asInt64(), label);
    auto arrived = hw.findFile(label, "back.txt");
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->bytes, "back");
}

TEST_F(FileServiceOpsTest, RefusedTransferShowsTheErrorAndStillReportsTheJob) {
    // The PC refuses fileTransferToNas once. Even with an empty item list, a toast shows and the
    // job reports exactly once.
    devices().pc->setFault("fileTransferToNas", qmsim::FaultSwitch{qmsim::FaultKind::ErrorCode, 3026, 0, 1});
    auto job = new DeviceTransferJob;
    job->source_facc_id = devices().hwId;
    job->destination_facc_id = devices().pcId;
    job->transfer_mode = TRANSFER_MODE_TO_PATH;
    job->to_path = L"Q:\\";
    job->items = Json::Value(Json::arrayValue);
    ph().postTask(TASK_TRANSFER_TO_DEVICE, job);
    ASSERT_TRUE(outbox().waitFor([] { return !outbox().toasts().empty(); }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(outbox().toasts()[0].text, L"用户没有操作权限");
    EXPECT_EQ(outbox().results(TASK_TRANSFER_TO_DEVICE).size(), 1u);
}

// ---- request bodies

TEST_F(FileServiceOpsTest, PcPostBodiesAreTheCompactEnvelopeWithoutALineFeed) {
    const std::string folder = freshFolder("bodies");
    auto& tree = *devices().pcTree;
    tree.addPcFile(folder + "\\a.txt", "a");
    tree.addPcFile(folder + "\\b.txt", "b");
    tree.addPcFolder(folder + "\\x");
    const std::string pc = devices().pcId;
    // Both helpers post jobs on the PC's queues. The cases run one after another on the same
    // folder, and later cases may find that earlier ones have moved or deleted a.txt or b.txt.
    auto copyOrMove = [&](bool copy) {
        auto job = new NasOperationJob;
        job->facc_id = pc;
        job->source_parent = Utf8ToWide(folder);
        job->destination = Utf8ToWide(folder + "\\x");
        job->items = {{Utf8ToWide(folder + "\\b.txt"), true}};
        job->is_copy = copy;
        ph().postTaskFifo(queue(pc, QueueSuffix::NAS_FILE_OR_LABEL_OPERATION, TASK_NAS_FILE_OR_LABEL_OPERATION), job);
    };
    auto transfer = [&](int mode) {
        auto job = new DeviceTransferJob;
        job->transfer_mode = mode;
        // TO_LABEL goes from the PC to the hardware device, and the other mode goes from the
        // hardware device to the PC. Both to_path and to_id are set so either mode finds its
        // target.
        job->source_facc_id = mode == TRANSFER_MODE_TO_LABEL ? pc : devices().hwId;
        job->destination_facc_id = mode == TRANSFER_MODE_TO_LABEL ? devices().hwId : pc;
        job->to_path = Utf8ToWide(folder);
        job->to_id = 2;
        Json::Value item(Json::objectValue);
        item["path"] = folder + "\\a.txt";
        job->items.append(item);
        ph().postTask(TASK_TRANSFER_TO_DEVICE, job);
    };
    struct Case {
        const char* endpoint;
        std::function<void()> post;
        std::vector<std::string> params;  // member names, in byte order
    };
    const Case cases[] = {
        {"copyFileInBatch", [&] { copyOrMove(true); }, {"access_token", "paths", "to_path"}},
        {"moveFileInBatch", [&] { copyOrMove(false); }, {"access_token", "paths", "to_path"}},
        {"deleteFileInBatch",
         [&] {
             auto job = new RemoveFileJob;
             job->facc_id = pc;
             job->file_ids = {Utf8ToWide(folder + "\\a.txt")};
             ph().postTaskFifo(queue(pc, QueueSuffix::REMOVE_FILE, TASK_REMOVE_FILE), job);
         },
         {"access_token", "paths"}},
        {"fileTransferToNas", [&] { transfer(TRANSFER_MODE_TO_PATH); },
         {"access_token", "from_barcode", "paths", "to_barcode", "to_path"}},
        {"transferWinNASToNas", [&] { transfer(TRANSFER_MODE_TO_LABEL); },
         {"access_token", "from_barcode", "paths", "to_barcode", "to_id"}},
    };
    // verno is the number that VersionCodeOf derives from this version name, and it goes in the
    // envelope next to the name.
    const std::string version = GetVersionName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const int before = devices().pc->requestCount(c.endpoint);
        c.post();
        // Only the arrival of the request is awaited, not a result: the body is checked whatever
        // the device answers.
        ASSERT_TRUE(outbox().waitFor([&] { return devices().pc->requestCount(c.endpoint) > before; }));
        const qmsim::SimRecord sent = devices().pc->records(c.endpoint).back();
        EXPECT_EQ(sent.method, "POST");
        Json::Value envelope;
        // The body must parse as JSON and also match byte for byte: members in this order, no
        // spaces, and no trailing line feed.
        ASSERT_TRUE(ParseJsonObject(sent.body, envelope));
        EXPECT_EQ(sent.body, "{\"data\":\"" + JsonText(envelope, "data") +
                                 "\",\"enType\":1,\"platform\":\"DesktopWindows\",\"verno\":" +
                                 std::to_string(VersionCodeOf(version)) + ",\"version\":\"" + version + "\"}");
        const Json::Value params = lastPcParams(c.endpoint);
        // The decrypted parameters hold exactly the listed member names, and access_token matches
        // the PC device's token.
        EXPECT_EQ(params.getMemberNames(), c.params);
        EXPECT_EQ(JsonText(params, "access_token"), devices().pc->accessToken());
    }
    // Waiting for idle keeps jobs from this test from running on into the next one.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
}

}  // namespace
