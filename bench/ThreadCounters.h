#pragma once
// What a process's threads did, by thread name (/proc/<pid>/task/*/comm):
// how often they woke (the context switches, voluntary and not, of
// /proc/<pid>/task/*/status) or how much processor time they ran (the
// scheduler's own count, /proc/<pid>/task/*/schedstat, in nanoseconds).
// Sampled now and then while the process runs, so that a thread that comes
// and goes in between counts what it did up to the last sample, and a new
// one counts from its start.

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace bench {

class ThreadCounters {
public:
    enum class Kind { Wakeups, ProcessorNs };
    ThreadCounters(pid_t pid, Kind kind) : pid_(pid), kind_(kind) {}

    // Reads every thread now; true while the process is there.
    bool sample()
    {
        std::error_code ec;
        bool any = false;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            long long value = 0;
            if (!read(task.path(), value)) continue;
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            const std::string tid = task.path().filename().string();
            auto [it, added] = last_.try_emplace(tid, started_ ? 0 : value);
            byName_[name] += value - it->second;
            it->second = value;
            any = true;
        }
        started_ = true;
        return any;
    }

    // What each thread name did since the first sample.
    const std::map<std::string, long long>& byName() const { return byName_; }
    long long total(const std::string& except = std::string()) const
    {
        long long sum = 0;
        for (const auto& [name, n] : byName_)
            if (name != except) sum += n;
        return sum;
    }
    // The sum over the names that start with `prefix`.
    long long startingWith(const std::string& prefix) const
    {
        long long sum = 0;
        for (const auto& [name, n] : byName_)
            if (name.rfind(prefix, 0) == 0) sum += n;
        return sum;
    }

private:
    bool read(const std::filesystem::path& task, long long& value) const
    {
        if (kind_ == Kind::ProcessorNs) {
            std::ifstream in(task / "schedstat");
            return static_cast<bool>(in >> value);
        }
        std::ifstream status(task / "status");
        bool found = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                value += std::atoll(line.substr(line.find(':') + 1).c_str());
                found = true;
            }
        }
        return found;
    }

    pid_t pid_;
    Kind kind_;
    bool started_ = false;
    std::map<std::string, long long> last_;  // by thread id
    std::map<std::string, long long> byName_;
};

// The processor time all of a process's threads have run so far, in
// milliseconds (the scheduler's own count); negative when it cannot be
// read. Read at the moment a window is seen, it is the work its start took,
// which other programs' load stretches far less than the clock.
inline double processorMsOf(pid_t pid)
{
    std::error_code ec;
    double ns = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0;
        if (in >> run) {
            ns += run;
            any = true;
        }
    }
    return any ? ns / 1e6 : -1;
}

}  // namespace bench
