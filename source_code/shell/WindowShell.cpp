#include "shell/WindowShell.h"

WindowShell::WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher)
    : context_{engine, store, dispatcher, menus_},
      menus_(context_),
      browse_(context_),
      navigator_(context_),
      home_(context_),
      task_(context_)
{
}
