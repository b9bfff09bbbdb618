/*
 * Decides at start whether this process becomes the running instance or sends its folder, or a
 * request to come to the front, to the one that runs. StartSingleInstanceWithFolder loops. It
 * tries to listen; if the lock is held, it sends the message. If nobody listens yet, it waits 20
 * ms and tries both again until one shared deadline runs out. CheckedInstanceHandlers wraps the
 * folder handler so that a folder that is not acceptable is refused before the handler runs.
 */
#include "platform/ui/SingleInstanceEntry.h"

#include <chrono>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

using EntryClock = std::chrono::steady_clock;

int entryMsLeft(EntryClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - EntryClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SingleInstanceServer::Handlers CheckedInstanceHandlers(SingleInstanceServer::Handlers handlers) {
    auto onFolder = std::move(handlers.onFolder);
    handlers.onFolder = [onFolder = std::move(onFolder)](const std::string& folder) {
        // The check comes first, and a missing onFolder also refuses.
        return IsAcceptableHandedFolder(folder) && onFolder && onFolder(folder);
    };
    return handlers;
}

InstanceRole StartSingleInstanceWithFolder(SingleInstanceServer& server, const std::string& folderUtf8,
                                           const InstanceStartOptions& options) {
    // One deadline for the whole loop; each hand-off gets only the time left.
    const EntryClock::time_point deadline =
        EntryClock::now() + std::chrono::milliseconds(options.timeoutMs > 0 ? options.timeoutMs : 0);
    for (;;) {
        switch (server.listen(options.socketFolder)) {
        case SingleInstanceServer::ListenResult::Listening:
            // Listening with a folder means no instance ran; closing gives up the lock and socket
            // so a later start can take them.
            if (folderUtf8.empty()) return InstanceRole::First;
            // Nobody runs to take the folder; this start does not stay.
            server.close();
            return InstanceRole::NoRunningInstance;
        case SingleInstanceServer::ListenResult::Failed:
            return InstanceRole::Failed;
        case SingleInstanceServer::ListenResult::AlreadyRunning:
            break;
        }

        const int left = entryMsLeft(deadline);
        const InstanceHandOff sent = folderUtf8.empty()
                                         ? AskRunningInstanceToActivate(left, options.socketFolder)
                                         : HandFolderToRunningInstance(folderUtf8, left, options.socketFolder);
        switch (sent) {
        case InstanceHandOff::Received:
            return folderUtf8.empty() ? InstanceRole::Activated : InstanceRole::HandedOver;
        case InstanceHandOff::Refused:
            return InstanceRole::Refused;
        case InstanceHandOff::Failed:
            return InstanceRole::Failed;
        case InstanceHandOff::NoInstance:
            // The holder of the lock is still starting (no socket yet) or
            // has just ended: ask again, or take its place.
            break;
        }
        // Checked after a NoInstance answer, so the loop ends as Failed instead of retrying once
        // no time is left.
        if (entryMsLeft(deadline) == 0) return InstanceRole::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

InstanceRole StartSingleInstance(SingleInstanceServer& server, const std::vector<std::string>& args,
                                 const InstanceStartOptions& options) {
    return StartSingleInstanceWithFolder(server, InstanceFolderFromArgs(args), options);
}
