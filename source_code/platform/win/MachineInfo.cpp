/*
 * Reads the host name, kernel text, machine id and interface addresses from C library calls and
 * files; each reader returns an empty result on failure instead of an error. Only the machine id
 * is cached, in a function-local static, so its files are read at most once per run.
 */
#include "platform/win/MachineInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

std::string ReadHostName() {
    char buf[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even when a long name
    // is cut off.
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf);
}

std::string ReadKernelText() {
    struct utsname u {};
    if (::uname(&u) != 0) return std::string();
    return std::string(u.sysname) + "-" + u.release;
}

static std::string readIdFile(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    const char* blanks = " \t\r\n";
    size_t a = line.find_first_not_of(blanks);
    if (a == std::string::npos) return std::string();
    size_t b = line.find_last_not_of(blanks);
    return line.substr(a, b - a + 1);
}

std::string ReadMachineIdFile() {
    // Computed once and thread-safely; an empty result is kept too, so a missing file is not
    // looked for again.
    static const std::string id = [] {
        std::string v = readIdFile("/etc/machine-id");
        if (v.empty()) v = readIdFile("/var/lib/dbus/machine-id");
        return v;
    }();
    return id;
}

std::vector<std::string> ReadIpv4Addresses() {
    std::vector<std::string> out;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* sin = reinterpret_cast<struct sockaddr_in*>(it->ifa_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}
