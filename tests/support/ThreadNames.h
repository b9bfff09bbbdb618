#pragma once
// The names of the test program's threads as the system shows them
// (/proc/self/task/*/comm), and the calling thread's own.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qmtest {

inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        if (std::getline(std::ifstream(task.path() / "comm"), name)) names.push_back(name);
    }
    return names;
}

inline std::string thisThreadName()
{
    std::string name;
    std::getline(std::ifstream("/proc/thread-self/comm"), name);
    return name;
}

inline bool threadNamed(const std::string& name)
{
    for (const std::string& n : threadNames())
        if (n == name) return true;
    return false;
}

}  // namespace qmtest
