// A seeded, bounded fault soak of the transfer and backup engine against a
// simulated device of each kind: random file operations in a backed-up
// folder (also rewrites in place within the same second), random uploads
// and downloads, files of the outbox rewritten after their upload was asked
// for, pauses and starts, under random faults and refusals of the devices.
// Now and then, and when the queues have settled at the end, every finished
// row's bytes, every backed-up file and every paused row (its status, its
// offset, what the device or the temporary file holds of it) are checked.
//
// Every file a device made whole from an upload (the simulator's commit log),
// every file on the devices and every finished download holds one version
// of its source whole, never a mix (the soak keeps each version's digests,
// so a loss names the versions a file mixes and where).
//
// The short run of CI uses a fixed seed and a few seconds. A long run by hand:
//   QM_SOAK_SEED=<n> QM_SOAK_SECONDS=<s> [QM_SOAK_OPS=<n>] [QM_SOAK_MIX=harsh|all]
//   [QM_SOAK_RESUME_FAULTS=1] test_soak
// The harsh mix adds the faults that some builds do not survive (error pages,
// also posing as answers with status 200 or 206, bodies claiming success
// beside another status, cut answers, error codes, a range ignored or
// answered from elsewhere); "all" adds links to the backed-up folder and its
// parent, which make an engine that follows folder links walk for ever.
// The resume faults meet rows that resume on what a device or the disk holds
// of them: the devices keep the bytes of an upload request that broke off
// (as a device writing an upload to its partial file does) on a link slow
// enough for a pause to meet a transfer in flight; rows are paused and
// started at any moment, also twice while the device's partial of an older
// version of the file is being completed; a device's file is replaced
// (the same size or another) between a download's pause and its start; the
// engine exits and starts again while an upload is paused with a partial on
// the device. A case of its own meets each of these once on each device
// kind, whatever the seed.
//
// A failed run keeps its folders, the simulator's request log
// (sim-requests.log), the soak's steps (soak-steps.log), the day log and
// the stores; the end of its output says where.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "soak/SoakFixture.h"

using namespace soak;

namespace {

// The soak's fixture with the resume faults (its main loop uses them under
// QM_SOAK_RESUME_FAULTS).
class FaultSoakTest : public SoakFixture {
protected:
    // The file of a transfer that a pause is to meet in flight: larger than
    // what the sockets between client and device hold (a few MiB), so that
    // a pause also cuts the request that completes a device's partial.
    std::string inFlightBytes() { return bytesOf((4u << 20) + pick(8 << 20), rng_()); }

    void resumeOp(Lane& l, std::vector<Lane>& lanes) {
        const int k = pick(20);
        if (k < 8) return pauseStartOp(l);
        if (k < 12) return stalePartialOp(l);
        if (k < 19) return deviceReplaceOp(l);
        return restartOp(l, lanes);
    }

