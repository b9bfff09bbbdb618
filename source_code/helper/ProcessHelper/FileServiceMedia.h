#pragma once
// The toast timer (TASK_WEAKHINT), the player's idle timer
// (TASK_PLAYER_IDLE_TIMER) and media preparation for the player
// (TASK_PREPARE_MEDIA). Their timer step and the player item stay in
// ProcessHelper's file service state.

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/tasks/TaskRecords.h"

class ProcessHelper;

class MediaJobs {
public:
    explicit MediaJobs(ProcessHelper& ph) : ph_(ph) {}
    void weakHintMain(ToastJob& job);
    void playerIdleTimerMain();
    void prepareMediaMain(MediaJob& job);

private:
    ProcessHelper& ph_;
};
