#pragma once

#include <functional>

// Stops the workers before the process ends, so no worker runs while static
// objects are destroyed. The result window goes first: a worker waiting to
// hand over a result is released (its result freed) and later results are
// freed unsent. Then `stop` (which joins the workers and reports whether
// all ended) runs on a thread of its own while this one, the UI thread,
// keeps handling events. False when `stop` said so or did not return
// within `limitMs`: the caller must then end the process without running
// static destructors.
bool stopShellWorkers(const std::function<bool()>& stop, int limitMs = 30000);

// Ends the program on the user's request: stops the tunnel and ends the
// message loop (the caller asks for a restart when it wants one).
void quitApplication();
