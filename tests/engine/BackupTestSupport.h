#pragma once
// Shared set-up of the automatic-backup tests: backup tasks on simulated
// devices, the device's view of a backed-up tree, and clean ends of the
// folder watchers.

#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "TransferTestSupport.h"
#include "engine/Backup.h"
#include "engine/BackupRecords.h"

namespace bktest {

using namespace txtest;

class BackupFixture : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        // Backup tasks belong to the signed-in user's row of the main database
        // (made at start-up and at login by the shell).
        bool ignored = false;
        hadUserTable_ = db().isUserExists(ph().getLoginMobile(), &ignored);
        ASSERT_TRUE(db().createMainTables());
        ASSERT_TRUE(db().upgradeMainTables());
        bool exists = false;
        if (!db().isUserExists(ph().getLoginMobile(), &exists) || !exists) {
            ASSERT_TRUE(db().recordLoginAttempt(ph().getLoginMobile()));
            madeUser_ = true;
        }
    }
    void TearDown() override {
        StopAllBackupWatchers();
        EXPECT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
        TransferFixture::TearDown();
        // Other tests of this program expect no stored user (its view
        // settings would change their requests).
        // The user table goes too when it was made here: with it, later logins
        // of this program would store users.
        MutexGuard guard(db().mainMutex);
        if (!hadUserTable_)
            DBHelper::execDML(db().mainDB, "DROP TABLE IF EXISTS quillmere_user_infos");
        else if (madeUser_)
            DBHelper::execDML(db().mainDB, "DELETE FROM quillmere_user_infos WHERE login_mobile = ?",
                              {ph().getLoginMobile()});
    }
    bool madeUser_ = false;
    bool hadUserTable_ = false;

    // A backup task of `folder` to `destination` on the device; its id.
    int makeTask(const TxDevice& d, const fs::path& folder, const std::wstring& destination) {
        EXPECT_TRUE(db().addBackupTask(Utf8ToWide(folder.string()), L"", d.id(), destination));
        const std::vector<std::int32_t> ids = db().getBackupIds(d.id());
        EXPECT_FALSE(ids.empty());
        return ids.empty() ? -1 : ids.back();
    }

    void scan(const TxDevice& d, int backupId, bool full = false) {
        const int q = ph().registerTaskQueue(d.id() + "_" + std::to_string(backupId) + QueueSuffix::BACKUP_SCAN,
                                             TASK_BACKUP_SCAN);
        ph().postTask(q, new BackupQueueJob{q, d.id(), backupId, full});
    }

    // Every upload row of the device is finished and no scan runs.
    bool settled(const TxDevice& d, int backupId) {
        const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
        for (const auto& [s, n] : c.uploadCounts)
            if (s != TRANSFER_STATUS_FINISHED && n > 0) return false;
        return !db().isBackupScanning(backupId);
    }

    Json::Value task(int backupId) {
        Json::Value v;
        db().getBackupTaskJson(backupId, v);
        return v;
    }

    // Writes `bytes` beside the tree and moves the file into place: the
    // watcher sees one complete file. Its last write is set `age` seconds
    // into the past, so that a replaced file differs in time from the old.
    void put(const fs::path& target, const std::string& bytes, int age = 100) {
        static int n = 0;
        const fs::path staged = local_ / ("staged" + std::to_string(++n));
        writeFile(staged, bytes);
        fs::last_write_time(staged, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        fs::create_directories(target.parent_path());
        fs::rename(staged, target);
    }
};

// Files below a folder of a PC-hosted device, by path below it ("/").
inline std::map<std::string, std::string> pcTree(qmsim::SimFileTree& tree, const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const qmsim::SimPcNode& n : tree.pcFilesBelow(folder)) {
        std::string rel = n.path.substr(folder.size() + 1);
        for (char& c : rel)
            if (c == '\\') c = '/';
        out[rel] = n.bytes;
    }
    return out;
}

// Files below a label of a hardware device, by label path below it ("/").
inline std::map<std::string, std::string> hwTree(qmsim::SimFileTree& tree, long long label,
                                                 const std::string& prefix = std::string()) {
    std::map<std::string, std::string> out;
    for (const qmsim::SimFileNode& f : tree.filesIn(label)) out[prefix + f.name] = f.bytes;
    for (const qmsim::SimLabelNode& l : tree.childLabels(label))
        for (auto& [rel, bytes] : hwTree(tree, l.id, prefix + l.name + "/")) out[rel] = bytes;
    return out;
}

// The label at a path of names below `label` exists.
inline bool labelAt(qmsim::SimFileTree& tree, long long label, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto next = tree.findLabel(label, name);
        if (!next) return false;
        label = next->id;
    }
    return true;
}

// No label at or below `label` has two child labels of one name.
inline ::testing::AssertionResult noTwinLabels(qmsim::SimFileTree& tree, long long label) {
    std::set<std::string> names;
    for (const qmsim::SimLabelNode& l : tree.childLabels(label)) {
        if (!names.insert(l.name).second)
            return ::testing::AssertionFailure() << "two labels \"" << l.name << "\" below " << label;
        if (auto r = noTwinLabels(tree, l.id); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

// Files below a local folder, by path below it.
inline std::map<std::string, std::string> localTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path());
    return out;
}

// The folder both end-to-end backups start from: files at three depths, a
// folder mark of its own and one in a sub-folder, an office lock file, one of
// the client's own files and an empty folder.
inline void writeSampleTree(const fs::path& root) {
    writeFile(root / "a.txt", "alpha");
    writeFile(root / "sub/b.txt", "beta");
    writeFile(root / "sub/deep/c.bin", bytesOf(300000, 5));
    writeFile(root / "sub/desktop.ini", "[in a sub-folder]");
    writeFile(root / "desktop.ini", "[own]");
    writeFile(root / "~$report.docx", "lock");
    writeFile(root / "note.quillmere", "x");
    fs::create_directories(root / "emptydir");
}

// The local tree minus what the backup never takes.
inline std::map<std::string, std::string> backedUp(const fs::path& root) {
    std::map<std::string, std::string> out = localTree(root);
    out.erase("desktop.ini");
    out.erase("~$report.docx");
    out.erase("note.quillmere");
    return out;
}

// Every local file is on the device with the same bytes.
inline ::testing::AssertionResult deviceHolds(const std::map<std::string, std::string>& device,
                                              const std::map<std::string, std::string>& local) {
    for (const auto& [rel, bytes] : local) {
        auto it = device.find(rel);
        if (it == device.end()) return ::testing::AssertionFailure() << rel << " missing on the device";
        if (it->second != bytes) return ::testing::AssertionFailure() << rel << " differs on the device";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bktest
