#pragma once

// Stops every worker of the engine before the process ends, so no worker
// runs while static objects are destroyed. The result window goes first:
// a worker waiting to hand over a result is released (its result freed) and
// later results are freed unsent. UI thread, after the message loop; it
// keeps handling events while it waits. False when workers were still
// running after `limitMs`: the caller must then end the process without
// running static destructors.
class TaskEngine;
bool stopShellWorkers(TaskEngine& engine, int limitMs = 20000);
