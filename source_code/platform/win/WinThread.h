#pragma once
// Starting detached worker threads, the stand-in for CreateThread.

#include <functional>

// Starts `body` on a new detached thread. False when the thread cannot be
// created (the body is then not run).
bool StartDetachedThread(std::function<void()> body);
