#pragma once
// Starting detached worker threads, the stand-in for CreateThread, and
// naming threads for the system's tools.

#include <functional>
#include <string>

// Starts `body` on a new detached thread. False when the thread cannot be
// created (the body is then not run).
bool StartDetachedThread(std::function<void()> body);

// Names the calling thread as the system shows it (/proc/<pid>/task/*/comm,
// top, perf), so a profile tells the program's threads apart. The system
// keeps at most 15 bytes: a longer name is cut there (never inside a UTF-8
// character).
void NameThisThread(const std::string& name);
