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

}  // namespace qmsim
