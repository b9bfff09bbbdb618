/*
 * Simulates a device's upload and download endpoints on a shared SimFileTree, and keeps in one
 * SimTransfer all the state that these endpoints and the test accessors share, always under its
 * mutex. installTransferEndpoints registers endpoints once per device: for hardware, the hash
 * check, the multipart data request and download by id; for PC-hosted devices, the pre-check, the
 * data request and download by path. Each data request goes through receive, which appends to a
 * per-target Partial spool until the declared size is reached. The file is then stored, logged by
 * logCommit and its MD5 added to committed. One-shot fault switches set by the public setters are
 * used up by the next matching request.
 */
#include "peers/SimTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>


namespace qmsim {

// A negative value leaves uploads alone. receive uses the setting on the next data request whose
// body arrived whole, then resets it to -1.
void SimTransfer::breakUploadAfter(long long bytes) {
    std::lock_guard<std::mutex> g(mutex);
    breakUpload = bytes;
}
// Used by the next downloadFile of either kind, which resets it to -1. At -1 the whole range from
// the requested start is served.
void SimTransfer::breakDownloadAfter(long long bytes) {
    std::lock_guard<std::mutex> g(mutex);
    breakDownload = bytes;
}
int SimTransfer::dataRequests() const {
    // The mutex member is not mutable, so const readers lock it through a pointer with const cast
    // away.
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    // Counts every data request that carried a files part, including ones later refused for a
    // wrong offset or an oversized piece.
    return requests;
}
long long SimTransfer::largestPiece() const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    // The largest files-part body seen, in bytes, recorded before any offset or size check.
    return biggest;
}
std::vector<long long> SimTransfer::dataOffsets() const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    return offsets;
}
long long SimTransfer::partialBytes() const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    long long n = 0;
    // Sums every target's spool. Empty entries left by operator[] in the check endpoints add zero.
    for (const auto& [k, p] : partials) n += static_cast<long long>(p.bytes.size());
    return n;
}
// Only the hardware instant check reads this. It stays set until a test resets it to -1.
void SimTransfer::forceInstantOffset(long long offset) {
    std::lock_guard<std::mutex> g(mutex);
    forcedOffset = offset;
}
// Both the hardware check and the PC pre-check use this up. Their answer then holds only offset 0.
void SimTransfer::answerWithoutCodeOnce() {
    std::lock_guard<std::mutex> g(mutex);
    noCodeOnce = true;
}
int SimTransfer::requestsSince(const std::string& target, long long arrival) const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    auto it = arrivals.find(target);
    if (it == arrivals.end()) return 0;
    // Counts arrivals strictly later than `arrival`. Every check and data request for the target
    // adds one, even when refused for its offset.
    return static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                          [arrival](long long a) { return a > arrival; }));
}
std::vector<std::string> SimTransfer::commits(const std::string& target) const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    auto it = committed.find(target);
    // Returns a copy, which is empty for a target that never committed.
    return it == committed.end() ? std::vector<std::string>() : it->second;
}
// uploadFile reads the restart rule, and the tree's partial-drop callback set in installPc reads
// the keep rule.
void SimTransfer::setPcPartialRules(bool restart, bool keep) {
    std::lock_guard<std::mutex> g(mutex);
    restartAtZero = restart;
    deleteKeepsPartial = keep;
}
bool SimTransfer::completedUnanswered(const std::string& target) const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    // A target joins this set when the request that completed it had its answer or its body cut.
    // Nothing here ever removes it.
    return unanswered.count(target) > 0;
}
void SimTransfer::deleteOnNextDownload() {
    std::lock_guard<std::mutex> g(mutex);
    deleteOnDownload = true;
}
long long SimTransfer::partialBytesFor(const std::string& target) const {
    auto* self = const_cast<SimTransfer*>(this);
    std::lock_guard<std::mutex> g(self->mutex);
    // lower_bound starts at the first key not less than target, and the scan stops at the first
    // key without target as prefix. The '|' test rejects longer names: for "1|/a.bin" it counts
    // "1|/a.bin" and "1|/a.bin|h" but not "1|/a.bin2|h".
    long long n = 0;
    // Keys are the target itself (PC-hosted) or "<target>|<hash>" (hardware).
    for (auto it = partials.lower_bound(target); it != partials.end() && it->first.rfind(target, 0) == 0; ++it)
        if (it->first.size() == target.size() || it->first[target.size()] == '|')
            n += static_cast<long long>(it->second.bytes.size());
    return n;
}
// Only commits made while the log is on are recorded, and each recorded one hashes every block of
// its file.
void SimTransfer::logCommits(bool on) {
    std::lock_guard<std::mutex> g(mutex);
    commitLogOn = on;
}
std::vector<SimCommit> SimTransfer::takeCommits() {
    std::lock_guard<std::mutex> g(mutex);
    std::vector<SimCommit> out;
    // Swapping hands over the whole log and leaves it empty, so each commit is returned only once.
    out.swap(commitLog);
    return out;
}
// Stays set until the next downloadFile, which applies it and clears it. The PC kind applies it
// only when the path already exists.
void SimTransfer::replaceOnNextDownload(const SimBytes& bytes) {
    std::lock_guard<std::mutex> g(mutex);
    replaceOnDownload = bytes;
}

