// A port on 127.0.0.1 known to refuse connections: a socket bound to it and
// never listening holds it for the whole test program, so no other program
// can start listening there meanwhile.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qmsim {

inline int deadPort() {
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // kept open to the end
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return 0;
        return static_cast<int>(ntohs(addr.sin_port));
    }();
    return port;
}

}  // namespace qmsim
