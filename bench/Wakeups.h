#pragma once
// How often a process's threads wake: the context switches (voluntary and
// not) of every thread, read from /proc/<pid>/task/*/status. Sampled now and
// then while the process runs, so that a thread that comes and goes in
// between counts what it did up to the last sample, and a new one counts
// from its start. Kept by thread name (/proc/<pid>/task/*/comm).

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace bench {

class Wakeups {
public:
    explicit Wakeups(pid_t pid) : pid_(pid) {}

    // Reads every thread now; true while the process is there.
    bool sample()
    {
        std::error_code ec;
        bool any = false;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream status(task.path() / "status");
            long long switches = 0;
            bool read = false;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    switches += std::atoll(line.substr(line.find(':') + 1).c_str());
                    read = true;
                }
            }
            if (!read) continue;
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            const std::string tid = task.path().filename().string();
            auto [it, added] = last_.try_emplace(tid, Thread{name, started_ ? 0 : switches});
            byName_[name] += switches - it->second.switches;
            it->second = Thread{name, switches};
            any = true;
        }
        started_ = true;
        return any;
    }

    // Switches since the first sample, by thread name.
    const std::map<std::string, long long>& byName() const { return byName_; }
    long long total(const std::string& except = std::string()) const
    {
        long long sum = 0;
        for (const auto& [name, n] : byName_)
            if (name != except) sum += n;
        return sum;
    }

private:
    struct Thread {
        std::string name;
        long long switches = 0;
    };
    pid_t pid_;
    bool started_ = false;
    std::map<std::string, Thread> last_;
    std::map<std::string, long long> byName_;
};

}  // namespace bench
