#pragma once
// The folder context-menu command in the file managers of the desktop, as a
// menu action and never as a program that opens folders: a Dolphin service
// menu ($XDG_DATA_HOME/kio/servicemenus), a Nemo action
// ($XDG_DATA_HOME/nemo/actions), a file-manager action
// ($XDG_DATA_HOME/file-manager/actions, read by Caja and Nautilus through
// filemanager-actions) and an action among Thunar's custom actions
// (ThunarActions.h). Each file is written only when its content changed.
// Every command is the quoted program, "--", then the folder as each file
// manager substitutes it: its own quoting keeps the folder one argument
// whatever its name holds, and the client takes what follows "--" as a
// folder, never as an option.
// The desktop entry for folders (MimeType inode/directory in
// $XDG_DATA_HOME/applications) that earlier versions wrote made the client
// the handler of every folder; it is removed.

#include <filesystem>
#include <string>
#include <vector>

struct FolderAction {
    // A plain name ([A-Za-z0-9_-]), part of the file names.
    std::string id;
    // The menu text.
    std::string name;
    // The program started with the chosen folder as its one argument.
    std::string program;
    // An icon name of the icon theme or an absolute picture path; "" none.
    std::string icon;
};

// Writes the action files whose content differs from `action`'s and
// removes the old folder handler entry. False when the id is no plain name
// or a file could not be written (or Thunar's file is not one the client can
// merge into, which is then left as it is).
bool PublishFolderAction(const FolderAction& action);

// Removes the action files (and the old folder handler entry) of `id`.
void RemoveFolderAction(const std::string& id);

// Where the action files of `id` live, in the order above.
std::vector<std::filesystem::path> FolderActionFiles(const std::string& id);
// The folder handler entry earlier versions wrote for `id`.
std::filesystem::path OldFolderHandlerEntry(const std::string& id);

// The program's icon for desktop entries: "quillmere" when the icon theme
// holds it (installed in $XDG_DATA_HOME or $XDG_DATA_DIRS under
// icons/hicolor), else the absolute path of the program's picture found
// beside `exePath` (res/icon_101.png, or ../share/quillmere/res/), else the
// build's picture; "" when there is none.
std::string ProgramIconFor(const std::filesystem::path& exePath);
