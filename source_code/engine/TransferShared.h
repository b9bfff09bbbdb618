#pragma once
// Small helpers shared by the transfer workers.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quillmerecommon/OwnedHandle.h"

class ProcessHelper;
struct DeviceArgJob;

namespace transfer_detail {

// How many times a folder walk asks for one listing (local or on a device)
// before it gives up on that folder.
constexpr int kListAttempts = 3;

// Opens a local file for reading only when it is a regular file (a pipe or
// device node is refused without blocking); empty on failure, errno set.
OwnedFd openRegularFileForReading(const std::wstring& path);
OwnedFile openRegularFile(const std::wstring& path);
// Size of a regular file, 0 when it cannot be opened.
std::int64_t regularFileSize(const std::wstring& path);
// What tells one version of a local file from another without reading it:
// the size, the last-write time (seconds, as stored with a hash, and in
// nanoseconds), and the status-change time in nanoseconds with the file's
// identity, which move with every write and every replacement.
struct LocalFileVersion {
    bool ok = false;  // false when the file could not be examined
    std::int64_t size = 0;
    std::int64_t modifyTime = 0;
    std::int64_t modifyTimeNs = 0;
    std::int64_t changeTimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const LocalFileVersion&) const = default;
    // The key a row records with its hash (with the size beside it):
    // "<mtime ns>:<ctime ns>:<device>:<inode>"; empty when not examined.
    std::string key() const;
    // The version a row's record (size and key) was made from; never a
    // row without a recorded key.
    bool matchesRecord(std::int64_t bytes, const std::string& recordKey) const {
        return ok && !recordKey.empty() && size == bytes && key() == recordKey;
    }
};
LocalFileVersion ReadLocalFileVersion(const std::wstring& path);
// The version of the file, taken only once the clock of file times has
// passed its last change: any later write then gives it other times, so a
// record of this version cannot stand for a later one. Waits a few
// milliseconds at most (a clock tick), only for a file changed just now.
LocalFileVersion ReadSettledFileVersion(const std::wstring& path);
// The outcome of hashing one version of a file (HashFileVersion).
enum class VersionHash {
    Hashed,     // `hash` is that of `version`, which the file still was after the read
    Changed,    // the file is another size, or changed before or while it was read
    Failed,     // it could not be read (the thread's last file error says why)
    NotWanted,  // the row was paused or removed while it was read
};
// Hashes `path` as one version of the file: the settled version taken
// before the read must be `expectedSize` long and still be the file after
// the read. Hashed: `hash` and `version` describe that version.
VersionHash HashFileVersion(ProcessHelper& ph, const DeviceArgJob& job, const std::wstring& path,
                            std::int64_t fileId, std::int64_t expectedSize, bool skipCheck, std::string& hash,
                            LocalFileVersion& version);
// The file of an upload row changed under its record (before, while or
// after it was read or sent): the row forgets the record and is hashed and
// sent again as the new version; no failed attempt is counted. A file that
// never holds still (found changed this many times without its row
// finishing) fails the row with "文件已被修改" instead, to be tried again by
// the automatic re-upload, so that it is not read without end; a backed-up
// file is not failed for it (the backup waits until it holds still).
constexpr int kChangesInARow = 5;
void RequeueChangedRow(ProcessHelper& ph, const std::string& deviceId, std::int64_t fileId,
                       const std::wstring& path);
// A FileTaskUpdate notice of one row to the transfer list.
void sendRowNotice(int kind, const std::string& deviceId, std::int64_t fileId, int status, std::int64_t bytes,
                   std::int64_t offset);
// Deletes an upload row whose local file vanished and tells the list.
void dropVanishedUploadRow(const std::string& deviceId, int backupId, std::int64_t fileId,
                           const std::wstring& seenPath);
// A name from a device that is safe as one local file name.
bool IsSafeLocalName(const std::wstring& name);
// Free-name rule: the target itself, or the target with 1, 2, ... before its
// extension, whichever names no existing file.
std::wstring FreeLocalName(const std::wstring& target);
// The free name that already holds the finished download of `target` (its
// "<target>.tmp" is a second link to it), or "" when there is none.
std::wstring LinkedDownloadName(const std::wstring& target);
// Removes "<target>.tmp" once it is only a second link to the finished file.
void DropLinkedDownloadTemp(const std::wstring& target);

}  // namespace transfer_detail

namespace transfer_detail {
// Tells the user, in one message, of the device names a download refused as
// local file names (`DownloadRequest::refusedNames`); nothing when none.
void TellRefusedDownloadNames(ProcessHelper& ph, const std::vector<std::string>& names);
// Tells the user that upload rows (of folders, or of files) could not be
// stored, with the store's text.
void TellUploadNotQueued(ProcessHelper& ph, bool folders, const std::string& failure);

// A name that a PC-hosted device's file system cannot hold.
bool IsNameAllowedOnPcDevice(const std::wstring& name);
}  // namespace transfer_detail

// Result of an upload call for a file or folder name the PC-hosted device
// cannot hold (refused before any request).
constexpr int UPLOAD_RESULT_BAD_NAME = 12;
// Result of an upload call whose local file is no longer the version the
// row recorded (found before the instant check or before the last bytes
// went out): nothing was sent as that version.
constexpr int UPLOAD_RESULT_FILE_CHANGED = 16;
// Result of an upload call that was to start the file anew at offset 0: the
// device kept the bytes of another version it holds under the path.
constexpr int UPLOAD_RESULT_START_REFUSED = 17;

