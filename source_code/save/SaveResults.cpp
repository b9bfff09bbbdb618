// Results of the save window's destination tree.
#include "save/SaveResults.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "dispatch/ProcessUIHelper.h"
#include "quillmerecommon/TextConvert.h"
#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"

// Results of the navigation pane's requests and answers the tree no longer
// waits for change nothing.
void SaveResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&SaveResultHandlers::addSaveTreeChildren>(kTreeChildren, *this);
    routes.route<&SaveResultHandlers::handleTreeNodeFailure>(kTreeNodeFailed, *this);
}

void SaveResultHandlers::addSaveTreeChildren(TreeChildrenResult& result)
{
    // Results for other requesters are left alone; without an open window there is no tree to
    // fill.
    if (result.requester != 1) return;
    SaveWindow* window = SaveWindow::existingInstance();
    if (!window) return;
    NasTreeUI* tree = window->tree;
    const bool pc = IsPcHostedDevice(result.faccId);
    // PC-hosted devices name nodes by path, others by label id, and acceptPage and finishLoading
    // use the same key.
    const std::wstring listed = pc ? result.path : AnsiToWide(result.labelId);
    // A page the tree does not take, such as an answer it no longer waits for, changes nothing.
    if (!tree->acceptPage(result.faccId, listed, result.appended)) return;
    const Json::Value empty;
    // A non-object answer lists no entries, yet loading still finishes below.
    const Json::Value& entries = result.answer.isObject() ? result.answer[pc ? "data" : "labels"] : empty;
    for (const std::wstring& parent : result.parents) {
        // A first page replaces each parent's children; appended pages add to them.
        if (!result.appended) {
            if (pc) tree->clearPathChildren(result.faccId, parent, listed);
            else tree->clearLabelChildren(result.faccId, parent, listed);
        }
        tree->addListedEntries(result.faccId, listed, parent, entries, !pc);
    }
    tree->finishLoading(result.faccId, listed);
}

// A node whose children could not be listed.
void SaveResultHandlers::handleTreeNodeFailure(TreeNodeNotice& notice)
{
    SaveWindow* window = SaveWindow::existingInstance();
    if (!window) return;
    // Uses the same node key as listed children, so the failure reaches the node that was loading.
    const std::wstring node = IsPcHostedDevice(notice.faccId) ? notice.path : AnsiToWide(notice.labelId);
    window->tree->onNodeLoadFailed(notice.faccId, node);
}
