// The upload folder walker when reading a folder fails part way: the files
// after the failure must still reach the device.

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "TransferTestSupport.h"

using namespace txtest;

namespace {

// Read errors injected into the listing of one folder: once `after` entries
// of a listing were read, the next read fails with EIO; `times` listings
// fail so (-1: until cleared).
struct ReadFault {
    std::mutex m;
    std::string folder;
    int after = 0;
    int times = 0;
    std::map<DIR*, int> read;

    void set(const fs::path& f, int afterEntries, int count) {
        std::lock_guard<std::mutex> g(m);
        folder = fs::canonical(f).string();
        after = afterEntries;
        times = count;
        read.clear();
    }
    void clear() { set("/", 0, 0); }
};

ReadFault& readFault() {
    static auto* f = new ReadFault;
    return *f;
}

std::string folderOf(DIR* d) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(d));
    char buf[4096];
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// Stands in for the C library's readdir in this test program (the listing of
// std::filesystem calls it); every other folder is read as usual.
extern "C" struct dirent* readdir(DIR* d) {
    using Real = struct dirent* (*)(DIR*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    ReadFault& f = readFault();
    {
        std::lock_guard<std::mutex> g(f.m);
        if (f.times != 0 && folderOf(d) == f.folder) {
            int& n = f.read[d];
            if (n >= f.after) {
                f.read.erase(d);
                if (f.times > 0) --f.times;
                errno = EIO;
                return nullptr;
            }
            ++n;
        }
    }
    struct dirent* e = real(d);
    if (!e) {
        std::lock_guard<std::mutex> g(f.m);
        f.read.erase(d);
    }
    return e;
}

namespace {

class TransferFolderWalkTest : public TransferFixture {
protected:
    void TearDown() override {
        readFault().clear();
        TransferFixture::TearDown();
    }

    // Eight files in `root`.
    std::vector<std::string> makeFolder(const fs::path& root) {
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i) {
            names.push_back("f" + std::to_string(i) + ".txt");
            writeFile(root / names.back(), "file " + std::to_string(i));
        }
        return names;
    }

    void expectAllOnDevice(TxDevice& d, const std::vector<std::string>& names) {
        auto label = d.tree->findLabel(1, "up");
        ASSERT_TRUE(label.has_value());
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto f = d.tree->findFile(label->id, names[i]);
            ASSERT_TRUE(f.has_value()) << names[i];
            EXPECT_EQ(f->bytes, "file " + std::to_string(i));
        }
    }
};

TEST_F(TransferFolderWalkTest, ReadErrorPartWayIsReadAgainAndNoFileIsLeftOut) {
    TxDevice& d = device(false);
    const fs::path root = local_ / "up";
    const auto names = makeFolder(root);
    // "." and ".." and two files, then the read fails once.
    readFault().set(root, 4, 1);
    upload(d, L"1", {root});
    ASSERT_TRUE(waitUploadsFinished(d, static_cast<std::int64_t>(names.size())));
    expectAllOnDevice(d, names);
    TransferFolderInfo folder;
    EXPECT_FALSE(db().getNextTransferFolder(d.id(), &folder, true));
}

TEST_F(TransferFolderWalkTest, FolderThatKeepsFailingStaysQueuedUntilItCanBeRead) {
    TxDevice& d = device(false);
    const fs::path root = local_ / "up";
    const auto names = makeFolder(root);
    readFault().set(root, 4, -1);
    upload(d, L"1", {root});
    // What was read goes up; the folder itself is kept for a later listing.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
    const std::int64_t sent = countOf(c.uploadCounts, TRANSFER_STATUS_FINISHED);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<std::int64_t>(names.size()));
    EXPECT_TRUE(waitUploadsFinished(d, sent));
    TransferFolderInfo folder;
    ASSERT_TRUE(db().getNextTransferFolder(d.id(), &folder, true));
    EXPECT_EQ(WideToUtf8(folder.localPath), root.string());

    readFault().clear();
    ph().startUploadTasks(d.id());
    ASSERT_TRUE(waitUploadsFinished(d, static_cast<std::int64_t>(names.size())));
    expectAllOnDevice(d, names);
    EXPECT_FALSE(db().getNextTransferFolder(d.id(), &folder, true));
}

// A folder picked while dot-entries were hidden goes up without them, at
// every depth; a dot-file picked by itself always goes up. Picked with
// them shown, the folder goes up whole.
TEST_F(TransferFolderWalkTest, HiddenEntriesFollowThePick) {
    for (const bool skipHidden : {true, false}) {
        SCOPED_TRACE(skipHidden ? "hidden not shown" : "hidden shown");
        TxDevice& d = device(false);
        const fs::path pick = local_ / (skipHidden ? "pick1" : "pick2");
        const fs::path root = pick / "up";
        writeFile(root / "seen.txt", "seen");
        writeFile(root / ".bashrc", "secret");
        writeFile(root / ".cache" / "blob", "cached");
        writeFile(root / "sub" / "inner.txt", "inner");
        writeFile(root / "sub" / ".npmrc", "token");
        writeFile(pick / ".picked", "chosen");
        auto* job = new AddUploadJob;
        job->facc_id = d.id();
        job->destination = L"1";
        job->paths = {Utf8ToWide(root.string()), Utf8ToWide((pick / ".picked").string())};
        job->skipHidden = skipHidden;
        ph().postTaskFifo(TASK_ADD_UPLOAD, job);
        ASSERT_TRUE(waitUploadsFinished(d, skipHidden ? 3 : 6));

        EXPECT_TRUE(d.tree->findFile(1, ".picked").has_value());
        auto up = d.tree->findLabel(1, "up");
        ASSERT_TRUE(up.has_value());
        EXPECT_TRUE(d.tree->findFile(up->id, "seen.txt").has_value());
        auto sub = d.tree->findLabel(up->id, "sub");
        ASSERT_TRUE(sub.has_value());
        EXPECT_TRUE(d.tree->findFile(sub->id, "inner.txt").has_value());
        EXPECT_EQ(d.tree->findFile(up->id, ".bashrc").has_value(), !skipHidden);
        EXPECT_EQ(d.tree->findFile(sub->id, ".npmrc").has_value(), !skipHidden);
        EXPECT_EQ(d.tree->findLabel(up->id, ".cache").has_value(), !skipHidden);
    }
}

}  // namespace
