#pragma once
// The fault soak's fixture (FaultSoakTest.cpp): its configuration from the
// environment, its tally, a lane per device (a backed-up folder, an outbox of
// uploads, an inbox of downloads), the users' work and the devices' faults,
// settling the queues and the checks of what the devices and the disk hold.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/BackupTestSupport.h"
#include "soak/SoakSupport.h"
#include "support/PollUntil.h"

namespace soak {

using namespace bktest;

struct SoakConfig {
    unsigned seed = 20261214;
    int seconds = 8;
    int maxOps = 150;
    bool harsh = false;
    bool links = false;
    bool resume = false;  // QM_SOAK_RESUME_FAULTS

    static SoakConfig fromEnvironment() {
        SoakConfig c;
        if (const char* s = std::getenv("QM_SOAK_SEED")) c.seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
        if (const char* s = std::getenv("QM_SOAK_SECONDS")) {
            c.seconds = std::max(1, std::atoi(s));
            c.maxOps = 1000000;  // a run by hand is bounded by its time
        }
        if (const char* s = std::getenv("QM_SOAK_OPS")) c.maxOps = std::max(1, std::atoi(s));
        if (const char* s = std::getenv("QM_SOAK_MIX")) {
            c.links = std::string(s) == "all";
            c.harsh = c.links || std::string(s) == "harsh";
        }
        if (const char* s = std::getenv("QM_SOAK_RESUME_FAULTS")) c.resume = *s && std::string(s) != "0";
        return c;
    }
};

// What happened, by name, for the closing figures.
struct Tally {
    std::map<std::string, int> ops;
    std::map<std::string, int> faults;
    std::map<std::string, int> checked;  // what the closing checks looked at
    int endedBeforePause = 0;  // rows that failed or finished before their pause arrived
    int restarts = 0;          // exits and starts of the engine
    std::vector<std::string> losses;
    std::vector<std::string> steps;  // the last operations, for a loss report
    std::FILE* journal = nullptr;    // every step, with its time of day (soak-steps.log)

    void op(const std::string& name, const std::string& detail) {
        ++ops[name];
        note(name + " " + detail);
    }
    void fault(const std::string& name, const std::string& detail) {
        ++faults[name];
        note("fault " + name + " " + detail);
    }
    void note(const std::string& s) {
        steps.push_back(s);
        if (steps.size() > 400) steps.erase(steps.begin());
        if (!journal) return;
        // With the time of day, as the simulator's request log writes it.
        std::fprintf(journal, "%s %s\n", qmsim::timeOfDay().c_str(), s.c_str());
        std::fflush(journal);
    }
    void lose(const std::string& what) {
        losses.push_back(what);
        note("LOST " + what);
    }

    std::string figures(const SoakConfig& c, double seconds) const {
        std::ostringstream o;
        int total = 0, faultTotal = 0;
        for (const auto& [k, n] : ops) total += n;
        for (const auto& [k, n] : faults) faultTotal += n;
        o << "soak seed " << c.seed << (c.links ? " (all)" : c.harsh ? " (harsh mix)" : "")
          << (c.resume ? " with the resume faults" : "") << ", " << seconds << " s: " << total << " operations";
        for (const auto& [k, n] : ops) o << ", " << k << " " << n;
        o << "\n  " << faultTotal << " faults";
        for (const auto& [k, n] : faults) o << ", " << k << " " << n;
        o << "\n  rows that failed or finished before their pause arrived: " << endedBeforePause;
        o << "\n  checked";
        for (const auto& [k, n] : checked) o << ", " << k << " " << n;
        o << "\n  engine restarts " << restarts << " (in-process; see the kill soak for a killed client)\n  lost: "
          << losses.size();
        for (const std::string& l : losses) o << "\n    " << l;
        return o.str();
    }
};

// One device with its folders: a backed-up folder, an outbox of files to
// upload (now and then rewritten after their upload was asked for), an inbox
// of downloads, and the device's source folder of downloads.
struct Lane {
    TxDevice* d = nullptr;
    bool pc = false;
    int backupId = -1;
    fs::path root, outbox, inbox, outside;
    long long backupLabel = 0, upLabel = 0, srcLabel = 0;  // hardware only
    std::map<std::string, std::string> uploaded;   // name in the upload folder -> its bytes now
    // Earlier versions of a rewritten outbox file that may stand on the
    // device: its row finished just as it was rewritten.
    std::map<std::string, std::vector<std::string>> uploadedEarlier;
    std::map<std::string, std::string> downloads;  // local file name -> the device's bytes now
    // Earlier versions of a download's file that the device replaced.
    std::map<std::string, std::vector<std::string>> downloadsEarlier;
    std::map<std::string, long long> sourceIds;  // hardware: download name -> the device's file id
    std::set<std::int64_t> pausedUploads, pausedDownloads;
    // A paused upload's name and the simulator's request count when its
    // pause was seen in the store.
    std::map<std::int64_t, std::pair<std::string, long long>> pausedAt;

    std::string kind() const { return pc ? "pc" : "hw"; }
    // The name of a file of this lane in the soak's book of versions.
    std::string bookName(const std::string& fileName) const { return kind() + ":" + fileName; }
    std::wstring uploadDestination() const { return pc ? L"D:\\Up" : Utf8ToWide(std::to_string(upLabel)); }
    // The simulator's name of the upload target (SimTransfer::completedUnanswered).
    std::string uploadTarget(const std::string& name) const {
        return pc ? "D:\\Up\\" + name : std::to_string(upLabel) + "|/" + name;
    }
    // The device holds the file as the outbox holds it now or (a rewrite
    // that met the row's end) as it was.
    bool uploadHolds(const std::string& name, const std::string& got) const {
        auto it = uploaded.find(name);
        if (it != uploaded.end() && it->second == got) return true;
        auto earlier = uploadedEarlier.find(name);
        return earlier != uploadedEarlier.end() &&
               std::find(earlier->second.begin(), earlier->second.end(), got) != earlier->second.end();
    }