    // Pause and start at any moment: a row that runs or waits is paused and
    // started again a moment later, now and then paused once more.
    void pauseStartOp(Lane& l) {
        const bool up = chance(50);
        const std::vector<std::int64_t> ids = pausableRows(l, up);
        if (ids.empty()) return;
        const std::int64_t id = ids[pick(static_cast<int>(ids.size()))];
        const std::string name = rowName(l, up, id);
        postPause(l, up ? TASK_LIST_KIND_UPLOAD : TASK_LIST_KIND_DOWNLOAD, true, {id});
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(150)));  // the user's pace
        postPause(l, up ? TASK_LIST_KIND_UPLOAD : TASK_LIST_KIND_DOWNLOAD, false, {id});
        tally_.fault("pause-and-start", l.kind() + (up ? ":upload " : ":download ") + std::to_string(id) + " " + name);
        if (!chance(50)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(150)));
        pauseRow(l, up, id, name);
    }

    // Waits (a while) until the unfinished row of the file named `name` is
    // sending with bytes sent; its id, or nothing (it ended first).
    std::optional<std::int64_t> waitSending(const Lane& l, bool up, const std::string& name) {
        std::optional<std::int64_t> id;
        qmtest::pollUntil(
            [&] {
                if (up) {
                    for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 2000))
                        if (r.backupId <= 0 && fs::path(WideToUtf8(r.localPath)).filename() == name &&
                            r.transferStatus == TRANSFER_STATUS_TRANSFERRING && r.transferOffset > 0)
                            return bool(id = r.fileId);
                } else {
                    for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
                        if (fs::path(WideToUtf8(r.localPath)).filename() == name &&
                            r.transferStatus == TRANSFER_STATUS_TRANSFERRING && r.transferOffset > 0)
                            return bool(id = r.fileId);
                }
                return false;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(5));
        return id;
    }

    // The file of a paused upload changed while the device holds part of an
    // older version: in place within the same second (its size and
    // last-write time as before), as a program saving it would, or to
    // another size. Its row must deliver the new version, unless it had
    // finished by the request that was on its way when it was paused (then
    // the device holds the version before).
    void rewritePausedUpload(Lane& l, std::int64_t id, const std::string& name) {
        const std::string before = l.uploaded[name];
        const int how = pick(3);
        const std::string next = bytesOf(how == 2 ? before.size() / 2 + pick(static_cast<int>(before.size())) : before.size(), rng_());
        if (how == 0) {
            if (!rewriteKeepingItsTime(l.outbox / name, next)) return;
        } else {
            writeFile(l.outbox / name, next);
        }
        l.uploaded[name] = next;
        book_.add(l.bookName(name), next);
        if (db().getUploadFileStatus(l.d->id(), id) == TRANSFER_STATUS_FINISHED) l.uploadedEarlier[name].push_back(before);
        tally_.fault(how == 0 ? "paused-file-rewritten-same-second" : how == 1 ? "paused-file-rewritten" : "paused-file-resized",
                     l.kind() + ":" + name + " (the device holds " +
                         std::to_string(l.d->tx->partialBytesFor(l.uploadTarget(name))) + " bytes)");
    }

    // A new upload paused while the device holds part of it; its row, or
    // nothing when it ended first.
    std::optional<std::int64_t> pausedWithAPartial(Lane& l, std::string& name) {
        name = uploadOp(l, inFlightBytes());
        const std::optional<std::int64_t> id = waitSending(l, true, name);
        if (!id || !pauseRow(l, true, *id, name)) return std::nullopt;
        // The device has taken in what arrived of the request the pause cut
        // (or the whole file: the pause came after its last byte).
        qmtest::pollUntil(
            [&] { return l.d->tx->partialBytesFor(l.uploadTarget(name)) > 0 || l.uploadedBytes(name).has_value(); },
            std::chrono::seconds(10), std::chrono::milliseconds(5));
        return id;
    }

    // An upload paused while the device holds part of it, its file
    // rewritten, started, paused again while the device's partial of the
    // older version is being completed (the row sends from past the bytes
    // the device held), and started once more.
    void stalePartialOp(Lane& l) {
        std::string name;
        const std::optional<std::int64_t> id = pausedWithAPartial(l, name);
        if (!id) return;
        rewritePausedUpload(l, *id, name);
        const long long held = l.d->tx->partialBytesFor(l.uploadTarget(name));
        startRow(l, true, *id);
        // The device's answer to a request shows only once its body is in:
        // the row's own offset shows the data under way.
        std::int32_t status = TRANSFER_STATUS_WAITING;
        const bool sending = qmtest::pollUntil(
            [&] {
                UploadFileInfo row;
                if (!db().getUploadFile(l.d->id(), *id, &row)) return true;
                status = row.transferStatus;
                return status == TRANSFER_STATUS_FINISHED || status == TRANSFER_STATUS_FAILED ||
                       (status == TRANSFER_STATUS_TRANSFERRING && row.transferOffset > held);
            },
            std::chrono::seconds(30), std::chrono::milliseconds(1));
        if (!sending || status != TRANSFER_STATUS_TRANSFERRING) return;
        tally_.fault("paused-again-while-completing", l.kind() + ":" + name + " (the device held " +
                                                          std::to_string(held) + " bytes)");
        if (pauseRow(l, true, *id, name)) startRow(l, true, *id);
    }

    // A download paused (one that runs now, or one paused before), its file
    // replaced on the device by another version of the same size or of
    // another (as asked, or by chance), and now and then started at once
    // (else a later start or the end starts it).
    void deviceReplaceOp(Lane& l, std::optional<bool> sameSizeAsked = std::nullopt) {
        std::optional<std::int64_t> id;
        std::string name;
        if (!l.pausedDownloads.empty() && chance(50)) {
            id = *std::next(l.pausedDownloads.begin(), pick(static_cast<int>(l.pausedDownloads.size())));
            name = rowName(l, false, *id);
            if (name.empty()) return;
        } else {
            name = downloadOp(l, inFlightBytes().size());
            id = waitSending(l, false, name);
            if (!id || !pauseRow(l, false, *id, name)) return;
        }
        const std::string before = l.downloads[name];
        const bool sameSize = sameSizeAsked ? *sameSizeAsked : chance(50);
        const std::string next = bytesOf(sameSize ? before.size() : 1 + pick(static_cast<int>(before.size()) + 200000), rng_());
        if (!l.replaceSource(name, next)) return;
        l.downloadsEarlier[name].push_back(before);
        l.downloads[name] = next;
        book_.add(l.bookName(name), next);
        const fs::path tmp = l.inbox / (name + ".tmp");
        tally_.fault(sameSize ? "device-replaced-same-size" : "device-replaced-other-size",
                     l.kind() + ":" + name + " (" + std::to_string(before.size()) + " -> " + std::to_string(next.size()) +
                         " bytes, " + (fs::exists(tmp) ? std::to_string(fs::file_size(tmp)) : std::string("no")) +
                         " bytes kept)");
        if (chance(50)) startRow(l, false, *id);
    }

    // The engine exits and starts again (the program closed and opened)
    // while an upload is paused with a partial on the device; its file now
    // and then changes while the program is closed.
    void restartOp(Lane& l, std::vector<Lane>& lanes) {
        std::string name;
        std::optional<std::int64_t> id;
        for (std::int64_t paused : l.pausedUploads) {
            const std::string n = rowName(l, true, paused);
            if (!n.empty() && l.d->tx->partialBytesFor(l.uploadTarget(n)) > 0) {
                id = paused;
                name = n;
                break;
            }
        }
        if (!id) id = pausedWithAPartial(l, name);
        if (!id) return;
        tally_.fault("engine-restart", l.kind() + ":" + name + " paused with " +
                                           std::to_string(l.d->tx->partialBytesFor(l.uploadTarget(name))) +
                                           " bytes on the device");
        restartEngine(lanes, [&] {
            if (chance(50)) rewritePausedUpload(l, *id, name);
        });
        if (chance(50)) startRow(l, true, *id);
    }

    // An upload or download asked for a moment before the exit, whose job
    // the stopping engine dropped before it made a row, was never in the
    // list: the user who looks after the start sees no such row. It is
    // counted, and no longer expected.
    void forgetUnqueued(Lane& l) {
        std::set<std::string> rows;
        for (const UploadFileInfo& r : db().getUploadFiles(l.d->id(), 0, 100000))
            rows.insert(fs::path(WideToUtf8(r.localPath)).filename().string());
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 100000))
            rows.insert(fs::path(WideToUtf8(r.localPath)).filename().string());
        for (const TransferHistoryItem& h : db().getTransferHistory(l.d->id(), 0, 100000))
            rows.insert(fs::path(WideToUtf8(h.kind == TASK_LIST_KIND_DOWNLOAD ? h.downloadFile.localPath
                                                                              : h.uploadFile.localPath))
                            .filename()
                            .string());
        for (auto* asked : {&l.uploaded, &l.downloads})
            for (auto it = asked->begin(); it != asked->end();) {
                if (rows.count(it->first)) {
                    ++it;
                    continue;
                }
                tally_.note("asked for before the exit, never queued: " + l.kind() + ":" + it->first);
                ++tally_.checked["requests the exit dropped before they made a row"];
                it = asked->erase(it);
            }
    }

    // Once the work ended: the paused rows stayed where they were and the
    // backups are whole; then the paused rows, started at last, arrive whole
    // too, and every finished row, every commit of the devices and every
    // file on them holds one version whole.
    void checkAtTheEnd(std::vector<Lane>& lanes) {
        for (Lane& l : lanes) {
            settle(l);
            checkPaused(l);
            checkBackup(l);
        }
        for (Lane& l : lanes) {
            if (!l.pausedUploads.empty())
                postPause(l, TASK_LIST_KIND_UPLOAD, false, {l.pausedUploads.begin(), l.pausedUploads.end()});
            if (!l.pausedDownloads.empty())
                postPause(l, TASK_LIST_KIND_DOWNLOAD, false, {l.pausedDownloads.begin(), l.pausedDownloads.end()});
            l.pausedUploads.clear();
            l.pausedDownloads.clear();
        }
        for (Lane& l : lanes) {
            settle(l);
            checkFinished(l);
            checkArrived(l);
            checkCommits(l);
            checkDeviceFiles(l);
        }
    }

    // Stops the engine (every worker cut and joined), runs `whileClosed`,
    // and starts it as the program does: the stores opened afresh, the
    // account signed in, the devices connected and their transfers and
    // backups woken.
    void restartEngine(std::vector<Lane>& lanes, const std::function<void()>& whileClosed) {
        ++tally_.restarts;
        if (!ph().stop(std::chrono::seconds(60))) {
            tally_.lose("the engine did not stop for a restart");
            return;
        }
        whileClosed();
        for (Lane& l : lanes) {
            forgetUnqueued(l);
            db().getDeviceDB(l.d->id())->createTables();
        }
        if (!ph().start()) {
            tally_.lose("the engine did not start again");
            return;
        }
        // The start set the waits back to the program's: the tests' again.
        ph().setP2pPollWaitMs(50);
        ph().setAutoReuploadWaitMs(300);
        ph().setP2pLocalPortsFromSystem(true);
        if (!login() || !refreshDeviceList()) {
            tally_.lose("no sign-in after the restart");
            return;
        }
        for (Lane& l : lanes) {
            l.d->dev.device->clearFaults();
            connect(l.d->id());
        }
        for (Lane& l : lanes) {
            const std::string id = l.d->id();
            if (!waitUntil([&] {
                    std::string token, key;
                    return ph().isDeviceConnected(id) && ph().getDeviceToken(id, token, key) && !token.empty();
                }))
                tally_.lose(l.kind() + ": the device did not connect after the restart");
            ph().startUploadTasks(id);
            ph().startDownloadTasks(id);
            ph().startNasBackups(id);
        }
        tally_.note("engine restarted");
    }
};

