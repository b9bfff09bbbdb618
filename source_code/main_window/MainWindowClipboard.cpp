// Copy, cut and paste of the main window (Ctrl+C, Ctrl+X, Ctrl+V).

#include "ui_routines/BrowseSelection.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowFamily.h"

#include "engine/FileServiceRecords.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "ui_routines/Paste.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/JsonRead.h"
#include "ui/common/WeakHintUI.h"

#include <mutex>

namespace {

// Serves both copy and cut. BuildCopyList decides from the place and the selection: a refusal is
// shown as an error toast, and an outcome without write leaves the clipboard unchanged with no
// message.
void copyOrCut(bool isCopy)
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    const WindowContext& context = MainWindowFamily::context();
    BrowseHost& views = context.browse;
    const CopyListOutcome outcome = BuildCopyList(here, views.selectedLabels(), views.selectedFiles(), isCopy);
    WeakHintUI* bar = WeakHintUI::getMainInstance();
    if (outcome.refusal) {
        if (bar) bar->show(outcome.refusal, true);
        return;
    }
    if (!outcome.write) return;
    const bool written = WriteClipboardJson(context.clipboard, outcome.list);
    // The toast text depends on both the operation and the write result; a failed write is shown
    // as an error.
    const wchar_t* text = isCopy ? (written ? L"已复制" : L"复制失败") : (written ? L"已剪切" : L"剪切失败");
    if (bar) bar->show(text, !written);
}

}  // namespace

void MainWindow::copySelection() { copyOrCut(true); }
void MainWindow::cutSelection() { copyOrCut(false); }
// Copy and cut depend on the navigator's place, but the paste itself goes to PasteItems with empty
// arguments.
void MainWindow::pasteHere() { PasteItems(MainWindowFamily::context(), "", L""); }

