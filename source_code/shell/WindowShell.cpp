#include "shell/WindowShell.h"

#include "dispatch/ProcessUIHelper.h"

WindowShell::WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher)
    : deviceCards_(engine, store, mainWindow_, menus_),
      context_{engine, store, dispatcher, mainWindow_, browse_, menus_, deviceWindows_, deviceCards_, menus_, clipboard_},
      menus_(context_),
      browse_(context_),
      mainWindow_(context_),
      navigator_(context_),
      home_(context_),
      login_(context_),
      detail_(context_),
      setting_(context_),
      upgrade_(context_),
      player_(context_),
      task_(context_),
      save_(context_),
      backup_(context_),
      device_(context_),
      routineResults_(context_)
{
    // The engine's toasts are shown by the dispatcher itself.
    results_.route<&ProcessUIHelper::showToast>(kToast, dispatcher);
    results_.route<&ProcessUIHelper::showEngineToast>(kEngineToast, dispatcher);
    loginResults_.routeResults(results_);
    mainWindowResults_.routeResults(results_);
    homeResults_.routeResults(results_);
    navigatorResults_.routeResults(results_);
    // A result several families follow reaches them in this order: a
    // transfer row's change the transfer lists before the browse views, a
    // deleted backup task the transfer lists before the backup tasks
    // window.
    taskListResults_.routeResults(results_);
    browseResults_.routeResults(results_);
    backupResults_.routeResults(results_);
    saveResults_.routeResults(results_);
    detailResults_.routeResults(results_);
    deviceResults_.routeResults(results_);
    playerResults_.routeResults(results_);
    upgradeResults_.routeResults(results_);
    routineResults_.routeResults(results_);
    dispatcher.setMainWindow(&mainWindow_);
    resultsBefore_ = dispatcher.setResultRoutes(&results_);
}

WindowShell::~WindowShell()
{
    // The routes handed before come back (none: results that arrive from
    // now on are left to their senders, which free them).
    context_.dispatcher.setResultRoutes(resultsBefore_);
    context_.dispatcher.setMainWindow(nullptr);
}
