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
      device_(context_)
{
    dispatcher.setMainWindow(&mainWindow_);
}

WindowShell::~WindowShell() { context_.dispatcher.setMainWindow(nullptr); }
