// Result families for tests that put a fake in front of the shell's: a
// family that hands every result to the shell's own, for a test to
// override the few it records, the shell's families with some replaced,
// and the dispatcher routing to them for as long as a ResultsInFront lives.
#pragma once

#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/ProcessUIHelper/ResultFamilies.h"
#include "support/TestShell.h"

namespace qmtest {

class ForwardingTaskList : public TaskListResults {
public:
    explicit ForwardingTaskList(TaskListResults& real = windowShell().results().taskList) : real(real) {}
    void showTransferCounts(TaskPayload& p) override { real.showTransferCounts(p); }
    void showTaskPage(TaskPayload& p) override { real.showTaskPage(p); }
    void syncTaskPage(TaskPayload& p) override { real.syncTaskPage(p); }
    void insertTaskRows(TaskPayload& p) override { real.insertTaskRows(p); }
    void appendTaskRows(TaskPayload& p) override { real.appendTaskRows(p); }
    void removeTaskRows(TaskPayload& p) override { real.removeTaskRows(p); }
    void updateFileTask(TaskPayload& p) override { real.updateFileTask(p); }
    void applyPauseResult(TaskPayload& p) override { real.applyPauseResult(p); }
    void finishPauseAll(TaskPayload& p) override { real.finishPauseAll(p); }
    void finishRemoveAll(TaskPayload& p) override { real.finishRemoveAll(p); }
    void markBackupScanning(TaskPayload& p) override { real.markBackupScanning(p); }
    void markBackupScanDone(TaskPayload& p) override { real.markBackupScanDone(p); }
    void showBackupTotals(TaskPayload& p) override { real.showBackupTotals(p); }
    void showLocateText(TaskPayload& p) override { real.showLocateText(p); }
    void showUploadDeferred(TaskPayload& p) override { real.showUploadDeferred(p); }
    void showReuploadReset(TaskPayload& p) override { real.showReuploadReset(p); }
    void removeBackupTaskRows(TaskPayload& p) override { real.removeBackupTaskRows(p); }

    TaskListResults& real;
};

class ForwardingBackup : public BackupResults {
public:
    explicit ForwardingBackup(BackupResults& real = windowShell().results().backup) : real(real) {}
    void showBackupTasks(TaskPayload& p) override { real.showBackupTasks(p); }
    void showBackupDestination(TaskPayload& p) override { real.showBackupDestination(p); }
    void addBackupTaskCard(TaskPayload& p) override { real.addBackupTaskCard(p); }
    void removeBackupTaskCards(TaskPayload& p) override { real.removeBackupTaskCards(p); }
    void showPickerChildren(TaskPayload& p) override { real.showPickerChildren(p); }

    BackupResults& real;
};

// The families a test puts in place of the shell's (null: the shell's).
struct ResultsInstead {
    TaskListResults* taskList = nullptr;
    BackupResults* backup = nullptr;
};

inline ResultFamilies shellResultsWith(const ResultsInstead& instead)
{
    const ResultFamilies& r = windowShell().results();
    return {r.login,
            r.mainWindow,
            r.home,
            r.navigator,
            r.browse,
            instead.taskList ? *instead.taskList : r.taskList,
            instead.backup ? *instead.backup : r.backup,
            r.save,
            r.detail,
            r.device,
            r.player,
            r.upgrade,
            r.routines};
}

// The dispatcher routes to `families` (null: to none) while this lives;
// the families before come back after.
class ResultsInFront {
public:
    explicit ResultsInFront(const ResultFamilies* families)
        : families_(families), before_(ProcessUIHelper::getInstance().setResultFamilies(families_))
    {
    }
    ~ResultsInFront() { ProcessUIHelper::getInstance().setResultFamilies(before_); }
    ResultsInFront(const ResultsInFront&) = delete;
    ResultsInFront& operator=(const ResultsInFront&) = delete;

private:
    const ResultFamilies* families_;
    const ResultFamilies* before_;
};

}  // namespace qmtest
