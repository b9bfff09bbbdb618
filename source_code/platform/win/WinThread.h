#pragma once
// The process's threads. The program starts its threads as std::thread and
// joins every one before it ends; this tells which are still there.

#include <string>
#include <vector>

// Names the calling thread (at most 15 bytes are kept), so that a thread
// left over is known by what it was for.
void NameThisThread(const char* name);

// The threads of this process other than the calling one, each by its name
// (the kernel's short name of the thread); empty when no other is left.
std::vector<std::string> OtherThreadsOfProcess();
