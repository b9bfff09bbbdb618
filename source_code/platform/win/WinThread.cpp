#include "platform/win/WinThread.h"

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
