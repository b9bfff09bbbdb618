#include "shell/WindowShell.h"

#include "helper/ProcessUIHelper/ProcessUIHelper.h"

WindowShell::WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher)
    : deviceCards_(engine, store, mainWindow_, menus_),
      context_{engine, store, dispatcher, mainWindow_, browse_, menus_, deviceWindows_, deviceCards_, menus_, clipboard_},
      menus_(context_),
      browse_(context_),
      mainWindow_(context_),
      navigator_(context_),
      home_(context_),
      task_(context_),
      save_(context_),
      backup_(context_),
      device_(context_),
      results_{loginResults_,   mainWindowResults_, homeResults_,   navigatorResults_, browseResults_,
               taskListResults_, backupResults_,    saveResults_,   detailResults_,    deviceResults_,
               playerResults_,   upgradeResults_,   routineResults_}
{
    dispatcher.setMainWindow(&mainWindow_);
    resultsBefore_ = dispatcher.setResultFamilies(&results_);
}

WindowShell::~WindowShell()
{
    // The families handed before come back (none: results that arrive from
    // now on are left to their senders, which free them).
    context_.dispatcher.setResultFamilies(resultsBefore_);
    context_.dispatcher.setMainWindow(nullptr);
}
