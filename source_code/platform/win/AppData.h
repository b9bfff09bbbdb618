#pragma once
// The per-user application data folder (also the config folder).
// Root: $QUILLMERE_HOME when set and not empty, else $XDG_DATA_HOME/QuillMere,
// else $HOME/.local/share/QuillMere. Evaluated at every call, so a changed
// environment takes effect at once.

#include <cstdio>
#include <filesystem>
#include <string>

// The root folder, not created.
std::filesystem::path GetAppDataRoot();
// The same as wide text.
std::wstring GetAppDataFolder();

// Makes sure the root exists; a folder created here gets mode 0700 (missing
// parents are created with the default mode). True when it exists afterwards.
bool EnsureAppDataRoot();

// Creates one folder level with mode 0700 (parent must exist). True when the
// folder exists afterwards.
bool CreatePrivateFolder(const std::filesystem::path& folder);
// Creates every missing level of `folder` with mode 0700, whatever the
// umask. True when the folder exists afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// The account data is the user's alone: `root` becomes 0700 and everything
// below it 0700 (folders) or 0600 (files), whatever modes an older version,
// another program or the umask left. Symbolic links are neither followed nor
// changed. Called once at start.
void MakeAppDataPrivate(const std::filesystem::path& root);

// Opens `path` for writing from its start (created or emptied) with mode
// 0600 whatever the umask, as a stdio stream; null on failure. For files
// with account data (databases, caches, thumbnails).
std::FILE* OpenPrivateFile(const std::string& path);

// $XDG_CONFIG_HOME, else $HOME/.config (for the autostart entry).
std::filesystem::path GetXdgConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share (for desktop entries).
std::filesystem::path GetXdgDataHome();

// Full path of the running executable ("" when it cannot be read).
std::filesystem::path GetExecutablePath();
