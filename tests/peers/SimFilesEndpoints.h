// Registration of the file endpoints of a simulated device on its tree, and
// the small helpers the endpoint files share.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "peers/SimDevice.h"
#include "peers/SimFileTree.h"

namespace qmsim {

// Every file endpoint of the device's kind; the handlers hold the tree.
void registerSimFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree);
void registerHardwareFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree);
void registerPcFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree);

// The tree installed on the device with this id (transfers between devices).
std::shared_ptr<SimFileTree> fileTreeOfId(const std::string& faccid);

namespace simfiles {

// "%XX" escapes decoded ('+' stays '+').
std::string percentDecode(const std::string& text);
// A request parameter as text: decoded query value (hardware) or the
// envelope member (PC-hosted; numbers and booleans written out).
std::string param(const SimRequest& rq, const std::string& name);
bool hasParam(const SimRequest& rq, const std::string& name);
long long paramInt(const SimRequest& rq, const std::string& name, long long fallback);
// "[1,2]" -> {1, 2}
std::vector<long long> idList(const std::string& text);
void fail(SimReply& rp, int code, const std::string& message);
void ok(SimReply& rp);
// Sorts by "name" or "time" (ascending when asc), else keeps the order.
template <class T, class Name, class Time>
void sortItems(std::vector<T>& items, const std::string& sortBy, bool asc, Name name, Time time);
// The page [offset, offset + limit) of items.
template <class T>
std::vector<T> page(const std::vector<T>& items, long long offset, long long limit) {
    std::vector<T> out;
    if (offset < 0) offset = 0;
    for (long long i = offset; i < static_cast<long long>(items.size()) && (limit <= 0 || i < offset + limit); ++i)
        out.push_back(items[static_cast<size_t>(i)]);
    return out;
}
// The "limit" of a listing request (100 when absent); 0 (no limit) on a
// tree that ignores page sizes.
long long pageLimit(const SimFileTree& tree, const SimRequest& rq);
// The "offset" of a listing request (0 when absent, and on a tree that
// ignores offsets).
long long pageOffset(const SimFileTree& tree, const SimRequest& rq);
// The raw body of a download: the range of a Range header is served by the
// front end.
void serveBytes(SimReply& rp, const SimBytes& bytes);
// 404 with a JSON error body.
void notFound(SimReply& rp, int code);

}  // namespace simfiles
}  // namespace qmsim

#include <algorithm>

template <class T, class Name, class Time>
void qmsim::simfiles::sortItems(std::vector<T>& items, const std::string& sortBy, bool asc, Name name, Time time) {
    if (sortBy == "name") {
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return asc ? name(a) < name(b) : name(b) < name(a); });
    } else if (sortBy == "time") {
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return asc ? time(a) < time(b) : time(b) < time(a); });
    }
}
