#pragma once
// Mutex handles with the calling conventions of the Windows API, built on the
// C++ standard library. A mutex is re-entrant for its owning thread, as on
// Windows: every successful wait must be matched by one ReleaseMutex.

#include <cstdint>

typedef void* HANDLE;
typedef std::uint32_t DWORD;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Creates a mutex. A non-null name returns the same mutex to every caller in
// this process that passes the same name while one handle to it is open.
// `attrs` is ignored. When `initialOwner` is true the calling thread owns
// the new mutex once.
HANDLE CreateMutexW(void* attrs, bool initialOwner, const wchar_t* name);

// Waits until the calling thread owns the mutex or `ms` milliseconds pass
// (INFINITE waits without limit). Returns WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED for a null or unknown handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);

// Gives up one level of ownership. False when the calling thread does not
// own the mutex (nothing changes then).
bool ReleaseMutex(HANDLE handle);

// Closes a handle made by CreateMutexW. The mutex is freed with its last
// handle. False for a null handle.
bool CloseHandle(HANDLE handle);

// Scope lock over a mutex handle: waits without time-out when made and
// releases on every exit path. release() and reacquire() let the owner drop
// and retake the lock around a blocking delivery; every level of a
// recursive hold is given up by release() and taken back by reacquire().
class MutexGuard {
public:
    explicit MutexGuard(HANDLE* mutex);
    explicit MutexGuard(HANDLE mutex);
    ~MutexGuard();

    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

    // Drops the lock now (no effect when it is not held by this guard).
    void release();
    // Takes the lock again after release() (no effect when held).
    void reacquire();
    bool holds() const { return held_; }

private:
    HANDLE handle_;
    bool held_ = false;
    unsigned levels_ = 0;  // levels given up by release()
};
