/*
 * Provides the CreateMutexW, WaitForSingleObject, ReleaseMutex and CloseHandle calls on top of
 * std::mutex and a condition variable. A handle is a MutexObject pointer. Named objects sit in a
 * process-wide map, so one name gives the same object and raises its handle count, and CloseHandle
 * deletes the object when that count reaches zero. Ownership is a thread id plus a recursion
 * depth. MutexGuard holds the mutex for a scope and can give back every level the thread holds and
 * take them again.
 */
#include "platform/win/WinMutex.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kMutexMagic = 0x514D4D58u;  // "QMMX"

struct MutexObject {
    // asMutex refuses a pointer whose magic differs; CloseHandle clears it before delete.
    std::uint32_t magic = kMutexMagic;
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    unsigned depth = 0;
    int handles = 1;  // guarded by namedTableLock
    std::wstring name;
};

std::mutex& namedTableLock() {
    static std::mutex m;
    return m;
}

std::map<std::wstring, MutexObject*>& namedTable() {
    // Allocated and never freed, so the table stays usable even while static objects are being
    // destroyed.
    static auto* table = new std::map<std::wstring, MutexObject*>();
    return *table;
}

MutexObject* asMutex(HANDLE handle) {
    auto* obj = static_cast<MutexObject*>(handle);
    if (obj == nullptr || obj->magic != kMutexMagic) return nullptr;
    return obj;
}

}  // namespace

HANDLE CreateMutexW(void* /*attrs*/, bool initialOwner, const wchar_t* name) {
    MutexObject* obj = nullptr;
    if (name != nullptr && *name != L'\0') {
        std::lock_guard<std::mutex> lk(namedTableLock());
        auto it = namedTable().find(name);
        if (it != namedTable().end()) {
            obj = it->second;
            ++obj->handles;
        } else {
            obj = new MutexObject();
            obj->name = name;
            namedTable()[name] = obj;
        }
    } else {
        obj = new MutexObject();
    }
    // initialOwner takes the lock after creation; for a named mutex that already exists, this may
    // block until its holder releases it.
    if (initialOwner) WaitForSingleObject(obj, INFINITE);
    return obj;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    MutexObject* obj = asMutex(handle);
    if (obj == nullptr) return WAIT_FAILED;
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(obj->m);
    // The owning thread may wait again without blocking; each wait adds a level that needs its own
    // release.
    if (obj->depth > 0 && obj->owner == self) {
        ++obj->depth;
        return WAIT_OBJECT_0;
    }
    auto isFree = [obj] { return obj->depth == 0; };
    if (ms == INFINITE) {
        // A finite ms that runs out leaves depth and owner untouched and returns WAIT_TIMEOUT.
        obj->cv.wait(lk, isFree);
    } else if (!obj->cv.wait_for(lk, std::chrono::milliseconds(ms), isFree)) {
        return WAIT_TIMEOUT;
    }
    obj->owner = self;
    obj->depth = 1;
    return WAIT_OBJECT_0;
}

bool ReleaseMutex(HANDLE handle) {
    MutexObject* obj = asMutex(handle);
    if (obj == nullptr) return false;
    std::unique_lock<std::mutex> lk(obj->m);
    // Only the owning thread can release, and one release removes one level; the mutex is freed
    // and one waiter woken only at depth 0.
    if (obj->depth == 0 || obj->owner != std::this_thread::get_id()) return false;
    if (--obj->depth == 0) {
        obj->owner = std::thread::id();
        lk.unlock();
        obj->cv.notify_one();
    }
    return true;
}

bool CloseHandle(HANDLE handle) {
    MutexObject* obj = asMutex(handle);
    if (obj == nullptr) return false;
    {
        std::lock_guard<std::mutex> lk(namedTableLock());
        // The object survives while other handles remain; the last close removes its name from the
        // table.
        if (--obj->handles > 0) return true;
        if (!obj->name.empty()) namedTable().erase(obj->name);
    }
    obj->magic = 0;
    delete obj;
    return true;
}

// Releases every level the calling thread holds and returns how many there were.
static unsigned releaseAll(HANDLE handle) {
    MutexObject* obj = asMutex(handle);
    if (obj == nullptr) return 0;
    std::unique_lock<std::mutex> lk(obj->m);
    if (obj->depth == 0 || obj->owner != std::this_thread::get_id()) return 0;
    unsigned levels = obj->depth;
    obj->depth = 0;
    obj->owner = std::thread::id();
    lk.unlock();
    obj->cv.notify_one();
    return levels;
}

// Waits until the mutex is free, then takes all saved levels at once, so the thread's depth is
// what it was before releaseAll.
static void retake(HANDLE handle, unsigned levels) {
    MutexObject* obj = asMutex(handle);
    if (obj == nullptr || levels == 0) return;
    std::unique_lock<std::mutex> lk(obj->m);
    obj->cv.wait(lk, [obj] { return obj->depth == 0; });
    obj->owner = std::this_thread::get_id();
    obj->depth = levels;
}

MutexGuard::MutexGuard(HANDLE* mutex) : MutexGuard(mutex != nullptr ? *mutex : nullptr) {}

MutexGuard::MutexGuard(HANDLE mutex) : handle_(mutex) {
    if (handle_ != nullptr && WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0) held_ = true;
}

MutexGuard::~MutexGuard() {
    // After release() and reacquire() the guard holds every level the thread
    // had; give back only its own, so an enclosing hold stays.
    if (held_) ReleaseMutex(handle_);
}

void MutexGuard::release() {
    if (!held_) return;
    levels_ = releaseAll(handle_);
    held_ = false;
}

void MutexGuard::reacquire() {
    if (held_ || handle_ == nullptr) return;
    // Takes one level when release found none held by this thread.
    retake(handle_, levels_ > 0 ? levels_ : 1);
    levels_ = 0;
    held_ = true;
}
