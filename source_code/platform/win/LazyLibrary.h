#pragma once
// A shared library the program opens the first time it needs it, the
// stand-in for LoadLibrary/GetProcAddress: what the login window never uses
// (the media library, the HTTP library, the QR encoder) is not mapped and
// relocated before the first window is drawn.

#include <mutex>
#include <string>

class LazyLibrary {
public:
    // `soname`: the library's file name as the loader looks it up
    // ("libcurl.so.4").
    explicit LazyLibrary(const char* soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of `name`, opening the library at the first call (from
    // any thread). Null when the library or the symbol is missing; a
    // missing library is logged once and looked for no more.
    void* symbol(const char* name);
    // Opens the library if it was not yet; true when it is there.
    bool available();

private:
    void open();
    const char* soname_;
    std::once_flag once_;
    void* handle_ = nullptr;
};

// Defines `name`, declared by the library's header, as a call through the
// library's own `name`; `fallback` is returned when the library or the
// symbol is missing. The name is written in parentheses, so that a header's
// function-like macro of the same name is not expanded.
#define QM_LAZY_FORWARD(library, result, name, params, args, fallback)                            \
    result(name) params {                                                                         \
        static const auto real = reinterpret_cast<decltype(&(name))>((library).symbol(#name));    \
        if (!real) return fallback;                                                               \
        return real args;                                                                         \
    }
