#include "platform/win/WinThread.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

void NameThisThread(const char* name) {
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    ::pthread_setname_np(::pthread_self(), shortName);
}

std::vector<std::string> OtherThreadsOfProcess() {
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return names;
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id.empty() || id[0] == '.' || id == self) continue;
        std::ifstream comm("/proc/self/task/" + id + "/comm");
        std::string name;
        // A thread that ended meanwhile has no name to read.
        if (comm && std::getline(comm, name)) names.push_back(name.empty() ? id : name);
    }
    ::closedir(tasks);
    return names;
}
