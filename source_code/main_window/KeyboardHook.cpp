#include "engine/TransferRoutes.h"
#include "main_window/KeyboardHook.h"
#include "engine/Clipboard.h"

#include "engine/ProcessHelper.h"
#include "engine/ShellIntegration.h"
#include "results/TaskIds.h"
#include "engine/TransferRecords.h"
#include "ui_routines/BrowseSelection.h"
#include "main_window/MainWindowFamily.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/WeakHintUI.h"

#include <QCoreApplication>
#include <QKeyEvent>


namespace {

bool g_ctrlDown = false;  // UI thread only

constexpr int kKeyV = 0x56;

// Ctrl+V: each test ends the paste quietly when it fails.
void pasteIntoFolderInFront(KeyboardHookHost& host)
{
    ProcessHelper& ph = MainWindowFamily::context().engine;
    const WindowContext& context = MainWindowFamily::context();
    // A local file list on the clipboard is the file manager's own paste.
    if (!ReadClipboardFiles(context.clipboard).empty()) return;
    Json::Value items;
    if (!ReadClipboardJson(context.clipboard, items) || items.size() == 0) return;
    std::wstring folder;
    if (!host.folderInFront(folder)) return;
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    if (here.facc_id.empty() || here.label_id == "0") return;
    BrowseHost& views = context.browse;
    const Json::Value labels = views.selectedLabels();
    const Json::Value files = views.selectedFiles();
    if (labels.empty() && files.empty()) return;

    auto* job = new AddDownloadJob();
    job->queue_id = ph.registerTaskQueue(here.facc_id + QueueSuffix::DOWNLOAD_PUSHBACK, TASK_ADD_DOWNLOAD);
    job->facc_id = here.facc_id;
    job->local_folder = folder;
    job->source = Utf8ToWide(here.label_id);
    for (const Json::Value& item : labels) job->folders.push_back(item);
    for (const Json::Value& item : files) job->files.push_back(item);
    TaskPayload payload(job);
    host.postDownload(payload);

    activateRunningInstance(kProductName);
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(L"正在下载，请稍候...", false);
}

// The side of a Control or Shift key from the X key symbol (Control_R,
// Shift_R); the left one otherwise.
int sidedKey(const QKeyEvent* e)
{
    const quint32 sym = e->nativeVirtualKey();
    if (e->key() == Qt::Key_Control) return sym == 0xffe4 ? VK_RCONTROL : VK_LCONTROL;
    if (e->key() == Qt::Key_Shift) return sym == 0xffe2 ? VK_RSHIFT : VK_LSHIFT;
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) return 'A' + (e->key() - Qt::Key_A);
    return 0;
}

class KeyboardHookFilter : public QObject {
public:
    KeyboardHookFilter(QObject* parent, KeyboardHookHost& host) : QObject(parent), host_(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A key is handed to the window first and then, as a new event, to
        // its widgets: counting it at the window sees each key once.
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Control let go while another program had the keyboard: its
            // key-up never came here, the modifiers tell.
            if (key->key() != Qt::Key_Control && !(key->modifiers() & Qt::ControlModifier))
                keyboardHookProc(host_, 0, false, VK_LCONTROL);
            if (const int vk = sidedKey(key)) keyboardHookProc(host_, 0, type == QEvent::KeyPress, vk);
        }
        return false;  // the key always goes on
    }

private:
    KeyboardHookHost& host_;
};

class SystemHookHost final : public KeyboardHookHost {
public:
    bool folderInFront(std::wstring& folder) override { return GetCurrentExplorerPath(folder); }
    void postDownload(TaskPayload& payload) override
    {
        MainWindowFamily::context().engine.postFifo(kAddDownload, payload.take<AddDownloadJob>());
    }
};

}  // namespace

KeyboardHookHost& SystemKeyboardHookHost()
{
    static SystemHookHost host;
    return host;
}

int keyboardHookProc(KeyboardHookHost& host, int code, bool keyDown, int vkCode)
{
    if (code < 0) return 0;
    if (vkCode == VK_LCONTROL || vkCode == VK_RCONTROL) {
        g_ctrlDown = keyDown;
        return 0;
    }
    if (vkCode == VK_LSHIFT || vkCode == VK_RSHIFT) return 0;
    if (keyDown && vkCode == kKeyV && g_ctrlDown) pasteIntoFolderInFront(host);
    return 0;
}

void installKeyboardHook(KeyboardHookHost& host)
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    auto* filter = new KeyboardHookFilter(QCoreApplication::instance(), host);
    QCoreApplication::instance()->installEventFilter(filter);
    WriteLog("%s", "main", "installKeyboardHook", "KEYBOARD HOOK INSTALLED...");
}

bool KeyboardHookCtrlDown() { return g_ctrlDown; }
