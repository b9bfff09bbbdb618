#pragma once

// Makes the toast bars post their toasts on the engine: each bar's own
// coalescing queue ("<which>_weakhint"), whose worker hands them back to the
// dispatcher (TASK_WEAKHINT, ProcessUIHelper::showToast). Done when the
// result window is made.
void InstallEngineToasts();
