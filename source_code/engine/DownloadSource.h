#pragma once
// What a device says of the file a download row names, asked before bytes
// of the file are joined to a partial that an earlier attempt left: a
// partial is resumed only while the device still names the version of the
// file the row recorded (the size and modification time of its listing, and
// a hardware device's hash); otherwise the download starts from its first
// byte.

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "engine/HttpResult.h"

class ProcessHelper;
struct DownloadFileInfo;

namespace transfer_detail {

// One version of a device file as the device names it; -1 and "" where the
// answer names nothing.
struct DownloadSource {
    std::int64_t size = -1;
    std::int64_t modifyTime = -1;
    std::string hash;  // hardware devices only
};

// A device file item: a hardware device's `NasFile` ("file_size",
// "updated_time", "hash") or a PC-hosted device's `PcItem` ("size",
// "modify_time").
DownloadSource DownloadSourceOf(const Json::Value& item, bool pc);

enum class SourceMatch {
    Same,         // the device names the version the row recorded
    Changed,      // it names another version
    Unconfirmed,  // nothing differs, but too little is known to tell
};
// A hardware file is told by its hash (and size); a PC-hosted file, which
// has none, by its size and modification time.
SourceMatch CompareDownloadSource(const DownloadFileInfo& row, const DownloadSource& now, bool pc);

// Asks the device for the row's file: HTTP_RESULT_OK with `now` set, or
// with `now` empty when the device answered that it has no such file; any
// other result when the device could not be asked (HTTP_RESULT_ERROR_BODY
// with its answer in `reply` when it refused). A hardware device is asked
// for the file's details, a PC-hosted one for the listing of the file's
// folder, page by page until the file is in it.
HttpResult AskDownloadSource(ProcessHelper& ph, int queueId, const std::string& deviceId,
                             const DownloadFileInfo& row, std::optional<DownloadSource>& now, Json::Value& reply);

// Before a download resumes its partial ("<target>.tmp", `tmp`, holds
// bytes): the partial stays only while the device names the version the
// row recorded. Otherwise it goes and the row takes the version the device
// names now, to be fetched from its first byte; a hardware row, whose hash
// the user queued, then ends with HTTP_RESULT_SOURCE_CHANGED (its next
// start fetches the new version). A device that cannot be reached leaves
// the partial for a later attempt (its result ends this one); one that
// answers without confirming it gets the file fetched from its first byte.
// A hardware row whose device names no hash keeps its partial: the row's
// hash proves the bytes before the file is named. None: fetch.
std::optional<int> ConfirmPartial(ProcessHelper& ph, int queueId, const std::string& deviceId, DownloadFileInfo& row,
                                  const std::wstring& tmp, Json::Value& reply);

// After an attempt that failed as a replaced file would make it fail (the
// answer was not the bytes asked for, or they were not the file's length
// or hash), the device is asked: when it names another version of the
// file, the row takes that version and loses its partial.
enum class AfterFailure {
    Keep,     // the same version, or no answer: the failure stands
    Refetch,  // a PC-hosted row: fetch the new version at once
    Changed,  // a hardware row: end with HTTP_RESULT_SOURCE_CHANGED
};
AfterFailure RecheckSource(ProcessHelper& ph, int queueId, const std::string& deviceId, DownloadFileInfo& row,
                           const std::wstring& tmp);

// The bytes of the partial "<target>.tmp" (0 when there is none).
std::int64_t PartialSize(const std::wstring& tmp);

}  // namespace transfer_detail
