#pragma once
// What a figure was measured on: the machine's load (/proc/loadavg) and the
// processors this benchmark (and every process it starts) may run on.

#include <sched.h>

#include <fstream>
#include <string>

namespace bench {

// "load 1.23 0.98 0.75, processors 4,5".
inline std::string machineNote()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    std::string cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) {
                if (!cpus.empty()) cpus += ',';
                cpus += std::to_string(c);
            }
    return "load " + one + " " + five + " " + fifteen + ", processors " + cpus;
}

}  // namespace bench
