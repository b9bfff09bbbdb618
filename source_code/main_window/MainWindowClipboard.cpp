// Copy, cut and paste of the main window (Ctrl+C, Ctrl+X, Ctrl+V).

#include "main_window/BrowseSelection.h"
#include "main_window/MainWindow.h"

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/JsonRead.h"
#include "ui/common/WeakHintUI.h"

#include <mutex>

namespace {

std::mutex g_readersMutex;
BrowseSelectionReaders g_readers;

Json::Value readArray(Json::Value (*reader)())
{
    if (!reader) return Json::Value(Json::arrayValue);
    Json::Value v = reader();
    return v.isArray() ? v : Json::Value(Json::arrayValue);
}

// The private space (label 1) and the shared space (label 2) are never
// copied. Ids are read as numbers or decimal text; anything else reads 0.
bool isSpaceLabel(const Json::Value& item)
{
    const Json::Value& id = JsonMember(item, "label_id");
    std::string text;
    if (id.isString())
        text = id.asString();
    else if (const std::optional<std::int64_t> n = JsonInteger<std::int64_t>(id))
        text = std::to_string(*n);
    return text == "1" || text == "2";
}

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
    if (bar) bar->show(text, false);
}

}  // namespace

void SetBrowseSelectionReaders(const BrowseSelectionReaders& readers)
{
    std::lock_guard<std::mutex> g(g_readersMutex);
    g_readers = readers;
}

Json::Value SelectedLabels()
{
    std::lock_guard<std::mutex> g(g_readersMutex);
    return readArray(g_readers.labels);
}

BrowseSelectionReaders GetBrowseSelectionReaders()
{
    std::lock_guard<std::mutex> g(g_readersMutex);
    return g_readers;
}

Json::Value SelectedFiles()
{
    std::lock_guard<std::mutex> g(g_readersMutex);
    return readArray(g_readers.files);
}

CopyListOutcome BuildCopyList(const BrowseLocation& here, const Json::Value& labels, const Json::Value& files,
                              bool isCopy)
{
    CopyListOutcome out;
    if (here.facc_id.empty()) return out;  // the home page has no items
    // At a device's root only a hardware device's own labels are cut, as
    // the root's menu offers; nothing there is copied.
    if (AtDeviceRoot(here) && (isCopy || !RootCutAllowed(here.facc_id, labels))) return out;
    for (const Json::Value& item : labels) {
        if (isSpaceLabel(item)) {
            out.refusal = isCopy ? L"不允许复制 私人空间/共享空间!" : L"不允许剪切 私人空间/共享空间!";
            return out;
        }
    }
    Json::Value list(Json::objectValue);
    list["is_copy"] = isCopy;
    list["facc_id"] = here.facc_id;
    list["parent_label_id"] = here.label_id;
    if (!files.empty()) {
        list["is_file"] = true;
        list["infos"] = files;
    } else if (!labels.empty()) {
        list["is_file"] = false;
        list["infos"] = labels;
    } else {
        return out;
    }
    out.write = true;
    out.list = std::move(list);
    return out;
}

void MainWindow::copySelection() { copyOrCut(true); }
void MainWindow::cutSelection() { copyOrCut(false); }
void MainWindow::pasteHere() { ProcessUIHelper::pasteItems("", L""); }

