#pragma once
// The display an X server started with "-displayfd N" names: it writes the
// number, then a newline, on that descriptor once it listens.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace qmtest {

// Reads the number from `fd` (the read end of the server's descriptor),
// giving up after `seconds`; ":N", or empty when none came. Closes `fd`.
inline std::string ReadDisplayName(int fd, int seconds)
{
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c;
        if (::read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fd);
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace qmtest
