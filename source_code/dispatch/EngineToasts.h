#pragma once

class ProcessHelper;

// Makes the toast bars post their toasts on `engine`: each bar's own
// coalescing queue ("<which>_weakhint"), whose worker hands them back to the
// dispatcher (kToast, ProcessUIHelper::showToast). Done by the shell's
// start-up with its context's engine (StartResultDispatcher); `engine`
// outlives the windows.
void InstallEngineToasts(ProcessHelper& engine);
