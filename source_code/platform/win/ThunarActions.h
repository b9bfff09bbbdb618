#pragma once
// The folder command in Thunar's custom actions: one <action> element,
// known by its <unique-id>, in the user's $XDG_CONFIG_HOME/Thunar/uca.xml,
// beside the user's own actions. Thunar reads that one file (or, while the
// user has none, the system's $XDG_CONFIG_DIRS/Thunar/uca.xml), so the
// client's element is merged into it: the file's other bytes stay as they
// are, it is written only when its text changes (a temporary file renamed
// over it), and a file that is not a well-formed list of actions is never
// touched. Thunar runs an action's command through /bin/sh -c after putting
// each %f in shell quotes of its own; the program is quoted for the shell.

#include <filesystem>
#include <optional>
#include <string>

struct FolderAction;

// The file Thunar reads the user's custom actions from.
std::filesystem::path ThunarActionsFile();

// The <action> element of `action` (no newline after it).
std::string ThunarActionElement(const FolderAction& action);

// `document` with the top-level <action> whose <unique-id> is `uniqueId`
// replaced by `element` (later ones of that id removed), or with `element`
// added before </actions> when there is none; nothing else of it changes.
// `element` empty: the action of that id removed. nullopt when `document`
// is not well-formed XML whose root element is <actions>.
std::optional<std::string> MergeThunarAction(const std::string& document, const std::string& uniqueId,
                                             const std::string& element);

enum class ThunarActionWrite { Unchanged, Written, Malformed, Failed };

// Merges `action` into the user's file (started from the system's file,
// else from an empty list, when the user has none).
ThunarActionWrite PublishThunarAction(const FolderAction& action);
// Takes the action of `id` out of the user's file, when it is there.
ThunarActionWrite RemoveThunarAction(const std::string& id);
