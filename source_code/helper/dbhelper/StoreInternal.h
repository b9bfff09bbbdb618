// Helpers shared by the store's source files (not part of its interface).
#pragma once

#include "helper/dbhelper/DBHelper.h"

#include <string>

namespace store_detail {

// Which columns of an upload row a read fills.
enum class UploadColumns {
    List,    // every column but user_id, nas_path and finish_timestamp
    NoFinish, // every column but finish_timestamp
    Full,    // every column
};

UploadFileInfo readUploadRow(const CppSQLite3Query& q, UploadColumns columns);
// Every column but is_exists_in_thirty (when withThirty is false) and
// finish_timestamp (when withFinish is false).
DownloadFileInfo readDownloadRow(const CppSQLite3Query& q, bool withThirty, bool withFinish);
BackupFileInfo readBackupFileRow(const CppSQLite3Query& q, bool withFinish);

// Stores a transfer row's offset with the given UPDATE (offset, file id) and,
// when a row changed, announces the progress to the transfer list. False when
// the update failed or the row is gone.
bool storeRowOffset(DeviceDB* db, const char* sql, int listKind, const std::string& faccId, int64_t fileId,
                    int64_t offset, int64_t fileBytes);

// Local path helpers ('/' separated).
std::wstring joinLocalPath(const std::wstring& folder, const std::wstring& name);

} // namespace store_detail
