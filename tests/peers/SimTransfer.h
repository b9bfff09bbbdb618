// Uploads and downloads of a simulated device, on its file tree
// (SimFileTree.h): instant upload by hash, resumable multipart upload
// (hardware device), pieces of at most 20 MiB (PC-hosted device), ranged
// download. Received bytes are kept per target until the file is whole (in a
// spool, on disk once large), so a broken-off upload resumes from the
// device's offset. Downloads are sent straight from the stored content.
//
//   auto tx = qmsim::installTransferEndpoints(world.hardware);
//   tx->breakUploadAfter(1000);   // next data request keeps 1000 bytes, then fails
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/SimDevice.h"
#include "peers/SimFileTree.h"

namespace qmsim {

// One data request's share of a file the device made whole.
struct SimCommitPiece {
    long long offset = 0;  // where its bytes went in the file
    long long length = 0;
    std::chrono::steady_clock::time_point arrived;   // its head
    std::chrono::steady_clock::time_point received;  // its last byte
    bool cut = false;  // its body broke off and the bytes were kept (keepCutUploads)
};

// A file the device made whole from an upload (SimTransfer::logCommits):
// the target, its content's MD5 and the MD5 of each block of kCommitBlock
// bytes, and the data requests it was made from.
struct SimCommit {
    static constexpr std::size_t kCommitBlock = 16384;
    std::string target;
    long long size = 0;
    std::string md5;
    std::vector<std::string> blockMd5;
    std::vector<SimCommitPiece> pieces;  // in arrival order; none when taken by its hash
};

class SimTransfer {
public:
    explicit SimTransfer(std::shared_ptr<SimFileTree> tree) : tree_(std::move(tree)) {}

    std::shared_ptr<SimFileTree> tree() const { return tree_; }

    // The next upload data request keeps only the first `bytes` bytes of its
    // body and then answers HTTP 500 (a connection that broke off).
    void breakUploadAfter(long long bytes);
    // The next download answers only its first `bytes` bytes, then closes.
    void breakDownloadAfter(long long bytes);
    // Data requests received (uploadFileForPC3 / uploadFile) and their body sizes.
    int dataRequests() const;
    long long largestPiece() const;
    // The offset each data request started at, in arrival order.
    std::vector<long long> dataOffsets() const;
    // Bytes received so far for targets not yet whole.
    long long partialBytes() const;
    // Answer of the hardware instant check: an offset beyond the file (tests
    // of a device that names an impossible offset); -1: the real offset.
    void forceInstantOffset(long long offset);
    // Answer without "code" to the next instant check.
    void answerWithoutCodeOnce();
    // The next download request finds its file deleted (removed from the
    // tree as the request arrives): a file deleted on the device while its
    // download was under way.
    void deleteOnNextDownload();
    // The next download request finds its file replaced by another version
    // (`bytes`, under the same id or path, stamped with a new modification
    // time) as the request arrives: the file changed on the device after the
    // client last asked about it.
    void replaceOnNextDownload(const SimBytes& bytes);
    // An upload target: "<parent_id>|<file_path>" of a hardware device's
    // requests, the "path" of a PC-hosted device's.
    // Files made whole by a request whose answer a fault cut (the client
    // cannot know the device holds them).
    bool completedUnanswered(const std::string& target) const;
    // Upload checks and data requests for the target that arrived after
    // `arrival` (SimRequest::arrival, qmsim::requestArrivals()).
    int requestsSince(const std::string& target, long long arrival) const;
    // Bytes the device holds for the target of uploads not yet whole (of
    // any version).
    long long partialBytesFor(const std::string& target) const;
    // Logs every file made whole from now on (SimCommit; off by default, as
    // each commit's blocks are hashed).
    void logCommits(bool on = true);
    // The commits logged since the last call, in order.
    std::vector<SimCommit> takeCommits();
    // The MD5 of each file an upload (by data or by hash) made whole under
    // the target, in order.
    std::vector<std::string> commits(const std::string& target) const;

    // How a PC-hosted device treats the bytes it keeps by path for an upload
    // that is not whole (each a behaviour a device may have):
    // - a piece sent at offset 0 for such a path: refused by default (the
    //   answer names the end of the kept bytes, as for any other offset);
    //   with `restartAtZero` the kept bytes are dropped and the piece is
    //   taken as the file's start;
    // - its delete request ("deleteFileInBatch") of such a path: drops the
    //   kept bytes by default (the request succeeds also when no file is
    //   there yet); with `deleteKeepsPartial` they stay (a path holding
    //   nothing else is not found).
    void setPcPartialRules(bool restartAtZero, bool deleteKeepsPartial);

    // ---- used by the endpoints ----
    struct Partial {
        SimSpool bytes;
        std::vector<SimCommitPiece> pieces;  // the requests its bytes came with
    };
    std::mutex mutex;
    std::map<std::string, Partial> partials;
    long long breakUpload = -1;
    long long breakDownload = -1;
    int requests = 0;
    std::vector<long long> offsets;
    long long biggest = 0;
    long long forcedOffset = -1;
    bool noCodeOnce = false;
    bool deleteOnDownload = false;
    std::optional<SimBytes> replaceOnDownload;
    std::set<std::string> unanswered;
    std::map<std::string, std::vector<long long>> arrivals;  // by target
    bool commitLogOn = false;
    std::vector<SimCommit> commitLog;
    std::map<std::string, std::vector<std::string>> committed;  // by target
    bool restartAtZero = false;
    bool deleteKeepsPartial = false;

private:
    std::shared_ptr<SimFileTree> tree_;
};

// Gives the device its file tree (installHardwareFiles / installPcFiles) and
// registers the upload and download endpoints on it. Later calls on the same
// device return the same state.
std::shared_ptr<SimTransfer> installTransferEndpoints(SimDevice& device);

// A device that writes an upload to its partial file as the bytes arrive:
// the bytes of a data request that broke off (the client paused or went
// away, the connection dropped) stay received, and the next check names
// the offset after them (off by default: such a request leaves nothing).
void keepCutUploads(SimDevice& device, bool keep = true);

}  // namespace qmsim
