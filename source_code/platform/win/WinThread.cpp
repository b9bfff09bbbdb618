#include "platform/win/WinThread.h"

#include <pthread.h>

#include <system_error>
#include <thread>

bool StartDetachedThread(std::function<void()> body) {
    if (!body) return false;
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void NameThisThread(const std::string& name) {
    constexpr std::size_t kMax = 15;
    std::size_t length = name.size() < kMax ? name.size() : kMax;
    // A cut inside a character goes back to the character's first byte.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    ::pthread_setname_np(::pthread_self(), name.substr(0, length).c_str());
}
