#pragma once
// Integration with the desktop's file manager, without Qt:
// - the folder context-menu entry ("back up automatically"), published as a
//   menu action on folders in the file managers that starts the client
//   with the folder (the client never becomes the program that opens
//   folders);
// - the hand-over of that folder from the short-lived second instance to the
//   running one (the socket itself is the shell's single-instance server;
//   it reaches this code through the plain functions below);
// - restarting the client;
// - the folder shown by the file manager in front, which no file manager
//   here exposes: it always answers "no folder".

#include <string>
#include <vector>

// Writes the folder context-menu entry anew and removes the old entry for
// all files, then publishes it to the file managers (files rewritten only
// when their content changed). `exePath` empty: the running executable.
void registerBackupContextMenu(const std::wstring& exePath = std::wstring());

// Starts the client again (no arguments). False when it could not start.
bool restartApplication();

// The folder a command line hands over: the arguments joined by blanks (the
// whole rest of the command line, as the entry passes it unquoted) when that
// names an existing folder, made absolute and without a trailing "/"; ""
// otherwise (nothing to hand over).
std::wstring HandOffFolderFromArgs(const std::vector<std::string>& args);

// What the running instance does with a handed-over folder: the folder must
// be an absolute path of an existing folder (no NUL, no ".." component);
// then it is stored as the pending backup task and `notify` (the shell's
// SHELL_BACKUP_MESSAGE: open the backup settings window) is called. False
// when the folder was refused or could not be stored.
bool AcceptHandedOverFolder(const std::string& folderUtf8, void (*notify)(const std::wstring& folder));

// The folder of the file-manager window in front: never known here.
bool GetCurrentExplorerPath(std::wstring& out);
