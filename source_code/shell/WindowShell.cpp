#include "shell/WindowShell.h"

WindowShell::WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher)
    : context_{engine, store, dispatcher, mainWindow_, browse_, menus_, deviceWindows_, menus_, clipboard_},
      menus_(context_),
      browse_(context_),
      mainWindow_(context_),
      navigator_(context_),
      home_(context_),
      task_(context_),
      save_(context_)
{
}
