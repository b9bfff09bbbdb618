// Copy, cut and paste of the main window (Ctrl+C, Ctrl+X, Ctrl+V).

#include "helper/UiRoutines/BrowseSelection.h"
#include "main_window/MainWindow.h"

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/UiRoutines/Paste.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/JsonRead.h"
#include "ui/common/WeakHintUI.h"

#include <mutex>

namespace {

void copyOrCut(bool isCopy)
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    const CopyListOutcome outcome = BuildCopyList(here, SelectedLabels(), SelectedFiles(), isCopy);
    WeakHintUI* bar = WeakHintUI::getMainInstance();
    if (outcome.refusal) {
        if (bar) bar->show(outcome.refusal, true);
        return;
    }
    if (!outcome.write) return;
    const bool written = ProcessHelper::getInstance().setClipboardJson(outcome.list);
    const wchar_t* text = isCopy ? (written ? L"已复制" : L"复制失败") : (written ? L"已剪切" : L"剪切失败");
    if (bar) bar->show(text, !written);
}

}  // namespace

void MainWindow::copySelection() { copyOrCut(true); }
void MainWindow::cutSelection() { copyOrCut(false); }
void MainWindow::pasteHere() { PasteItems("", L""); }