TEST_F(FaultSoakTest, EveryByteSurvivesRandomWorkUnderFaults) {
    cfg_ = SoakConfig::fromEnvironment();
    rng_.seed(cfg_.seed);
    std::cout << "soak seed " << cfg_.seed << ", at most " << cfg_.seconds << " s and " << cfg_.maxOps
              << " operations" << (cfg_.resume ? ", with the resume faults" : "")
              << " (QM_SOAK_SEED, QM_SOAK_SECONDS, QM_SOAK_OPS, QM_SOAK_MIX=harsh|all, QM_SOAK_RESUME_FAULTS)"
              << std::endl;

    std::vector<Lane> lanes;
    lanes.push_back(makeLane(false));
    lanes.push_back(makeLane(true));
    openLogs(lanes);
    for (Lane& l : lanes) ph().startNasBackups(l.d->id());

    const auto began = std::chrono::steady_clock::now();
    const auto end = began + std::chrono::seconds(cfg_.seconds);
    // Now and then the work stops until the queues settle, and the backups
    // are checked while their tasks live on: a file the device holds only
    // under an old name, or not at all, shows before later work (a delete,
    // a rename back) could hide it.
    const auto liveEvery = std::chrono::milliseconds(std::max(1000, cfg_.seconds * 1000 / 3));
    auto nextLive = began + liveEvery;
    std::chrono::steady_clock::duration checking{};
    for (int n = 0; n < cfg_.maxOps && std::chrono::steady_clock::now() < end + checking; ++n) {
        Lane& l = lanes[pick(static_cast<int>(lanes.size()))];
        const int r = pick(100);
        if (r < 42) fileOp(l);
        else if (r < 55) uploadOp(l);
        else if (r < 60) outboxRewriteOp(l);
        else if (r < 71) downloadOp(l);
        else if (r < 79) pauseOp(l);
        else if (r < 85) startOp(l);
        else if (cfg_.resume && r < 93) resumeOp(l, lanes);
        else faultOp(l);
        // Work paced a little, so that faults meet transfers in flight.
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(40)));
        if (std::chrono::steady_clock::now() >= nextLive + checking) {
            const auto from = std::chrono::steady_clock::now();
            for (Lane& live : lanes) {
                settle(live);
                checkBackup(live, " (live)");
                checkCommits(live);
            }
            tally_.note("live check");
            checking += std::chrono::steady_clock::now() - from;
            nextLive += liveEvery;
        }
    }
    const double worked =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began - checking).count();
    checkAtTheEnd(lanes);
    report(worked);
}

