/*
 * Names the calling thread within the system's 15-byte limit, and lists the process's other
 * threads by reading each entry under /proc/self/task. The two functions share no state.
 */
#include "platform/win/WinThread.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

void NameThisThread(const std::string& name) {
    // The name and the cut both count bytes, not characters. For a 20-byte name whose 16th byte is
    // a UTF-8 continuation byte, the cut moves back to that character's lead byte.
    constexpr std::size_t kMax = 15;
    std::size_t length = name.size() < kMax ? name.size() : kMax;
    // A cut inside a character goes back to the character's first byte.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    ::pthread_setname_np(::pthread_self(), name.substr(0, length).c_str());
}

std::vector<std::string> OtherThreadsOfProcess() {
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return names;
    // The kernel thread id is used because the entries of /proc/self/task are named by it;
    // pthread_self gives no such number.
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string id = entry->d_name;
        // Skips "." and "..", and skips the caller's own entry so that only other threads are
        // listed.
        if (id.empty() || id[0] == '.' || id == self) continue;
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        // A thread that ended meanwhile has no name to read.
        if (comm && std::getline(comm, name)) names.push_back(name.empty() ? id : name);
    }
    ::closedir(tasks);
    return names;
}
