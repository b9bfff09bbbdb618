#pragma once
// Owned files and descriptors: the handle is closed once, when its owner
// goes, on every path out of a function.
//
//   OwnedFile file(std::fopen(...));      if (!file) ...;  fread(..., file.get())
//   OwnedFd fd(::open(...));              if (!fd) ...;    ::read(fd.get(), ...)

#include <cstdio>
#include <utility>

#include <unistd.h>

template <class Traits>
class OwnedHandle {
public:
    using Handle = typename Traits::Handle;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(Handle h) noexcept : h_(h) {}
    OwnedHandle(OwnedHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::null())) {}
    OwnedHandle& operator=(OwnedHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Traits::null()));
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    Handle get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::null(); }
    // Gives the handle up without closing it.
    Handle release() noexcept { return std::exchange(h_, Traits::null()); }
    // Closes the handle held (if any) and holds `h`.
    void reset(Handle h = Traits::null()) noexcept {
        Handle old = std::exchange(h_, h);
        if (old != Traits::null()) Traits::close(old);
    }
    // Closes now and tells whether the close succeeded (a write's last
    // buffered bytes can fail here); true when nothing was held.
    bool close() noexcept {
        Handle old = release();
        return old == Traits::null() || Traits::close(old) == 0;
    }

private:
    Handle h_ = Traits::null();
};

struct StdioFileTraits {
    using Handle = std::FILE*;
    static constexpr Handle null() noexcept { return nullptr; }
    static int close(Handle f) noexcept { return std::fclose(f); }
};

struct FdTraits {
    using Handle = int;
    static constexpr Handle null() noexcept { return -1; }
    static int close(Handle fd) noexcept { return ::close(fd); }
};

using OwnedFile = OwnedHandle<StdioFileTraits>;
using OwnedFd = OwnedHandle<FdTraits>;