// Each resume fault on each device kind, whatever the seed (the short run
// of CI meets few of them by chance): pauses and starts at any moment, a
// pause that meets the completion of an older version's partial, a device's
// file replaced between a download's pause and its start (the same size and
// another), and an exit and start of the engine while an upload is paused
// with a partial on the device. The same end checks as the random soak.
TEST_F(FaultSoakTest, EachResumeFaultOnEitherDeviceKindLosesNothing) {
    cfg_ = SoakConfig::fromEnvironment();
    cfg_.resume = true;
    rng_.seed(cfg_.seed);
    std::vector<Lane> lanes;
    lanes.push_back(makeLane(false));
    lanes.push_back(makeLane(true));
    openLogs(lanes);
    for (Lane& l : lanes) ph().startNasBackups(l.d->id());

    const auto began = std::chrono::steady_clock::now();
    struct Fault {
        const char* name;  // as the tally counts it
        std::function<void(Lane&)> op;
    };
    const std::vector<Fault> faults = {
        {"pause-and-start",
         [&](Lane& l) {
             // Rows under way to pause (of either kind, by chance).
             if (pausableRows(l, true).empty()) uploadOp(l, inFlightBytes());
             if (pausableRows(l, false).empty()) downloadOp(l, inFlightBytes().size());
             pauseStartOp(l);
         }},
        {"paused-again-while-completing", [&](Lane& l) { stalePartialOp(l); }},
        {"device-replaced-same-size", [&](Lane& l) { deviceReplaceOp(l, true); }},
        {"device-replaced-other-size", [&](Lane& l) { deviceReplaceOp(l, false); }},
        {"engine-restart", [&](Lane& l) { restartOp(l, lanes); }},
    };
    for (Lane& l : lanes)
        for (const Fault& f : faults) {
            // Each on queues that settled, so that its rows start at once; a
            // row may end before its pause meets it: the fault is tried
            // again on a new one.
            const int before = tally_.faults[f.name];
            for (int tries = 0; tries < 5 && tally_.faults[f.name] == before; ++tries) {
                settle(l);
                f.op(l);
            }
            EXPECT_GT(tally_.faults[f.name], before) << l.kind() << ": " << f.name << " never came about";
        }
    const double worked = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    checkAtTheEnd(lanes);
    report(worked);
}

