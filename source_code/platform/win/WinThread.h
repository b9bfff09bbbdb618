#pragma once
// The process's threads. The program starts its threads as std::thread and
// joins every one before it ends; this tells which are still there.

#include <string>
#include <vector>

// Names the calling thread as the system shows it (/proc/<pid>/task/*/comm,
// top, perf), so a profile tells the program's threads apart and a thread
// left over is known by what it was for. The system keeps at most 15 bytes:
// a longer name is cut there (never inside a UTF-8 character).
void NameThisThread(const std::string& name);

// The threads of this process other than the calling one, each by its name
// (the kernel's short name of the thread); empty when no other is left.
std::vector<std::string> OtherThreadsOfProcess();
