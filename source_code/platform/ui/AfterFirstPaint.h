// Start-up chores that need not come before the first look: run on the UI
// thread once a window has been painted for the first time.
#pragma once

#include "platform/ui/UIDefs.h"

#include <functional>

// Runs `work` on the UI thread right after `window`'s first paint is done,
// or after `latestMs` if the window is never painted by then (hidden,
// minimised, closed); once either way. A window that is not live runs it
// at once.
void RunAfterFirstPaint(HWND window, std::function<void()> work, int latestMs = 2000);