namespace {

// Replaces rp.json with a fresh object holding code and err_msg, dropping anything already set.
// The HTTP status stays 200 unless one is given.
void failTransfer(SimReply& rp, int code, const std::string& message, int status = 200) {
    rp.status = status;
    rp.json = Json::Value(Json::objectValue);
    rp.json["code"] = code;
    rp.json["err_msg"] = message;
}

std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Decodes %XX only when two hex digits follow. A short or lone '%' is copied as is, so
        // "a%2Fb" becomes "a/b" while "a%2" stays unchanged.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// String values pass through and integers become decimal text. Anything else (missing, null,
// object) yields an empty string.
std::string param(const SimRequest& rq, const char* name) {
    const Json::Value& v = rq.params[name];
    if (v.isString()) return v.asString();
    if (v.isIntegral()) return std::to_string(v.asInt64());
    return std::string();
}

// -1 marks a missing or empty value. A non-numeric string gives atoll's 0.
long long paramInt(const SimRequest& rq, const char* name) {
    const Json::Value& v = rq.params[name];
    if (v.isIntegral()) return v.asInt64();
    if (v.isString() && !v.asString().empty()) return std::atoll(v.asString().c_str());
    return -1;
}

// Serves [from, ...) of `bytes` as 206, cut after `limit` bytes when >= 0.
void serveFileRange(const SimRequest& rq, SimReply& rp, const SimBytes& bytes, long long limit) {
    long long from = 0;
    auto it = rq.headers.find("range");
    // Only the start of "bytes=N-" is read; any end given in the range is ignored.
    if (it != rq.headers.end() && it->second.rfind("bytes=", 0) == 0) from = std::atoll(it->second.c_str() + 6);
    // A negative start, or one beyond the content, serves an empty body rather than an error.
    if (from < 0 || from > static_cast<long long>(bytes.size())) from = static_cast<long long>(bytes.size());
    // limit caps the length served (breakDownloadAfter). For 10 bytes, "bytes=4-" with limit 3
    // sends bytes 4 to 6.
    rp.setRaw(bytes.slice(static_cast<std::size_t>(from), limit >= 0 ? static_cast<std::size_t>(limit) : SIZE_MAX));
    // Any Range header, even one not in the bytes= form, makes the answer 206.
    rp.status = it != rq.headers.end() ? 206 : 200;
    // Content-Range names from through the content's last byte. For 10 bytes and "bytes=4-" it
    // reads "bytes 4-9/10".
    if (rp.status == 206)
        rp.headers["Content-Range"] = "bytes " + std::to_string(from) + "-" +
                                      std::to_string(bytes.empty() ? 0 : bytes.size() - 1) + "/" +
                                      std::to_string(bytes.size());
}

// Target label of a hardware file path ("/a/b/c.txt" below `parent`),
// creating missing labels.
long long hardwareFolder(SimFileTree& tree, long long parent, const std::string& filePath) {
    std::size_t start = 0;
    long long label = parent;
    // Only the part before the last '/' names folders. "/a/b/c.txt" walks "a" then "b" below
    // parent, while "/c.txt" and "c.txt" stay at parent.
    const std::size_t last = filePath.rfind('/');
    if (last == std::string::npos || last == 0) return label;
    const std::string dirs = filePath.substr(0, last);
    while (start < dirs.size()) {
        std::size_t end = dirs.find('/', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string name = dirs.substr(start, end - start);
        // Empty segments from leading or doubled slashes are skipped.
        if (!name.empty()) {
            label = tree.findOrAddLabel(label, name);
            // A negative label from findOrAddLabel stops the walk, and callers answer 2005.
            if (label < 0) return -1;
        }
        start = end + 1;
    }
    return label;
}

void storeHardwareFile(SimFileTree& tree, long long label, const std::string& name, const SimBytes& bytes) {
    // An existing name is rewritten through its node's id instead of adding a second file of that
    // name.
    auto existing = tree.findFile(label, name);
    if (existing)
        tree.setFileBytes(existing->id, bytes);
    else
        tree.addFile(label, name, bytes);
}

// Logs a file made whole (the caller holds tx.mutex) when the log is on.
void logCommit(SimTransfer& tx, const std::string& target, const SimBytes& bytes, std::vector<SimCommitPiece> pieces) {
    // Returning here avoids hashing every block when the log is off.
    if (!tx.commitLogOn) return;
    SimCommit c;
    c.target = target;
    c.size = static_cast<long long>(bytes.size());
    c.md5 = bytes.md5();
    // One MD5 per kCommitBlock slice, with a short last slice: 200000 bytes give 12 full blocks
    // and one of 3392 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += SimCommit::kCommitBlock)
        c.blockMd5.push_back(bytes.slice(at, SimCommit::kCommitBlock).md5());
    c.pieces = std::move(pieces);
    tx.commitLog.push_back(std::move(c));
}

// The outcome of receive. Each endpoint maps Partial to its offset answer, and for BrokenOff it
// returns the 500 already set.
enum class Received { BrokenOff, Partial, Whole };

// The share of a data request that starts at `offset`.
SimCommitPiece pieceOf(const SimRequest& rq, long long offset, std::size_t length) {
    SimCommitPiece p;
    p.offset = offset;
    p.length = static_cast<long long>(length);
    p.arrived = rq.arrivedAt;
    // arrived comes from the request head. received is taken now, when the endpoint handles the
    // body.
    p.received = std::chrono::steady_clock::now();
    p.cut = rq.bodyCut;
    return p;
}

// Adds a data request's bytes to what the target has received (the caller
// holds tx.mutex). Whole: `whole` is the file's content and `pieces` the
// requests it came with; a file sent in one request is taken as it arrived,
// not copied. BrokenOff: the answer is made (breakUploadAfter, or the bytes
// could not be kept). Partial: more is to come. A body that broke off
// (SimRequest::bodyCut) keeps what arrived.
Received receive(SimTransfer& tx, SimTransfer::Partial& have, const SimRequest& rq, const SimBytes& data,
                 long long size, SimReply& rp, SimBytes& whole, std::vector<SimCommitPiece>& pieces) {
    // The spool's size is the offset this request must have started at. Both data endpoints check
    // that before calling.
    const long long offset = static_cast<long long>(have.bytes.size());
    // Fast path: a single request carrying the whole file, with no pending break, skips the spool.
    if (offset == 0 && !rq.bodyCut && tx.breakUpload < 0 && static_cast<long long>(data.size()) == size) {
        whole = data;
        pieces = {pieceOf(rq, 0, data.size())};
        return Received::Whole;
    }
    bool kept;
    std::size_t length = data.size();
    // A pending break applies only to a body that arrived whole. For a cut body it stays pending.
    if (tx.breakUpload >= 0 && !rq.bodyCut) {
        // Example: breakUpload 1000 and a 5000-byte body into an empty spool keep 1000 bytes and
        // answer 500, so the next check names offset 1000.
        length = std::min<std::size_t>(data.size(), static_cast<std::size_t>(tx.breakUpload));
        tx.breakUpload = -1;
        have.bytes.append(data.slice(0, length));
        kept = false;
    } else {
        // append reports whether the bytes could be kept. A false result ends in the same 500.
        kept = have.bytes.append(data);
    }
    // Zero-length shares are not recorded as pieces.
    if (length > 0) have.pieces.push_back(pieceOf(rq, offset, length));
    if (!kept) {
        rp.status = 500;
        rp.setRaw("", "text/plain");
        // The spool keeps what was appended, so the target resumes from its end.
        return Received::BrokenOff;
    }
    if (static_cast<long long>(have.bytes.size()) < size) return Received::Partial;
    // finish yields the file's content from the spool. The caller then erases the Partial.
    whole = have.bytes.finish();
    pieces = std::move(have.pieces);
    have.pieces.clear();
    return Received::Whole;
}

std::shared_ptr<SimTransfer> installHardware(SimDevice& device, std::shared_ptr<SimTransfer> tx) {
    // Instant check. It answers 2083 when the same name in the target folder has this hash. If any
    // file in the tree has equal MD5 and size, it copies that file (code 0, commit without
    // pieces). Otherwise it answers 2018 with the offset to resume from.
    device.addDeviceEndpoint("uploadFileByHashForPC3", [tx](SimRequest& rq, SimReply& rp) {
        SimFileTree& tree = *tx->tree();
        const long long parent = std::atoll(param(rq, "parent_id").c_str());
        const std::string hash = param(rq, "hash");
        const long long size = paramInt(rq, "file_size");
        const std::string name = percentDecode(param(rq, "file_name"));
        const std::string path = percentDecode(param(rq, "file_path"));
        // An unknown parent_id answers 2005 before the lock is taken, without counting an arrival.
        if (!tree.label(parent)) return failTransfer(rp, 2005, "路径无效");
        std::lock_guard<std::mutex> g(tx->mutex);
        // The target leaves out the hash, so arrivals and commits of every version share it.
        // Partial keys add the hash.
        const std::string target = std::to_string(parent) + "|" + path;
        tx->arrivals[target].push_back(rq.arrival);
        if (tx->noCodeOnce) {
            tx->noCodeOnce = false;
            rp.json = Json::Value(Json::objectValue);
            rp.json["offset"] = 0;
            return;
        }
        // Missing folders are created even when the answer will be 2018 and no file follows.
        const long long label = hardwareFolder(tree, parent, path);
        if (label < 0) return failTransfer(rp, 2005, "路径无效");
        auto here = tree.findFile(label, name);
        if (here && here->md5 == hash) {
            rp.json["code"] = 2083;
            rp.json["err_msg"] = "文件已存在";
            return;
        }
        // filesBelow(0) walks the whole tree, so a match in any folder counts.
        for (const SimFileNode& f : tree.filesBelow(0)) {  // content shared, not copied
            if (f.md5 == hash && static_cast<long long>(f.bytes.size()) == size) {
                storeHardwareFile(tree, label, name, f.bytes);
                logCommit(*tx, target, f.bytes, {});
                tx->committed[target].push_back(f.md5);
                // Only a cut answer marks the file unanswered here, as the check has no body to
                // cut.
                if (rq.answerCut) tx->unanswered.insert(target);
                rp.json["code"] = 0;
                return;
            }
        }
        const std::string key = std::to_string(parent) + "|" + path + "|" + hash;
        rp.json["code"] = 2018;
        // operator[] leaves an empty Partial for an unseen key, which partialBytes counts as zero.
        rp.json["offset"] = tx->forcedOffset >= 0
                                ? static_cast<Json::Int64>(tx->forcedOffset)
                                : static_cast<Json::Int64>(tx->partials[key].bytes.size());
    });
    // Data request. The offset must equal the spool's size, or the answer is 2018 naming that
    // size. A whole file is checked by MD5 and total size before it is stored.
    device.addDeviceEndpoint("uploadFileForPC3", [tx](SimRequest& rq, SimReply& rp) {
        SimFileTree& tree = *tx->tree();
        const long long parent = std::atoll(param(rq, "parent_id").c_str());
        const std::string hash = param(rq, "hash");
        const long long offset = paramInt(rq, "offset");
        const long long size = paramInt(rq, "size");
        const std::string name = percentDecode(param(rq, "file_name"));
        const std::string path = percentDecode(param(rq, "file_path"));
        auto part = rq.parts.find("files");
        if (part == rq.parts.end()) return failTransfer(rp, 2001, "缺少文件");
        std::lock_guard<std::mutex> g(tx->mutex);
        // Counters and offsets are updated before any check, so refused requests still show in
        // dataRequests and dataOffsets.
        ++tx->requests;
        tx->offsets.push_back(offset);
        tx->biggest = std::max<long long>(tx->biggest, static_cast<long long>(part->second.content.size()));
        const std::string target = std::to_string(parent) + "|" + path;
        tx->arrivals[target].push_back(rq.arrival);
        const std::string key = target + "|" + hash;
        SimTransfer::Partial& have = tx->partials[key];
        // Example: the spool holds 65536 bytes and the request says offset 0. The answer is 2018
        // with offset 65536, and nothing is appended.
        if (offset != static_cast<long long>(have.bytes.size())) {
            rp.json["code"] = 2018;
            rp.json["offset"] = static_cast<Json::Int64>(have.bytes.size());
            return;
        }
        SimBytes bytes;
        std::vector<SimCommitPiece> pieces;
        const Received got = receive(*tx, have, rq, part->second.content, size, rp, bytes, pieces);
        if (got == Received::BrokenOff) return;
        if (got == Received::Partial) {
            rp.json["code"] = 2018;
            rp.json["offset"] = static_cast<Json::Int64>(have.bytes.size());
            return;
        }
        // The Partial is erased before the check, so a hash mismatch discards the bytes and the
        // next upload starts again at 0.
        tx->partials.erase(key);
        // size is the file's total length, not this piece's length.
        if (bytes.md5() != hash || static_cast<long long>(bytes.size()) != size)
            return failTransfer(rp, 2007, "文件hash不匹配");
        const long long label = hardwareFolder(tree, parent, path);
        if (label < 0) return failTransfer(rp, 2005, "路径无效");
        storeHardwareFile(tree, label, name, bytes);
        logCommit(*tx, target, bytes, std::move(pieces));
        tx->committed[target].push_back(hash);
        // A cut body that still completed the file also marks it unanswered, as the client never
        // read the answer.
        if (rq.answerCut || rq.bodyCut) tx->unanswered.insert(target);
        rp.json["code"] = 0;
    });
    // Download by file_id. The one-shot delete, replace and break switches are applied and cleared
    // under the lock, then the file is served outside it.
    device.addDeviceEndpoint("downloadFile", [tx](SimRequest& rq, SimReply& rp) {
        const long long id = std::atoll(param(rq, "file_id").c_str());
        long long limit;
        {
            std::lock_guard<std::mutex> g(tx->mutex);
            // The switches are cleared even when the id names no file.
            if (tx->deleteOnDownload) tx->tree()->removeFile(id);
            tx->deleteOnDownload = false;
            if (tx->replaceOnDownload) tx->tree()->setFileBytes(id, *tx->replaceOnDownload);
            tx->replaceOnDownload.reset();
            limit = tx->breakDownload;
            tx->breakDownload = -1;
        }
        auto file = tx->tree()->file(id);
        // Answers 404 with a JSON body, through failTransfer's status argument.
        if (!file) return failTransfer(rp, 2009, "未找到文件", 404);
        serveFileRange(rq, rp, file->bytes, limit);
    });
    return tx;
}

std::shared_ptr<SimTransfer> installPc(SimDevice& device, std::shared_ptr<SimTransfer> tx) {
    // The delete request of a path: what an upload kept there goes too,
    // unless the device keeps it.
    std::weak_ptr<SimTransfer> weak = tx;
    // The tree calls this when a delete request names path. It returns true only when non-empty
    // kept bytes were dropped. The weak pointer stops the tree's callback from owning tx, which
    // owns the tree.
    tx->tree()->setPcPartialDrop([weak](const std::string& path) {
        auto self = weak.lock();
        if (!self) return false;
        std::lock_guard<std::mutex> g(self->mutex);
        if (self->deleteKeepsPartial) return false;
        auto it = self->partials.find(path);
        if (it == self->partials.end()) return false;
        const bool held = it->second.bytes.size() > 0;
        self->partials.erase(it);
        return held;
    });
    // Pre-check. It records the arrival and answers 3008 with the spool size for path, which is 0
    // when nothing is kept. Unlike the hardware check, it makes no instant copy.
    device.addDeviceEndpoint("uploadFilePreCheck", [tx](SimRequest& rq, SimReply& rp) {
        const std::string path = param(rq, "path");
        std::lock_guard<std::mutex> g(tx->mutex);
        tx->arrivals[path].push_back(rq.arrival);
        if (tx->noCodeOnce) {
            tx->noCodeOnce = false;
            rp.json = Json::Value(Json::objectValue);
            rp.json["offset"] = 0;
            return;
        }
        rp.json["code"] = 3008;
        rp.json["offset"] = static_cast<Json::Int64>(tx->partials[path].bytes.size());
    });
    // PC-hosted data request. It follows the same flow as uploadFileForPC3, but is keyed by path
    // alone, caps the piece size and computes the commit MD5 from the content.
    device.addDeviceEndpoint("uploadFile", [tx](SimRequest& rq, SimReply& rp) {
        const std::string path = param(rq, "path");
        const long long size = paramInt(rq, "size");
        const long long offset = paramInt(rq, "offset");
        auto part = rq.parts.find("files");
        if (part == rq.parts.end()) return failTransfer(rp, 3001, "缺少文件");
        std::lock_guard<std::mutex> g(tx->mutex);
        ++tx->requests;
        tx->offsets.push_back(offset);
        tx->biggest = std::max<long long>(tx->biggest, static_cast<long long>(part->second.content.size()));
        tx->arrivals[path].push_back(rq.arrival);
        // 20971520 bytes is 20 MiB. The check follows the counters, so an oversized piece still
        // counts as a request.
        if (static_cast<long long>(part->second.content.size()) > 20971520) return failTransfer(rp, 3001, "分片过大");
        SimTransfer::Partial& have = tx->partials[path];
        // A device that takes offset 0 as a new start drops what it kept.
        if (offset == 0 && have.bytes.size() > 0 && tx->restartAtZero) have = SimTransfer::Partial();
        if (offset != static_cast<long long>(have.bytes.size())) {
            rp.json["code"] = 3008;
            rp.json["offset"] = static_cast<Json::Int64>(have.bytes.size());
            return;
        }
        SimBytes bytes;
        std::vector<SimCommitPiece> pieces;
        const Received got = receive(*tx, have, rq, part->second.content, size, rp, bytes, pieces);
        if (got == Received::BrokenOff) return;
        if (got == Received::Partial) {
            rp.json["code"] = 3008;
            rp.json["offset"] = static_cast<Json::Int64>(have.bytes.size());
            return;
        }
        // The Partial is erased before addPcFile, so a refused path drops the whole upload.
        tx->partials.erase(path);
        if (!tx->tree()->addPcFile(path, bytes)) return failTransfer(rp, 3002, "路径无效");
        logCommit(*tx, path, bytes, std::move(pieces));
        // This request has no hash parameter, so the MD5 comes from the assembled bytes.
        tx->committed[path].push_back(bytes.md5());
        if (rq.answerCut || rq.bodyCut) tx->unanswered.insert(path);
        rp.json["code"] = 0;
    });
    // Download by path, with the same one-shot switches as the hardware kind, applied to that
    // path.
    device.addDeviceEndpoint("downloadFile", [tx](SimRequest& rq, SimReply& rp) {
        long long limit;
        {
            std::lock_guard<std::mutex> g(tx->mutex);
            if (tx->deleteOnDownload) tx->tree()->removePc(param(rq, "path"));
            tx->deleteOnDownload = false;
            // A replacement is applied only to an existing item, so it never creates a file. It is
            // cleared either way.
            if (tx->replaceOnDownload && tx->tree()->pcItem(param(rq, "path")))
                tx->tree()->addPcFile(param(rq, "path"), *tx->replaceOnDownload);
            tx->replaceOnDownload.reset();
            limit = tx->breakDownload;
            tx->breakDownload = -1;
        }
        auto item = tx->tree()->pcItem(param(rq, "path"));
        // A folder path gets the same answer as a missing file.
        if (!item || item->folder) return failTransfer(rp, 3013, "未找到文件", 404);
        serveFileRange(rq, rp, item->bytes, limit);
    });
    return tx;
}

}  // namespace

void keepCutUploads(SimDevice& device, bool keep) {
    // Hardware devices cut bodies on uploadFileForPC3 and PC-hosted ones on uploadFile. Other
    // endpoints are unaffected.
    device.handCutBodies(device.kind() == SimDeviceKind::Hardware ? "uploadFileForPC3" : "uploadFile", keep);
}

// A registry keyed by device address, guarded by its own mutex. The map is allocated once and
// never deleted.
std::shared_ptr<SimTransfer> installTransferEndpoints(SimDevice& device) {
    static std::mutex m;
    static auto* installed = new std::map<const SimDevice*, std::shared_ptr<SimTransfer>>();
    std::lock_guard<std::mutex> g(m);
    auto it = installed->find(&device);
    // A second call returns the first SimTransfer without registering the endpoints again.
    if (it != installed->end()) return it->second;
    const bool hw = device.kind() == SimDeviceKind::Hardware;
    // The file tree is installed first. SimTransfer keeps it, and every endpoint reaches it
    // through tx->tree().
    std::shared_ptr<SimFileTree> tree = hw ? installHardwareFiles(device) : installPcFiles(device);
    auto tx = std::make_shared<SimTransfer>(tree);
    (*installed)[&device] = hw ? installHardware(device, tx) : installPc(device, tx);
    return tx;
}

}  // namespace qmsim
