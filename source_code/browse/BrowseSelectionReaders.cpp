/*
 * Registers the browse views with the shortcut layer: registerBrowseSelectionReaders fills a
 * BrowseSelectionReaders record with lambdas and hands it over with SetBrowseSelectionReaders.
 * Each lambda looks up its view when it is called, so it follows both the layout choice and
 * whether a device root is shown. The same call also installs OpenNasFile as the file pane's
 * opener.
 */
#include "browse/BrowseSelectionReaders.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "helper/UiRoutines/OpenNasFile.h"
#include "helper/UiRoutines/BrowseSelection.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The view that lists the current place's labels or folders: the root view
// at a device's root, else the folder/label pane.
BrowseView* folderView()
{
    SingleBrowse* root = SingleBrowse::getInstance();
    if (root->IsVisible()) return root;
    return LabelBrowse::picked();
}

}  // namespace

void registerBrowseSelectionReaders()
{
    BrowseSelectionReaders readers;
    // The view is resolved on every call rather than once at registration.
    readers.labels = [] { return folderView()->getSelectedItems(); };
    readers.files = [] {
        // At a device root there is no file pane, so the reader gives an empty array.
        if (SingleBrowse::getInstance()->IsVisible()) return Json::Value(Json::arrayValue);
        return FileBrowse::picked()->getSelectedItems();
    };
    readers.isSystemLabel = [](const std::string& label, bool strict) {
        return LabelBrowse::picked()->isSystemLabel(label, strict);
    };
    readers.startLabelRename = [](const std::string& id) { LabelBrowse::getInstance()->startRename(Utf8ToWide(id)); };
    readers.startFileRename = [](const std::string& id) { FileBrowse::getInstance()->startRename(Utf8ToWide(id)); };
    readers.refreshLabels = [] { folderView()->refresh(); };
    // At a root the refresh is skipped, since the file pane is not shown.
    readers.refreshFiles = [] {
        if (!SingleBrowse::getInstance()->IsVisible()) FileBrowse::getInstance()->refresh();
    };
    readers.openFolder = [] { folderView()->openSelected(); };
    readers.selectAllLabels = [] { folderView()->selectAll(); };
    readers.selectAllFiles = [] {
        if (!SingleBrowse::getInstance()->IsVisible()) FileBrowse::picked()->selectAll();
    };
    SetBrowseSelectionReaders(readers);
    // Stored as a plain function pointer on FileBrowse, shared by every instance.
    FileBrowse::fileOpener = &OpenNasFile;
}
