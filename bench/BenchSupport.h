#pragma once
// Small pieces the transfer benchmarks share: waiting for a condition,
// counting finished rows, and the device entry of a hardware file to
// download.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <json/json.h>

#include "helper/dbhelper/DBHelper.h"

namespace bench {

using Clock = std::chrono::steady_clock;

template <class F>
bool waitFor(F pred, int seconds = 1800) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::int64_t finished(const TransferStatusCounts& c, bool upload) {
    const auto& m = upload ? c.uploadCounts : c.downloadCounts;
    auto it = m.find(TRANSFER_STATUS_FINISHED);
    return it == m.end() ? 0 : it->second;
}

// The listing entry of a hardware device's file, as a download takes it.
inline Json::Value hardwareFileEntry(long long fileId, const std::string& name, long long bytes,
                                     const std::string& md5) {
    Json::Value entry;
    entry["file_id"] = static_cast<Json::Int64>(fileId);
    entry["file_name"] = name;
    entry["file_size"] = static_cast<Json::Int64>(bytes);
    entry["hash"] = md5;
    entry["is_exists_in_nas"] = true;
    return entry;
}

}  // namespace bench