    std::optional<std::string> uploadedBytes(const std::string& name) const {
        if (pc) return d->tree->readPc("D:\\Up\\" + name);
        auto f = d->tree->findFile(upLabel, name);
        if (!f) return std::nullopt;
        return std::string(f->bytes);
    }
    // A download's source is replaced on the device by another version.
    bool replaceSource(const std::string& name, const std::string& bytes) const {
        if (pc) return d->tree->replacePcFile("D:\\Src\\" + name, bytes);
        auto id = sourceIds.find(name);
        return id != sourceIds.end() && d->tree->setFileBytes(id->second, bytes);
    }
    // The download's temporary file holds the start of a version of its
    // source, nothing else.
    bool downloadStartsWith(const std::string& name, const std::string& kept) const {
        auto is = [&](const std::string& v) { return kept.size() <= v.size() && v.compare(0, kept.size(), kept) == 0; };
        auto now = downloads.find(name);
        if (now != downloads.end() && is(now->second)) return true;
        auto earlier = downloadsEarlier.find(name);
        return earlier != downloadsEarlier.end() && std::any_of(earlier->second.begin(), earlier->second.end(), is);
    }
    // Every file under the lane's upload folder and backup destination.
    struct DeviceFile {
        std::string where, name;
        qmsim::SimBytes bytes;
    };
    std::vector<DeviceFile> deviceFiles() const {
        std::vector<DeviceFile> out;
        if (pc) {
            for (const char* folder : {"D:\\Up", "D:\\Backup"})
                for (const qmsim::SimPcNode& n : d->tree->pcFilesBelow(folder)) out.push_back({n.path, n.name, n.bytes});
            return out;
        }
        for (long long label : {upLabel, backupLabel})
            for (const qmsim::SimFileNode& f : d->tree->filesBelow(label))
                out.push_back({"file " + std::to_string(f.id), f.name, f.bytes});
        return out;
    }
    std::map<std::string, std::string> backupCopy() const {
        const std::string name = root.filename().string();
        if (pc) return pcTree(*d->tree, "D:\\Backup\\" + name);
        auto base = d->tree->findLabel(backupLabel, name);
        return base ? hwTree(*d->tree, base->id) : std::map<std::string, std::string>{};
    }
};

// Rewrites a file in place with `bytes` (of its length) and gives it back
// its last-write time to the nanosecond: only its change time tells the
// versions apart. False when the file is gone or of another length.
inline bool rewriteKeepingItsTime(const fs::path& p, const std::string& bytes) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != bytes.size()) return false;
    {
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        if (!f) return false;
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

class SoakFixture : public BackupFixture {
protected:
    std::mt19937 rng_;
    Tally tally_;
    SoakConfig cfg_;
    int serial_ = 0;
    soak::VersionBook book_;
    // Contents the devices committed while the soak wrote their file (what
    // the client read as it sent), by MD5: a device may keep such a file
    // under a name the row no longer sends to.
    std::set<std::string> racedCommits_;
    std::FILE* requestLog_ = nullptr;
    std::vector<qmsim::SimDevice*> logging_;
    // The devices' link under the resume faults: slow enough for a pause to
    // meet a transfer of a few MiB in flight.
    static constexpr long long kResumeLinkRate = 6LL << 20;

    void SetUp() override {
        keepOnFailure_ = true;
        BackupFixture::SetUp();
    }
    void TearDown() override {
        BackupFixture::TearDown();
        for (qmsim::SimDevice* d : logging_) d->logRequestsTo(nullptr, "");
        if (requestLog_) std::fclose(requestLog_);
        if (tally_.journal) std::fclose(tally_.journal);
        tally_.journal = nullptr;
        if (HasFailure())
            std::cout << "soak logs kept: " << (local_ / "soak-steps.log").string() << " (the soak's steps), "
                      << (local_ / "sim-requests.log").string() << " (the devices' requests)" << std::endl;
    }
    // The soak's steps and the lanes' requests go to files in its folder.
    void openLogs(const std::vector<Lane>& lanes) {
        tally_.journal = std::fopen((local_ / "soak-steps.log").c_str(), "w");
        requestLog_ = std::fopen((local_ / "sim-requests.log").c_str(), "w");
        if (requestLog_) std::setvbuf(requestLog_, nullptr, _IOLBF, 0);
        for (const Lane& l : lanes) {
            l.d->dev.device->logRequestsTo(requestLog_, l.kind());
            logging_.push_back(l.d->dev.device.get());
        }
    }
    // Books the bytes a soak file holds now as a version of it.
    void book(const Lane& l, const fs::path& p) { book_.add(l.bookName(p.filename().string()), readFile(p)); }

    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string fresh(const std::string& prefix) { return prefix + std::to_string(++serial_); }
    std::string someBytes() {
        // Mostly small files; now and then one of several blocks.
        const std::size_t n = chance(10) ? 200000 + pick(1500000) : pick(40000);
        return bytesOf(n, rng_());
    }

    Lane makeLane(bool pc) {
        Lane l;
        l.pc = pc;
        l.d = &device(pc);
        l.root = local_ / (l.kind() + "-backup");
        l.outbox = local_ / (l.kind() + "-outbox");
        l.inbox = local_ / (l.kind() + "-inbox");
        l.outside = local_ / (l.kind() + "-outside");
        for (const fs::path& p : {l.root, l.outbox, l.inbox, l.outside}) fs::create_directories(p);
        writeFile(l.root / "start.txt", "first");
        writeFile(l.root / "sub/inner.bin", bytesOf(5000, 1));
        book(l, l.root / "start.txt");
        book(l, l.root / "sub/inner.bin");
        l.d->tx->logCommits();
        if (cfg_.resume) {
            qmsim::keepCutUploads(*l.d->dev.device);
            l.d->dev.device->setLinkRate(kResumeLinkRate);
        }
        if (pc) {
            l.d->tree->addPcFolder("D:\\Backup");
            l.d->tree->addPcFolder("D:\\Up");
            l.d->tree->addPcFolder("D:\\Src");
            l.backupId = makeTask(*l.d, l.root, L"D:\\Backup");
        } else {
            l.backupLabel = l.d->tree->addLabel(1, "Backup");
            l.upLabel = l.d->tree->addLabel(1, "Up");
            l.srcLabel = l.d->tree->addLabel(1, "Src");
            l.backupId = makeTask(*l.d, l.root, Utf8ToWide(std::to_string(l.backupLabel)));
        }
        return l;
    }

    // ---- file operations in the backed-up folder ----

    std::vector<fs::path> entries(const fs::path& root, bool folders) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_symlink()) continue;
            if (folders ? it->is_directory() : it->is_regular_file()) out.push_back(it->path());
        }
        std::sort(out.begin(), out.end());  // the seed alone decides the picks
        return out;
    }
    fs::path someFolder(const Lane& l) {
        std::vector<fs::path> dirs = entries(l.root, true);
        dirs.push_back(l.root);
        return dirs[pick(static_cast<int>(dirs.size()))];
    }

    void fileOp(Lane& l) {
        const std::vector<fs::path> files = entries(l.root, false);
        const int kinds = cfg_.links ? 11 : 10;
        int k = pick(kinds);
        if (files.empty() && ((k >= 1 && k <= 6) || k == 9)) k = 0;
        const auto rel = [&](const fs::path& p) { return l.kind() + ":" + fs::relative(p, l.root).string(); };
        const fs::path f = files.empty() ? fs::path() : files[pick(static_cast<int>(files.size()))];
        std::error_code ec;
        switch (k) {
        case 0: {  // create, now and then in a new folder
            fs::path dir = someFolder(l);
            if (chance(30)) dir /= fresh("d");
            const fs::path p = dir / (fresh("f") + ".bin");
            writeFile(p, someBytes());
            book(l, p);
            tally_.op("create", rel(p));
            break;
        }
        case 1: {  // append
            const std::string more = bytesOf(1 + pick(30000), rng_());
            std::ofstream(f, std::ios::binary | std::ios::app).write(more.data(), static_cast<std::streamsize>(more.size()));
            book(l, f);
            tally_.op("append", rel(f));
            break;
        }
        case 2: {  // rewrite in place: same length, other bytes
            const std::string now = readFile(f);
            const std::string next = bytesOf(now.size(), rng_());
            std::fstream(f, std::ios::binary | std::ios::in | std::ios::out)
                .write(next.data(), static_cast<std::streamsize>(next.size()));
            book(l, f);
            tally_.op("rewrite", rel(f));
            break;
        }
        case 3: {  // rename in its folder
            const fs::path to = f.parent_path() / (fresh("r") + ".bin");
            fs::rename(f, to, ec);
            if (!ec) book_.rename(l.bookName(f.filename().string()), l.bookName(to.filename().string()));
            tally_.op("rename", rel(f) + " -> " + rel(to));
            break;
        }
        case 4: {  // move to another folder of the tree
            const fs::path to = someFolder(l) / (fresh("m") + ".bin");
            fs::rename(f, to, ec);
            if (!ec) book_.rename(l.bookName(f.filename().string()), l.bookName(to.filename().string()));
            tally_.op("move", rel(f) + " -> " + rel(to));
            break;
        }
        case 5: {  // move out of the tree
            fs::rename(f, l.outside / fresh("out"), ec);
            tally_.op("move-out", rel(f));
            break;
        }
        case 6: {  // delete
            fs::remove(f, ec);
            tally_.op("delete", rel(f));
            break;
        }
        case 7: {  // move in from outside, as one complete file
            const fs::path staged = l.outside / fresh("in");
            writeFile(staged, someBytes());
            const fs::path to = someFolder(l) / (fresh("i") + ".bin");
            fs::rename(staged, to, ec);
            if (!ec) book(l, to);
            tally_.op("move-in", rel(to));
            break;
        }
        case 8: {  // folder rename
            const std::vector<fs::path> dirs = entries(l.root, true);
            if (dirs.empty()) return fileOp(l);
            const fs::path d = dirs[pick(static_cast<int>(dirs.size()))];
            const fs::path to = d.parent_path() / fresh("D");
            fs::rename(d, to, ec);
            tally_.op("folder-rename", rel(d) + " -> " + rel(to));
            break;
        }
        case 9: {  // rewrite in place within the same second: same length, same last-write time
            const std::string next = bytesOf(static_cast<std::size_t>(fs::file_size(f, ec)), rng_());
            if (!ec && rewriteKeepingItsTime(f, next)) book(l, f);
            tally_.op("rewrite-same-second", rel(f));
            break;
        }
        default: {  // a link to the backed-up folder or its parent
            const fs::path link = someFolder(l) / fresh("link");
            fs::create_directory_symlink(chance(50) ? l.root : l.root.parent_path(), link, ec);
            tally_.op("link", rel(link));
            break;
        }
        }
    }

    // ---- uploads, downloads, pauses and starts ----

    // A new upload of the outbox; its file's name.
    std::string uploadOp(Lane& l, const std::string& given = std::string()) {
        const std::string name = fresh("u") + ".bin";
        const std::string bytes = given.empty() ? someBytes() : given;
        writeFile(l.outbox / name, bytes);
        l.uploaded[name] = bytes;
        book_.add(l.bookName(name), bytes);
        upload(*l.d, l.uploadDestination(), {l.outbox / name});
        tally_.op("upload", l.kind() + ":" + name);
        return name;
    }

    // Rewrites a file of the outbox whose upload is not finished, in place
    // within the same second (same length and last-write time) or as a
    // program saving it would. Its row must deliver the new version, unless
    // it finished just as the file was rewritten (then either version may
    // stand).
    void outboxRewriteOp(Lane& l) {
        std::vector<std::pair<std::string, std::int64_t>> open;  // unfinished rows, by name
        for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000)) {
            const fs::path p = WideToUtf8(r.localPath);
            if (r.backupId <= 0 && p.parent_path() == l.outbox && l.uploaded.count(p.filename().string()))
                open.emplace_back(p.filename().string(), r.fileId);
        }
        if (open.empty()) return;
        std::sort(open.begin(), open.end());  // the seed alone decides the pick
        const auto [name, id] = open[pick(static_cast<int>(open.size()))];
        const std::string before = l.uploaded[name];
        const bool sameSecond = chance(50) && !before.empty();
        const std::string next = sameSecond ? bytesOf(before.size(), rng_()) : someBytes();
        if (sameSecond) {
            if (!rewriteKeepingItsTime(l.outbox / name, next)) return;
        } else {
            writeFile(l.outbox / name, next);
        }
        l.uploaded[name] = next;
        book_.add(l.bookName(name), next);
        if (db().getUploadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FINISHED)
            l.uploadedEarlier[name].push_back(before);
        tally_.op(sameSecond ? "outbox-rewrite-same-second" : "outbox-rewrite", l.kind() + ":" + name);
    }

    // A new download; its file's name.
    std::string downloadOp(Lane& l, std::size_t size = 0) {
        const std::string name = fresh("g") + ".bin";
        const std::string bytes = size ? bytesOf(size, rng_()) : someBytes();
        Json::Value v;
        v["name"] = name;
        if (l.pc) {
            l.d->tree->addPcFile("D:\\Src\\" + name, bytes);
            v["path"] = "D:\\Src\\" + name;
            v["size"] = static_cast<Json::Int64>(bytes.size());
        } else {
            const long long id = l.d->tree->addFile(l.srcLabel, name, bytes);
            l.sourceIds[name] = id;
            v["file_id"] = static_cast<Json::Int64>(id);
            v["file_name"] = name;
            v["file_size"] = static_cast<Json::Int64>(bytes.size());
            v["hash"] = l.d->tree->file(id)->md5;
            v["is_exists_in_nas"] = true;
        }
        l.downloads[name] = bytes;
        book_.add(l.bookName(name), bytes);
        auto* job = new AddDownloadJob;
        job->facc_id = l.d->id();
        job->local_folder = Utf8ToWide(l.inbox.string());
        job->files = {v};
        ph().postTaskFifo(TASK_ADD_DOWNLOAD, job);
        tally_.op("download", l.kind() + ":" + name);
        return name;
    }

    void postPause(const Lane& l, int kind, bool pause, std::vector<std::int64_t> ids) {
        auto* job = new FileTaskPauseJob;
        job->facc_id = l.d->id();
        job->kind = kind;
        job->pause = pause;
        job->ids = std::move(ids);
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, job);
    }

    std::int32_t statusOf(const Lane& l, int kind, std::int64_t id) {
        return kind == TASK_LIST_KIND_UPLOAD ? db().getUploadFileStatus(l.d->id(), id)
                                             : db().getDownloadFileStatus(l.d->id(), id);
    }

    // A row that the list offers a pause for: neither paused, failed nor
    // finished.
    static bool pausable(std::int32_t status) {
        return status != TRANSFER_STATUS_PAUSED && status != TRANSFER_STATUS_FAILED &&
               status != TRANSFER_STATUS_FINISHED;
    }
    // The user's own rows of a kind that the list offers a pause for.
    std::vector<std::int64_t> pausableRows(const Lane& l, bool up) {
        std::vector<std::int64_t> ids;
        if (up) {
            for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 500))
                if (r.backupId <= 0 && pausable(r.transferStatus)) ids.push_back(r.fileId);
        } else {
            for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 500))
                if (pausable(r.transferStatus)) ids.push_back(r.fileId);
        }
        return ids;
    }
    // The file name of an unfinished row of the user's.
    std::string rowName(const Lane& l, bool up, std::int64_t id) {
        if (up) {
            for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
                if (r.fileId == id) return fs::path(WideToUtf8(r.localPath)).filename().string();
        } else {
            for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
                if (r.fileId == id) return fs::path(WideToUtf8(r.localPath)).filename().string();
        }
        return std::string();
    }

    // Pauses a row; it counts as paused once the store says so. The pause
    // goes through the engine's queue and must reach the store; a row that
    // failed or finished before it arrived keeps that end (a pause never
    // undoes one). Any other status is a pause lost. True when paused.
    bool pauseRow(Lane& l, bool up, std::int64_t id, const std::string& name) {
        const int kind = up ? TASK_LIST_KIND_UPLOAD : TASK_LIST_KIND_DOWNLOAD;
        postPause(l, kind, true, {id});
        tally_.op("pause", l.kind() + (up ? ":upload " : ":download ") + std::to_string(id) + " " + name);
        int s = statusOf(l, kind, id);
        waitUntil([&] {
            s = statusOf(l, kind, id);
            return !pausable(s);
        });
        if (s == TRANSFER_STATUS_PAUSED) {
            (up ? l.pausedUploads : l.pausedDownloads).insert(id);
            if (up) l.pausedAt[id] = {name, qmsim::requestArrivals()};
            return true;
        }
        if (s == TRANSFER_STATUS_FAILED || s == TRANSFER_STATUS_FINISHED) {
            ++tally_.endedBeforePause;
        } else {
            tally_.lose(l.kind() + (up ? ": upload " : ": download ") + std::to_string(id) + " not paused, status " +
                        std::to_string(s));
        }
        return false;
    }
    void startRow(Lane& l, bool up, std::int64_t id) {
        (up ? l.pausedUploads : l.pausedDownloads).erase(id);
        if (up) l.pausedAt.erase(id);
        postPause(l, up ? TASK_LIST_KIND_UPLOAD : TASK_LIST_KIND_DOWNLOAD, false, {id});
        tally_.op("start", l.kind() + (up ? ":upload " : ":download ") + std::to_string(id));
    }

    // Pauses one row of the user's own uploads or downloads that the list
    // offers a pause for (neither paused, failed nor finished).
    void pauseOp(Lane& l) {
        const bool up = chance(50);
        const std::vector<std::int64_t> ids = pausableRows(l, up);
        if (ids.empty()) return;
        const std::int64_t id = ids[pick(static_cast<int>(ids.size()))];
        pauseRow(l, up, id, up ? rowName(l, true, id) : std::string());
    }

    void startOp(Lane& l) {
        const bool up = chance(50);
        std::set<std::int64_t>& set = up ? l.pausedUploads : l.pausedDownloads;
        if (set.empty()) return;
        startRow(l, up, *std::next(set.begin(), pick(static_cast<int>(set.size()))));
    }

    // ---- faults ----

    void faultOp(Lane& l) {
        qmsim::SimDevice& dev = *l.d->dev.device;
        // The upload check, the data upload, the download, the token, the
        // folder creation and the rename of the lane's device kind.
        const std::vector<std::string> endpoints =
            l.pc ? std::vector<std::string>{"uploadFilePreCheck", "uploadFile", "downloadFile", "getToken",
                                            "createFolder", "renameFile"}
                 : std::vector<std::string>{"uploadFileByHashForPC3", "uploadFileForPC3", "downloadFile", "getToken",
                                            "createLabel", "renameLabel"};
        const std::string ep = endpoints[pick(static_cast<int>(endpoints.size()))];
        const int hits = 1 + pick(3);
        const int kinds = cfg_.harsh ? 14 : 6;
        switch (pick(kinds)) {
        case 0:
            dev.setFault(ep, {qmsim::FaultKind::Drop, 0, 0, hits});
            tally_.fault("dropped-connection", l.kind() + ":" + ep);
            break;
        case 1:
            dev.setFault(ep, {qmsim::FaultKind::Slow, 0, 50 + pick(700), hits});
            tally_.fault("slow-answer", l.kind() + ":" + ep);
            break;
        case 2:
            dev.revokeToken();
            tally_.fault("token-expiry", l.kind());
            break;
        case 3:
            dev.restart();
            tally_.fault("device-restart", l.kind());
            break;
        case 4:
            dev.setFault(ep, {qmsim::FaultKind::TokenExpired, 0, 0, 1});
            tally_.fault("token-invalid-answer", l.kind() + ":" + ep);
            break;
        case 5: {
            // The device refuses (an error code, status 200) a rename, a
            // folder creation or an upload check, once, a few times or until
            // the queues settle.
            static const char* const refused[][2] = {{"renameLabel", "renameFile"},
                                                      {"createLabel", "createFolder"},
                                                      {"uploadFileByHashForPC3", "uploadFilePreCheck"}};
            static const int codes[][2] = {{2059, 3017}, {2057, 3007}, {2080, 3010}};
            const int which = pick(3);
            const int times = chance(20) ? -1 : 1 + pick(3);
            dev.setFault(refused[which][l.pc ? 1 : 0], {qmsim::FaultKind::ErrorCode, codes[which][l.pc ? 1 : 0], 0, times});
            tally_.fault("refusal", l.kind() + ":" + refused[which][l.pc ? 1 : 0] + " x" + std::to_string(times));
            break;
        }
        case 6:
            dev.setFault(ep, {qmsim::FaultKind::NotJson, 0, 0, hits});
            tally_.fault("error-page", l.kind() + ":" + ep);
            break;
        case 7:
            dev.setFault(ep, {qmsim::FaultKind::Truncate, 0, 0, hits});
            tally_.fault("cut-answer", l.kind() + ":" + ep);
            break;
        case 8:
            dev.setFault(ep, {qmsim::FaultKind::ErrorCode, 500, 0, hits});
            tally_.fault("error-code", l.kind() + ":" + ep);
            break;
        case 9: {
            const int statuses[] = {502, 500, 404, 403};
            dev.setFault(ep, {qmsim::FaultKind::ErrorPage, statuses[pick(4)], 0, hits});
            tally_.fault("http-error-page", l.kind() + ":" + ep);
            break;
        }
        case 10: {
            // An error page posing as an answer: status 200, or 206 as if
            // it were the range asked for.
            const int status = chance(50) ? 200 : 206;
            dev.setFault(ep, {qmsim::FaultKind::ErrorPage, status, 0, hits});
            tally_.fault("error-page-" + std::to_string(status), l.kind() + ":" + ep);
            break;
        }
        case 11: {
            // A JSON body claiming success ("code" 0) beside another status.
            const int statuses[] = {500, 206, 404};
            const int status = statuses[pick(3)];
            dev.setFault(ep, {qmsim::FaultKind::ErrorCode, 0, 0, hits, status});
            tally_.fault("success-claimed-with-" + std::to_string(status), l.kind() + ":" + ep);
            break;
        }
        case 12:
            dev.setFault(ep, {qmsim::FaultKind::IgnoreRange, 0, 0, hits});
            tally_.fault("range-ignored", l.kind() + ":" + ep);
            break;
        default:
            dev.setFault(ep, {qmsim::FaultKind::RangeFromStart, 0, 0, hits});
            tally_.fault("range-from-elsewhere", l.kind() + ":" + ep);
            break;
        }
    }

    // ---- settling and the checks ----

    // Starts again what faults failed, as the user would, and waits until
    // only the paused rows are left unfinished and the device's renames are
    // done.
    bool settle(Lane& l) {
        l.d->dev.device->clearFaults();
        const int queue = ph().registerTaskQueue(l.d->id() + QueueSuffix::DOWNLOAD_FILE, TASK_DOWNLOAD_FILE);
        const int renames =
            ph().registerTaskQueue(l.d->id() + QueueSuffix::RENAME_NAS_FILE_OR_LABEL, TASK_RENAME_NAS_FILE_OR_LABEL);
        // Starts the failed rows and waits (a little) until the engine took
        // the start: none of them is still failed from before.
        auto restartFailed = [&] {
            std::vector<std::int64_t> up, down;
            for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus == TRANSFER_STATUS_FAILED) up.push_back(r.fileId);
            for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus == TRANSFER_STATUS_FAILED) down.push_back(r.fileId);
            if (!up.empty()) postPause(l, TASK_LIST_KIND_UPLOAD, false, up);
            if (!down.empty()) postPause(l, TASK_LIST_KIND_DOWNLOAD, false, down);
            auto taken = [&] {
                for (std::int64_t id : up)
                    if (db().getUploadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FAILED) return false;
                for (std::int64_t id : down)
                    if (db().getDownloadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FAILED) return false;
                return true;
            };
            // A start not taken shows as a row that stays failed: the rounds
            // below look at that.
            qmtest::pollUntil(taken, std::chrono::seconds(10), std::chrono::milliseconds(20));
        };
        auto quiet = [&] {
            for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus != TRANSFER_STATUS_FINISHED && !l.pausedUploads.count(r.fileId)) return false;
            for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus != TRANSFER_STATUS_FINISHED && !l.pausedDownloads.count(r.fileId)) return false;
            return !db().isBackupScanning(l.backupId) && !ph().engine().isQueueBusy(queue) &&
                   !ph().engine().isQueueBusy(renames);
        };
        // Nothing is at work: every row finished, failed or paused, no scan,
        // no download or rename under way.
        auto ended = [&] {
            for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus != TRANSFER_STATUS_FINISHED && r.transferStatus != TRANSFER_STATUS_FAILED &&
                    !l.pausedUploads.count(r.fileId))
                    return false;
            for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
                if (r.transferStatus != TRANSFER_STATUS_FINISHED && r.transferStatus != TRANSFER_STATUS_FAILED &&
                    !l.pausedDownloads.count(r.fileId))
                    return false;
            return !db().isBackupScanning(l.backupId) && !ph().engine().isQueueBusy(queue) &&
                   !ph().engine().isQueueBusy(renames);
        };
        // A failed row is started again at most a few times: one that keeps
        // failing without faults is a finding, and so is one still at work
        // after the wait (while the others end, failed or finished).
        for (int round = 0; round < 5; ++round) {
            restartFailed();
            if (waitUntil(ended) && quiet()) return true;
        }
        for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
            if (r.transferStatus != TRANSFER_STATUS_FINISHED && !l.pausedUploads.count(r.fileId))
                tally_.lose(l.kind() + ": upload row " + WideToUtf8(r.localPath) + " stuck in status " +
                            std::to_string(r.transferStatus) + " " + r.transferErrorMessage);
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
            if (r.transferStatus != TRANSFER_STATUS_FINISHED && !l.pausedDownloads.count(r.fileId))
                tally_.lose(l.kind() + ": download row " + WideToUtf8(r.localPath) + " stuck in status " +
                            std::to_string(r.transferStatus) + " " + r.transferErrorMessage);
        return false;
    }

    // Paused rows stayed where they were: still paused, nothing delivered,
    // and their offsets tell the truth. A paused upload's offset lies in its
    // file, and the device does not hold the whole file already (a device
    // that said so made the row finish; only an answer cut on its way hides
    // it). A paused download's offset lies in its file and its temporary
    // file is the start of the device's file, nothing else.
    void checkPaused(Lane& l) {
        for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000)) {
            if (!l.pausedUploads.count(r.fileId) || r.transferStatus != TRANSFER_STATUS_PAUSED) continue;
            const std::string name = fs::path(WideToUtf8(r.localPath)).filename().string();
            if (r.transferOffset < 0 || r.transferOffset > r.fileBytes)
                tally_.lose(l.kind() + ": paused upload " + name + " at offset " + std::to_string(r.transferOffset) +
                            " of " + std::to_string(r.fileBytes));
            const auto held = l.uploadedBytes(name);
            auto now = l.uploaded.find(name);
            if (held && now != l.uploaded.end() && *held == now->second &&
                !l.d->tx->completedUnanswered(l.uploadTarget(name)))
                tally_.lose(l.kind() + ": paused upload " + name + " (offset " + std::to_string(r.transferOffset) +
                            " of " + std::to_string(r.fileBytes) + ") is whole on the device");
        }
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000)) {
            if (!l.pausedDownloads.count(r.fileId) || r.transferStatus != TRANSFER_STATUS_PAUSED) continue;
            const fs::path p = WideToUtf8(r.localPath);
            if (r.transferOffset < 0 || r.transferOffset > r.fileBytes)
                tally_.lose(l.kind() + ": paused download " + p.string() + " at offset " +
                            std::to_string(r.transferOffset) + " of " + std::to_string(r.fileBytes));
            auto source = l.downloads.find(p.filename().string());
            const fs::path tmp = p.string() + ".tmp";
            if (source == l.downloads.end() || !fs::exists(tmp)) continue;
            const std::string kept = readFile(tmp);
            ++tally_.checked["paused downloads' temporary files"];
            if (!l.downloadStartsWith(source->first, kept))
                tally_.lose(l.kind() + ": paused download " + p.string() + " keeps " + std::to_string(kept.size()) +
                            " bytes that are not the start of a version of the file: " +
                            book_.describe(l.bookName(source->first), soak::Digest::of(kept)));
        }
        tally_.checked["paused rows"] += static_cast<int>(l.pausedUploads.size() + l.pausedDownloads.size());
        for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
            if (l.pausedUploads.count(r.fileId) && r.transferStatus != TRANSFER_STATUS_PAUSED)
                tally_.lose(l.kind() + ": paused upload " + WideToUtf8(r.localPath) + " moved to status " +
                            std::to_string(r.transferStatus));
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
            if (l.pausedDownloads.count(r.fileId) && r.transferStatus != TRANSFER_STATUS_PAUSED)
                tally_.lose(l.kind() + ": paused download " + WideToUtf8(r.localPath) + " moved to status " +
                            std::to_string(r.transferStatus));
        // A paused upload may still finish by the request that was on its way
        // when the pause came (the device then holds the whole file), never
        // by a request sent after it.
        for (const auto& [id, mark] : l.pausedAt) {
            const int after = l.d->tx->requestsSince(l.uploadTarget(mark.first), mark.second);
            if (after > 1)
                tally_.lose(l.kind() + ": paused upload " + mark.first + " (row " + std::to_string(id) + ") sent " +
                            std::to_string(after) + " requests after its pause");
            if (db().getUploadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FINISHED) ++tally_.checked["paused uploads that finished"];
        }
        for (std::int64_t id : l.pausedDownloads)
            if (db().getDownloadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FINISHED)
                tally_.lose(l.kind() + ": paused download row " + std::to_string(id) + " finished");
    }

    // Where two versions part, and what the wrong one holds there.
    static std::string firstDifference(const std::string& got, const std::string& want) {
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        if (at == got.size() && at == want.size()) return std::string();
        std::string shown;
        for (std::size_t i = at; i < got.size() && i < at + 48; ++i)
            shown += std::isprint(static_cast<unsigned char>(got[i])) ? got[i] : '.';
        // Bytes of the source from another offset (a range written at the wrong place)?
        std::string from;
        const std::string probe = got.substr(at, 32);
        if (probe.size() == 32) {
            const std::size_t found = want.find(probe);
            if (found != std::string::npos) from = ", source bytes from offset " + std::to_string(found);
        }
        return ", first difference at " + std::to_string(at) + ": \"" + shown + "\"" + from;
    }

    // Every finished row of the user's own transfers holds its source's
    // bytes; a finished download has no ".tmp" left.
    void checkFinished(Lane& l) {
        for (const TransferHistoryItem& h : db().getTransferHistory(l.d->id(), 0, 100000)) {
            if (h.kind == TASK_LIST_KIND_DOWNLOAD) {
                const fs::path p = WideToUtf8(h.downloadFile.localPath);
                auto it = l.downloads.find(p.filename().string());
                ++tally_.checked["finished downloads"];
                if (it == l.downloads.end()) {
                    tally_.lose(l.kind() + ": finished download at an unexpected place " + p.string());
                    continue;
                }
                // One version of the device's file whole (a download that
                // finished before the device replaced its file holds the
                // version before).
                const std::string got = fs::exists(p) ? readFile(p) : std::string();
                const soak::Digest held = soak::Digest::of(got);
                if (!fs::exists(p) || !book_.whole(l.bookName(it->first), held))
                    tally_.lose(l.kind() + ": finished download " + p.string() + " holds no version of the device's file whole: " +
                                book_.describe(l.bookName(it->first), held) + "; against the file now" +
                                firstDifference(got, it->second));
                if (fs::exists(p.string() + ".tmp")) tally_.lose(l.kind() + ": .tmp left for " + p.string());
            } else if (h.kind == TASK_LIST_KIND_UPLOAD && h.uploadFile.backupId <= 0) {
                const fs::path p = WideToUtf8(h.uploadFile.localPath);
                auto it = l.uploaded.find(p.filename().string());
                if (it == l.uploaded.end()) continue;
                ++tally_.checked["finished uploads"];
                const auto got = l.uploadedBytes(it->first);
                if (!got || !l.uploadHolds(it->first, *got))
                    tally_.lose(l.kind() + ": finished upload " + it->first + " differs on the device (" +
                                (got ? book_.describe(l.bookName(it->first), soak::Digest::of(*got)) +
                                           "; against the file now" + firstDifference(*got, it->second)
                                     : std::string("not there")) +
                                ")");
            }
        }
    }

    // Where one request's bytes end and the next one's begin, the commit
    // joins two versions (the last whole block before the joint and the
    // first after it belong to no version in common).
    bool joinsVersions(const std::string& name, const soak::Digest& held,
                       const std::vector<qmsim::SimCommitPiece>& pieces) const {
        constexpr long long block = static_cast<long long>(qmsim::SimCommit::kCommitBlock);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const long long joint = pieces[i].offset;
            if (joint < block) continue;
            const std::set<int> before = book_.blockVersions(name, held, static_cast<std::size_t>(joint / block - 1));
            const std::set<int> after =
                book_.blockVersions(name, held, static_cast<std::size_t>((joint + block - 1) / block));
            if (before.empty() || after.empty()) continue;  // a block of none at the file's end, say
            if (std::none_of(before.begin(), before.end(), [&](int v) { return after.count(v) > 0; })) return true;
        }
        return false;
    }

    // Every file the device made whole from an upload under a name of the
    // soak held one version of that file whole. A file written while it was
    // sent may go out as what the client read (the row sends it again): that
    // commit is counted apart, as long as the soak wrote it while one of the
    // commit's requests was on its way and the versions part inside that
    // request, never where one request's bytes meet the next one's (those
    // are a resume on bytes of another version).
    void checkCommits(Lane& l) {
        for (const qmsim::SimCommit& c : l.d->tx->takeCommits()) {
            const std::size_t slash = c.target.find_last_of("/\\");
            const std::string name = l.bookName(slash == std::string::npos ? c.target : c.target.substr(slash + 1));
            if (!book_.knows(name)) continue;
            const soak::Digest held = soak::Digest::of(c);
            if (book_.whole(name, held)) {
                ++tally_.checked["commits"];
                continue;
            }
            std::string pieces;
            bool raced = false;
            for (const qmsim::SimCommitPiece& p : c.pieces) {
                raced = raced || book_.writtenBetween(name, p.arrived - std::chrono::milliseconds(50), p.received);
                pieces += (pieces.empty() ? "" : ", ") + std::to_string(p.offset) + "+" + std::to_string(p.length) +
                          (p.cut ? " (cut)" : "");
            }
            if (raced && !joinsVersions(name, held, c.pieces)) {
                racedCommits_.insert(c.md5);
                ++tally_.checked["commits of a file written while it was sent"];
                continue;
            }
            tally_.lose(l.kind() + ": the device committed " + c.target + " holding " + book_.describe(name, held) +
                        ", made of the requests " + (pieces.empty() ? std::string("(by its hash)") : pieces));
        }
    }

    // Every file under the lane's upload folder and backup destination holds
    // one version of its source whole (those left under a folder's old name
    // too).
    void checkDeviceFiles(Lane& l) {
        for (const Lane::DeviceFile& f : l.deviceFiles()) {
            const std::string name = l.bookName(f.name);
            if (!book_.knows(name)) continue;
            const soak::Digest held = soak::Digest::of(f.bytes);
            ++tally_.checked["files on the devices"];
            if (book_.whole(name, held) || racedCommits_.count(held.md5)) continue;
            tally_.lose(l.kind() + ": the device holds " + f.where + " (" + f.name + ") as " + book_.describe(name, held));
        }
    }

    // Every upload and download the soak asked for arrived.
    void checkArrived(Lane& l) {
        for (const auto& [name, bytes] : l.uploaded)
            if (!l.uploadedBytes(name)) tally_.lose(l.kind() + ": upload " + name + " never arrived");
        for (const auto& [name, bytes] : l.downloads)
            if (!fs::exists(l.inbox / name)) tally_.lose(l.kind() + ": download " + name + " never arrived");
    }

    void report(double worked) {
        std::cout << tally_.figures(cfg_, worked) << std::endl;
        if (!tally_.losses.empty()) {
            std::cout << "last steps:" << std::endl;
            for (const std::string& s : tally_.steps) std::cout << "  " << s << std::endl;
        }
        EXPECT_TRUE(tally_.losses.empty()) << "seed " << cfg_.seed << ": " << tally_.losses.size() << " losses";
    }

    // Every file of the backed-up folder is on the device with its bytes
    // (`when` names the moment in a loss).
    void checkBackup(Lane& l, const std::string& when = std::string()) {
        const std::map<std::string, std::string> local = localTree(l.root);
        tally_.checked["backed-up files" + when] += static_cast<int>(local.size());
        if (waitUntil([&] { return bool(deviceHolds(l.backupCopy(), local)); })) return;
        const std::map<std::string, std::string> dev = l.backupCopy();
        // Where else the same bytes lie under the task's destination (sent
        // to the wrong place, or left under a folder's old name).
        const std::map<std::string, std::string> whole =
            l.pc ? pcTree(*l.d->tree, "D:\\Backup") : hwTree(*l.d->tree, l.backupLabel);
        auto elsewhere = [&](const std::string& bytes) {
            std::string at;
            for (const auto& [path, held] : whole)
                if (held == bytes) at += (at.empty() ? " (its bytes are at " : ", ") + path;
            return at.empty() ? std::string(" (its bytes are nowhere under the destination)") : at + ")";
        };
        for (const auto& [rel, bytes] : local) {
            auto it = dev.find(rel);
            if (it == dev.end())
                tally_.lose(l.kind() + when + ": backed-up " + rel + " missing on the device" + elsewhere(bytes));
            else if (it->second != bytes)
                tally_.lose(l.kind() + when + ": backed-up " + rel + " differs on the device (" +
                            book_.describe(l.bookName(fs::path(rel).filename().string()), soak::Digest::of(it->second)) +
                            ")");
        }
    }
};

}  // namespace soak
