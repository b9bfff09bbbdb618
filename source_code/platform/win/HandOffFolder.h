#pragma once
// The folder a start of the client hands to the running instance (the
// folder context-menu entry passes it on the command line), and the check
// the running instance applies to what it receives. No Qt: both the
// single-instance layer and the backup hand-over use these rules.

#include <string>
#include <vector>

// The folder a command line hands over, UTF-8. The file managers' folder
// actions pass it after "--": then exactly the one argument after the first
// "--" is the folder, as it is (a name that looks like an option is still a
// name), and whatever stands before "--" is ignored (the client takes no
// options); none or several arguments after it hand over nothing. A command
// line without "--" (typed by hand) is the arguments joined by blanks (a
// path typed unquoted arrives split). The folder is made absolute against
// the working folder, without ".", ".." components, doubled or trailing
// "/". "" when that is not an existing folder, or when ".." would lead
// elsewhere through a link than it reads: nothing to hand over.
std::string InstanceFolderFromArgs(const std::vector<std::string>& args);

// Whether the running instance takes a handed-over folder: an absolute path
// without "." or ".." components and without NUL that names an existing
// folder (trailing "/" allowed). Any process of the user can send one, so
// the running side checks again.
bool IsAcceptableHandedFolder(const std::string& folderUtf8);

// `path` without trailing "/" (the root stays "/").
std::string WithoutTrailingSlash(std::string path);
