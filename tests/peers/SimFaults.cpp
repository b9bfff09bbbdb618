/*
 * Keeps fault switches by endpoint name under one mutex. take picks an exact entry first, falls
 * back to "*", and counts down switches that have a limited number of hits.
 */
#include "peers/SimFaults.h"

namespace qmsim {

void FaultTable::set(const std::string& endpoint, const FaultSwitch& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[endpoint] = fault;
}

void FaultTable::clear(const std::string& endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.erase(endpoint);
}

void FaultTable::clearAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// An exact entry shadows "*" even when its kind is None, so setting None on one endpoint exempts
// it from a wildcard. A remaining of -1 or 0 never counts down. With remaining 2, two requests are
// hit and the entry is erased on the second.
std::optional<FaultSwitch> FaultTable::take(const std::string& endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = faults_.find(endpoint);
    if (it == faults_.end()) it = faults_.find("*");
    if (it == faults_.end() || it->second.kind == FaultKind::None) return std::nullopt;
    FaultSwitch fault = it->second;
    if (it->second.remaining > 0 && --it->second.remaining == 0) faults_.erase(it);
    return fault;
}

}  // namespace qmsim
