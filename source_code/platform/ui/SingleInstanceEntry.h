#pragma once
// What a start of the client does about a running instance, before any
// window exists: take the folder from the command line (the folder
// context-menu entry passes it), then either become the running instance or
// hand the folder over (without a folder: ask the running instance to come
// to the front) and leave.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/SingleInstance.h"
#include "platform/win/HandOffFolder.h"

// `handlers` with a folder check in front: a folder that is not acceptable
// never reaches `onFolder` and the sender is told it was refused.
SingleInstanceServer::Handlers CheckedInstanceHandlers(SingleInstanceServer::Handlers handlers);

enum class InstanceRole {
    First,              // this process listens: it is the running instance
    HandedOver,         // the running instance took the folder: leave
    Activated,          // the running instance comes to the front: leave
    NoRunningInstance,  // a folder but nobody to take it: leave, it is dropped
    Refused,            // the running instance said no: leave
    Failed,             // unsafe socket folder, no socket, or no answer in time
};

struct InstanceStartOptions {
    // Bound of the whole hand-over, including the wait for an instance that
    // holds the lock but does not listen yet.
    int timeoutMs = 5000;
    // Folder of the lock and the socket; empty: SingleInstanceFolder().
    std::filesystem::path socketFolder;
};

// Becomes the running instance through `server` (which then listens; its
// handlers run in the Qt event loop), or hands `folderUtf8` ("" = only
// activate) to the instance that runs. The folder is sent as given; callers
// take it from InstanceFolderFromArgs. With a folder and no running
// instance the folder is dropped and `server` does not stay listening.
// A running instance that starts itself again (restart) closes its server
// first: a new start finding it still listening would hand over and leave.
InstanceRole StartSingleInstanceWithFolder(SingleInstanceServer& server, const std::string& folderUtf8,
                                           const InstanceStartOptions& options = {});

// The same with the folder taken from the command line arguments (after the
// program name); an argument that names no folder counts as none.
InstanceRole StartSingleInstance(SingleInstanceServer& server, const std::vector<std::string>& args,
                                 const InstanceStartOptions& options = {});
