#pragma once
// A ranged GET of a device file into a local file: what is asked (from where,
// which bytes, for which transfer row) and where the bytes go.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

struct RangeDownload {
    // The queue whose HTTP client sends it (unless `privateClient`); its stop
    // marks end the transfer.
    int taskId = 0;
    // From where: "http://<host>:<port>/<endpoint>", or `url` when one is
    // given (only web addresses are fetched).
    std::string host;
    int port = 0;
    std::wstring endpoint;
    std::optional<std::wstring> url;
    // A client of its own instead of the queue's.
    bool privateClient = false;
    // The transfer row it feeds (progress, and the check that the row was not
    // paused, removed or superseded); "" and -1 for none.
    std::string deviceId;
    std::int64_t fileId = -1;
    // Which bytes: from `start` up to `total` (0: to the end); `listedSize` is
    // the file's size in its listing, -1 when not known.
    std::int64_t start = 0;
    std::int64_t total = 0;
    std::int64_t listedSize = -1;
    // Where they go (written from its current position).
    std::FILE* file = nullptr;
};
