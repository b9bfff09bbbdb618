// Handlers of the automatic-backup task ids.

#include "helper/ProcessHelper/BackupRoutes.h"
#include "helper/ProcessHelper/ProcessHelper.h"

// Installs each of the eleven automatic-backup task ids on engine_. These include the ids posted
// by startBackupCalcFile, startBackupUploadFile and startUpdateBackupTotalInfo.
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
}
