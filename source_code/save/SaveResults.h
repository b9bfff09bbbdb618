// Results of the save window's destination tree.
#pragma once

class TaskPayload;

namespace SaveResults {
// Child folders of a node (TreeChildrenResult); results of the navigation
// pane's requests and answers the tree no longer waits for change nothing.
void addSaveTreeChildren(TaskPayload& payload);
// A node whose children could not be listed (TreeNodeNotice).
void handleTreeNodeFailure(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace SaveResults
