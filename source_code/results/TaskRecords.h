#pragma once
// Payload and result records that travel with task ids, and TaskPayload, the
// owning slot that carries one of them through the engine.
//
// A payload is allocated by its poster and wrapped in a TaskPayload, which
// remembers how to destroy it as its own type. Whoever holds the TaskPayload
// owns the record: the engine while it is queued, the handler while it runs,
// the dispatcher after delivery. A payload that is dropped (superseded by a
// newer coalescing post, posted to a stopped queue, or a result dropped by its
// link group) is destroyed by the engine as the type it was posted with.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <json/value.h>

namespace task_record_detail {
template <class T>
inline constexpr char typeTag = 0;
template <class T>
void destroy(void* p) noexcept {
    delete static_cast<T*>(p);
}
}  // namespace task_record_detail

class TaskPayload {
public:
    using Deleter = void (*)(void*) noexcept;

    TaskPayload() noexcept = default;
    TaskPayload(std::nullptr_t) noexcept {}

    // Takes ownership of a heap record; it is destroyed as T.
    template <class T>
        requires(!std::is_void_v<T>)
    explicit TaskPayload(T* record) noexcept
        : ptr_(record),
          deleter_(record ? &task_record_detail::destroy<T> : nullptr),
          tag_(record ? &task_record_detail::typeTag<T> : nullptr) {}

    template <class T>
    explicit TaskPayload(std::unique_ptr<T> record) noexcept : TaskPayload(record.release()) {}

    // Allocates a record of type T from the arguments (aggregate or constructor).
    template <class T, class... Args>
    static TaskPayload make(Args&&... args) {
        if constexpr (std::is_aggregate_v<T>)
            return TaskPayload(new T{std::forward<Args>(args)...});
        else
            return TaskPayload(new T(std::forward<Args>(args)...));
    }

    // An integer carried in the pointer slot (a backup id, a media type). It
    // is not a record and is never freed.
    static TaskPayload value(std::intptr_t v) noexcept {
        TaskPayload p;
        p.ptr_ = reinterpret_cast<void*>(v);
        p.isValue_ = true;
        return p;
    }

    TaskPayload(TaskPayload&& o) noexcept
        : ptr_(std::exchange(o.ptr_, nullptr)),
          deleter_(std::exchange(o.deleter_, nullptr)),
          tag_(std::exchange(o.tag_, nullptr)),
          isValue_(std::exchange(o.isValue_, false)) {}
    TaskPayload& operator=(TaskPayload&& o) noexcept {
        if (this != &o) {
            reset();
            ptr_ = std::exchange(o.ptr_, nullptr);
            deleter_ = std::exchange(o.deleter_, nullptr);
            tag_ = std::exchange(o.tag_, nullptr);
            isValue_ = std::exchange(o.isValue_, false);
        }
        return *this;
    }
    TaskPayload(const TaskPayload&) = delete;
    TaskPayload& operator=(const TaskPayload&) = delete;
    ~TaskPayload() { reset(); }