// Downloads onto a full disk under the same faults: each device's inbox is a
// small tmpfs (skipped where none can be mounted). While it is full no row
// finishes short, no half file takes a download's name and the rows fail
// saying the disk is full; once there is room they start again and arrive
// whole.
TEST_F(FaultSoakTest, DownloadsOntoAFullDiskFailClearlyAndArriveWholeOnceThereIsRoom) {
    cfg_ = SoakConfig::fromEnvironment();
    rng_.seed(cfg_.seed);
    std::vector<Lane> lanes;
    lanes.push_back(makeLane(false));
    lanes.push_back(makeLane(true));
    openLogs(lanes);
    std::vector<std::unique_ptr<SmallDisk>> disks;
    for (Lane& l : lanes) {
        std::string why;
        disks.push_back(SmallDisk::mount(l.inbox, "256k", why));
        if (!disks.back()) GTEST_SKIP() << "no tmpfs can be mounted here: " << why;
    }

    const auto began = std::chrono::steady_clock::now();
    const int steps = std::clamp(cfg_.maxOps / 5, 10, 400);
    for (int n = 0; n < steps; ++n) {
        Lane& l = lanes[pick(static_cast<int>(lanes.size()))];
        if (chance(80)) {
            // Now and then a file larger than the whole disk.
            downloadOp(l, chance(25) ? 300000 + pick(300000) : 0);
        } else {
            faultOp(l);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(40)));
    }
    const double worked = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // Every row ends, finished or failed, while the disk stays full.
    auto ended = [&](const Lane& l) {
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000))
            if (r.transferStatus != TRANSFER_STATUS_FAILED && r.transferStatus != TRANSFER_STATUS_FINISHED)
                return false;
        return true;
    };
    if (!waitUntil([&] { return ended(lanes[0]) && ended(lanes[1]); }))
        tally_.lose("download rows still running on the full disk after 90 s");
    int failedFull = 0;
    for (Lane& l : lanes) {
        checkFinished(l);
        for (const DownloadFileInfo& r : db().getDownloadFiles(l.d->id(), 0, 2000)) {
            if (r.transferStatus != TRANSFER_STATUS_FAILED) continue;
            const fs::path p = WideToUtf8(r.localPath);
            if (fs::exists(p)) tally_.lose(l.kind() + ": failed download " + p.string() + " has a file of that name");
            if (r.transferErrorMessage == WideToUtf8(L"本地磁盘空间不足")) ++failedFull;
        }
    }
    tally_.checked["rows failed on the full disk"] += failedFull;
    EXPECT_GT(failedFull, 0) << "the disk never filled";

    for (const auto& disk : disks) ASSERT_TRUE(disk->resize("64m")) << std::strerror(errno);
    for (Lane& l : lanes) {
        settle(l);
        checkFinished(l);
        checkArrived(l);
    }
    report(worked);
}

}  // namespace
