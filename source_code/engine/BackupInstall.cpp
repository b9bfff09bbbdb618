// Handlers of the automatic-backup task ids.

#include "engine/BackupRoutes.h"
#include "engine/ProcessHelper.h"

void ProcessHelper::installBackupHandlers() {
    TaskEngine& e = engine_;
    e.install(kNasBackup);
    e.install(kBackupFileChanges);
    e.install(kBackupScan);
    e.install(kUpdateBackupTotalInfo);
    e.install(kBackupCalcFile);
    e.install(kBackupUploadFile);
    e.install(kGetBackupTasks);
    e.install(kBackupDestination);
    e.install(kDeleteBackupTasks);
    e.install(kPauseBackupTasks);
    e.install(kLocateTask);
    // A stop of the queues ends the folder watchers (stop-all waits for
    // them): their guard looks at once, never on a clock.
    e.setStopNotice([this] { backup_.recheck(); });
}
