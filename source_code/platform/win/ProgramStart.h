#pragma once
// Starting other programs: the stand-in for opening a file with its default
// application, for starting the remote-desktop client and for starting the
// client itself again.
//
// A program always gets its arguments as a list, never through a shell, so
// blanks, quotes, ";" or "$(...)" inside an argument reach it unchanged.
// The program runs detached: in a session of its own, not a child of this
// process (nothing to reap), with standard input from /dev/null and none of
// this process's other open descriptors.

#include <filesystem>
#include <string>
#include <vector>

// Starts `program` with `args` (argv[1] onwards; argv[0] is `program`).
// A name without "/" is looked up in PATH (empty PATH entries, i.e. the
// current folder, are skipped); a path is used as it stands. True once the
// program is running; false when it could not be started, with the errno
// value in *error (ENOENT not found, EACCES not executable, EINVAL empty
// name or a NUL byte in the name or an argument).
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  int* error = nullptr);

// Tests: while a launcher is set, StartProgram hands every valid start
// (after its own checks of the name and the arguments) to it instead of
// starting a program. Null: programs start again.
using ProgramLauncher = bool (*)(const std::string& program, const std::vector<std::string>& args, int* error);
void SetProgramLauncher(ProgramLauncher launcher);

// The full path that StartProgram would run for `program` ("" when none).
std::string FindProgram(const std::string& program);

// Opens `file` (a file or folder) with the desktop's default application
// (xdg-open). The path is made absolute first, so a name starting with "-"
// can never be taken for an option.
bool OpenWithDefaultApplication(const std::filesystem::path& file, int* error = nullptr);

// Starts the remote-desktop client named by the "remote_desktop_program"
// setting (default "xfreerdp") with the one argument "/v:" + address, where
// address is "host" or "host:port" as the caller has it. The setting names
// the program only; it is not split into arguments.
bool StartRemoteDesktop(const std::string& address, int* error = nullptr);

// "host:port", with an IPv6 host in brackets ("[::1]:3389").
std::string RemoteDesktopAddress(const std::string& host, int port);
