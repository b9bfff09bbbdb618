#pragma once
// The versions of the files the fault soak writes (on the local disk, and
// on a device for its downloads), kept as digests: a file found on a device,
// downloaded, or committed by a device is told to be one version whole, or
// which versions it mixes and where.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "peers/SimBytes.h"
#include "peers/SimTransfer.h"

namespace soak {

using Clock = std::chrono::steady_clock;

// A content's size, MD5 and the MD5 of each block of the simulator's commit
// log (SimCommit::kCommitBlock bytes).
struct Digest {
    long long size = 0;
    std::string md5;
    std::vector<std::string> blocks;

    static Digest of(const qmsim::SimBytes& bytes) {
        Digest d;
        d.size = static_cast<long long>(bytes.size());
        d.md5 = bytes.md5();
        for (std::size_t at = 0; at < bytes.size(); at += qmsim::SimCommit::kCommitBlock)
            d.blocks.push_back(bytes.slice(at, qmsim::SimCommit::kCommitBlock).md5());
        return d;
    }
    static Digest of(const qmsim::SimCommit& c) { return {c.size, c.md5, c.blockMd5}; }
};

// Every version of each file the soak wrote, by a name that stays with the
// file through its renames.
class VersionBook {
public:
    // A new version of the file named `name`, written now.
    void add(const std::string& name, const qmsim::SimBytes& bytes) {
        File& f = files_[resolve(name)];
        f.versions.push_back(Digest::of(bytes));
        f.writtenAt.push_back(Clock::now());
    }
    // The file named `from` is named `to` from now on (its old name keeps
    // naming it too: a device may still hold it under that name).
    void rename(const std::string& from, const std::string& to) {
        const std::string file = resolve(from);
        if (files_.count(file)) alias_[to] = file;
    }
    bool knows(const std::string& name) const { return files_.count(resolve(name)) > 0; }
    int versions(const std::string& name) const {
        auto it = files_.find(resolve(name));
        return it == files_.end() ? 0 : static_cast<int>(it->second.versions.size());
    }
    // The number (from 1) of the version `held` is whole, 0 when none.
    int whole(const std::string& name, const Digest& held) const {
        auto it = files_.find(resolve(name));
        if (it == files_.end()) return 0;
        for (std::size_t v = 0; v < it->second.versions.size(); ++v)
            if (it->second.versions[v].size == held.size && it->second.versions[v].md5 == held.md5)
                return static_cast<int>(v) + 1;
        return 0;
    }
    // The versions (numbers from 1) whose block `k` is `held`'s block `k`.
    std::set<int> blockVersions(const std::string& name, const Digest& held, std::size_t k) const {
        std::set<int> out;
        auto it = files_.find(resolve(name));
        if (it == files_.end() || k >= held.blocks.size()) return out;
        for (std::size_t v = 0; v < it->second.versions.size(); ++v)
            if (k < it->second.versions[v].blocks.size() && it->second.versions[v].blocks[k] == held.blocks[k])
                out.insert(static_cast<int>(v) + 1);
        return out;
    }
    // A version of the file was written between `from` and `to`.
    bool writtenBetween(const std::string& name, Clock::time_point from, Clock::time_point to) const {
        auto it = files_.find(resolve(name));
        if (it == files_.end()) return false;
        return std::any_of(it->second.writtenAt.begin(), it->second.writtenAt.end(),
                           [&](Clock::time_point at) { return at >= from && at <= to; });
    }
    // What `held` holds of the file's versions, by block: "version 2 whole",
    // or its runs of blocks ("bytes 0-49151 of version 1; bytes 49152-...
    // of versions 2, 3; bytes ... of none").
    std::string describe(const std::string& name, const Digest& held) const {
        auto it = files_.find(resolve(name));
        if (it == files_.end()) return "no version known";
        const std::vector<Digest>& versions = it->second.versions;
        if (const int v = whole(name, held)) return "version " + std::to_string(v) + " whole";
        std::string out;
        std::set<int> run;
        std::size_t runStart = 0;
        int runs = 0;
        auto close = [&](std::size_t end) {
            if (end == runStart) return;
            if (++runs > 8) return;
            if (!out.empty()) out += "; ";
            out += "bytes " + std::to_string(runStart * qmsim::SimCommit::kCommitBlock) + "-" +
                   std::to_string(std::min<long long>(static_cast<long long>(end * qmsim::SimCommit::kCommitBlock),
                                                      held.size) - 1);
            if (run.empty()) {
                out += " of none";
            } else {
                out += run.size() == 1 ? " of version" : " of versions";
                std::string sep = " ";
                for (int v : run) out += sep + std::to_string(v), sep = ", ";
            }
        };
        for (std::size_t b = 0; b < held.blocks.size(); ++b) {
            std::set<int> here;
            for (std::size_t v = 0; v < versions.size(); ++v)
                if (b < versions[v].blocks.size() && versions[v].blocks[b] == held.blocks[b])
                    here.insert(static_cast<int>(v) + 1);
            if (b == 0 || here != run) {
                close(b);
                run = here;
                runStart = b;
            }
        }
        close(held.blocks.size());
        if (runs > 8) out += "; ... (" + std::to_string(runs) + " runs)";
        std::string sizes;
        for (std::size_t v = 0; v < versions.size(); ++v)
            sizes += (v ? ", " : "") + std::to_string(versions[v].size);
        return std::to_string(held.size) + " bytes, " + (out.empty() ? std::string("empty") : out) + " (of " +
               std::to_string(versions.size()) + " versions of " + sizes + " bytes)";
    }

private:
    struct File {
        std::vector<Digest> versions;
        std::vector<Clock::time_point> writtenAt;
    };
    std::string resolve(const std::string& name) const {
        auto it = alias_.find(name);
        return it == alias_.end() ? name : it->second;
    }
    std::map<std::string, File> files_;
    std::map<std::string, std::string> alias_;  // a later name -> the file's first name
};

}  // namespace soak
