#pragma once
// Small helpers shared by the transfer workers.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quillmerecommon/OwnedHandle.h"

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
// the size and last-write time (seconds, as stored with a hash), and the
// status-change time in nanoseconds with the file's identity, which move
// with every write and every replacement.
struct LocalFileVersion {
    bool ok = false;  // false when the file could not be examined
    std::int64_t size = 0;
    std::int64_t modifyTime = 0;
    std::int64_t changeTimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const LocalFileVersion&) const = default;
    // The version a hash record (size, last-write time) was made from.
    bool matchesRecord(std::int64_t bytes, std::int64_t lastModifyTime) const {
        return ok && size == bytes && modifyTime == lastModifyTime;
    }
};
LocalFileVersion ReadLocalFileVersion(const std::wstring& path);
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
void TellRefusedDownloadNames(const std::vector<std::string>& names);
// Tells the user that upload rows (of folders, or of files) could not be
// stored, with the store's text.
void TellUploadNotQueued(bool folders, const std::string& failure);

// A name that a PC-hosted device's file system cannot hold.
bool IsNameAllowedOnPcDevice(const std::wstring& name);
}  // namespace transfer_detail

// Result of an upload call for a file or folder name the PC-hosted device
// cannot hold (refused before any request).
constexpr int UPLOAD_RESULT_BAD_NAME = 12;