    // The record when it was posted as a T, else null (a wrong cast yields
    // null instead of a misread record).
    template <class T>
    T* as() const noexcept {
        return tag_ == &task_record_detail::typeTag<T> ? static_cast<T*>(ptr_) : nullptr;
    }
    template <class T>
    bool holds() const noexcept {
        return tag_ == &task_record_detail::typeTag<T>;
    }
    // The pointer slot as it is (what a window message's long parameter held).
    void* get() const noexcept { return ptr_; }
    std::intptr_t intValue() const noexcept { return reinterpret_cast<std::intptr_t>(ptr_); }
    bool isValue() const noexcept { return isValue_; }
    bool empty() const noexcept { return ptr_ == nullptr; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // Destroys the record by its own type (nothing for null or a value).
    void reset() noexcept {
        if (ptr_ && deleter_) deleter_(ptr_);
        ptr_ = nullptr;
        deleter_ = nullptr;
        tag_ = nullptr;
        isValue_ = false;
    }
    // Takes the record out as a unique_ptr of its type; null when it is not a T.
    template <class T>
    std::unique_ptr<T> take() noexcept {
        if (!holds<T>()) return nullptr;
        T* p = static_cast<T*>(ptr_);
        ptr_ = nullptr;
        deleter_ = nullptr;
        tag_ = nullptr;
        return std::unique_ptr<T>(p);
    }

private:
    void* ptr_ = nullptr;
    Deleter deleter_ = nullptr;
    const void* tag_ = nullptr;
    bool isValue_ = false;
};

// ---------------------------------------------------------------------------
// Small job records shared by several tasks.

// TASK_CONNECT_INFO, TASK_GET_TOKEN, TASK_PARSE_UPLOAD_FOLDER,
// TASK_CREATE_DOWNLOAD_FOLDER, TASK_DOWNLOAD_FILE, TASK_PAUSE_ALL_BACKUPS.
struct DeviceJob {
    std::string deviceId;
    int queueId = 0;  // the named id the job was posted to
};

// TASK_HELLO (argument = channel 1..6), TASK_CALC_FILE and TASK_UPLOAD_FILE
// (argument -1), TASK_BACKUP_CALC_FILE and TASK_BACKUP_UPLOAD_FILE (backup id).
struct DeviceArgJob {
    std::string deviceId;
    int argument = -1;
    int queueId = 0;
};

// TASK_REFRESH_ENTRY, TASK_AUTO_REUPLOAD.
struct DeviceQueueJob {
    int queueId = 0;
    std::string deviceId;
};

// Device-state results 6029..6032, 6034 and TASK_LIST_PICKER_CHILDREN.
struct DeviceText {
    std::string deviceId;
    std::wstring text;
};

// TASK_INIT_P2P.
struct P2pInitJob {
    std::string deviceId;
    std::string peerId;
    int queueId = 0;
};

// TASK_DEVICE_STORAGE_INFO: the device's device-information answer.
struct DeviceJsonNotice {
    std::string deviceId;
    Json::Value answer;
};

// ---------------------------------------------------------------------------
// Cloud account.

// TASK_LOGIN, built by the login window.
struct LoginRequest {
    std::wstring mobile;
    std::wstring password;
};

// TASK_LOGIN_FAILED.
struct LoginFailure {
    std::wstring mobile;
    std::wstring password;
    Json::Value answer;  // null when no answer was parsed
};

// ---------------------------------------------------------------------------
// Upgrade.

// TASK_CHECK_NEW_VERSION.
struct VersionCheckJob {
    int versionCode = 0;
    int manual = 0;  // 1 when the user asked
};

// TASK_NEW_VERSION_RESULT.
struct UpgradeCheckResult {
    int versionCode = 0;
    int manual = 0;
    Json::Value answer;
};

// TASK_DOWNLOAD_INSTALLER, built by the upgrade window.
struct InstallerDownloadJob {
    std::wstring localPath;
    std::wstring url;
    // Check and start the installer on the worker too (one already at
    // localPath first): TASK_INSTALLER_DOWNLOADED then means it runs. The
    // upgrade window asks so; without it the job downloads and verifies.
    bool start = false;
};

// TASK_INSTALLER_DOWNLOADED.
struct InstallerDownloadResult {
    std::wstring localPath;
    std::wstring url;
    Json::Value extra;  // stays null
};

// ---------------------------------------------------------------------------
// Transfer rows.

// TASK_UPDATE_FILE_TASK: a transfer row's status or offset changed.
struct FileTaskUpdate {
    int kind = 0;  // TaskListKind: 1 upload, 2 download, 5 backup file
    std::string deviceId;
    std::int64_t fileId = -1;
    int backupId = -1;
    int status = 4;  // TransferStatus
    std::string errorMessage;  // UTF-8
    std::int64_t fileBytes = 0;
    std::int64_t transferredBytes = 0;
    // Uploads: the device place the row goes to (label id or folder path).
    std::string parentLabelId;
};

// One row's status and progress, as a FileTaskUpdate.
inline std::unique_ptr<FileTaskUpdate> MakeFileTaskUpdate(int kind, const std::string& deviceId, std::int64_t fileId, int status,
                                         std::int64_t fileBytes, std::int64_t transferredBytes,
                                         const std::string& errorMessage = {}, const std::string& parentLabelId = {})
{
    auto update = std::make_unique<FileTaskUpdate>();
    update->kind = kind;
    update->deviceId = deviceId;
    update->fileId = fileId;
    update->status = status;
    update->errorMessage = errorMessage;
    update->fileBytes = fileBytes;
    update->transferredBytes = transferredBytes;
    update->parentLabelId = parentLabelId;
    return update;
}

// TASK_DELETE_FILE_TASKS.
struct FileTaskIdsJob {
    std::string deviceId;
    int backupId = -1;
    int listKind = 0;  // 1 upload, 2 download, 5 backup files
    std::vector<std::int64_t> fileIds;
    // Rows of the finished list (their result removes finished rows), and
    // the kind of each id in order.
    bool finished = false;
    std::vector<int> kinds;
};

// TASK_WEAKHINT: show (visible 1) or hide (0) toast `which` (1 main window,
// 2 transfer list).
struct ToastJob {
    int queueId = 0;
    int which = 1;
    std::wstring text;
    int visible = 1;
    // The failure look (a refusal or a failure) rather than the information
    // look; it travels with its text, whoever raised the toast.
    bool error = false;
};

// TASK_ENGINE_TOAST: a toast the engine raises for the main window (a
// failure or a finished operation the user asked for); the window shows it
// as its own toasts.
struct EngineToast {
    std::wstring text;
    bool error = false;
};

// TASK_BACKUP_SCAN, TASK_UPDATE_BACKUP_TOTAL_INFO and TASK_BACKUP_DESTINATION:
// one backup task's queue job.
struct BackupQueueJob {
    int queue_id = 7024;
    std::string facc_id;
    int backup_id = -1;
    bool full_rescan = false;  // read by the scan only
};
