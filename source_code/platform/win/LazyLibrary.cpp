#include "platform/win/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>

void LazyLibrary::open() {
    std::call_once(once_, [this] {
        // Its own symbols stay its own: nothing loaded later binds to them
        // by chance.
        handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            std::fprintf(stderr, "quillmere: %s could not be loaded: %s\n", soname_, why ? why : "unknown");
        }
    });
}

void* LazyLibrary::symbol(const char* name) {
    open();
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

bool LazyLibrary::available() {
    open();
    return handle_ != nullptr;
}
