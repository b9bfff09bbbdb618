// Window registry and the message layer: sends and posts from any thread.
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "platform/ui/UIWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Guards Live() and Dead(), because any thread may call IsLive while the UI thread registers and
// unregisters windows.
std::mutex g_registryMutex;
// Never destroyed: handles stay valid (as dead ones) to the very end, and a
// stale handle never names a new window.
std::set<HWND>& Live()
{
    static auto* live = new std::set<HWND>();
    return *live;
}
// Unregister appends only handles it actually removed from Live(), so each handle appears here at
// most once.
std::vector<HWND>& Dead()
{
    static auto* dead = new std::vector<HWND>();
    return *dead;
}
// Written by SetLastModifiers and read by LastModifiers; it is atomic because those calls may come
// from different threads.
std::atomic<int> g_lastModifiers{0};

// One cross-thread send, shared by the waiting sender and the UI thread; the shared_ptr keeps it
// alive for whichever side finishes last, and m guards result and done.
struct SendRecord {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::mutex m;
    std::condition_variable cv;
};

std::mutex g_pendingMutex;
// Every record whose sender may still be waiting, so that ReleaseAllPending can answer them all;
// g_shutdown, once set, makes later sends return 0 instead of waiting.
std::set<std::shared_ptr<SendRecord>> g_pending;
bool g_shutdown = false;

constexpr QEvent::Type kSendEvent = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr QEvent::Type kPostEvent = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::User + 103);

class SendEvent : public QEvent {
public:
    explicit SendEvent(std::shared_ptr<SendRecord> r) : QEvent(kSendEvent), rec(std::move(r)) {}
    std::shared_ptr<SendRecord> rec;
};

class PostEvent : public QEvent {
public:
    PostEvent(HWND h, UINT m, WPARAM w, LPARAM l) : QEvent(kPostEvent), hwnd(h), msg(m), wParam(w), lParam(l) {}
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class QuitEvent : public QEvent {
public:
    explicit QuitEvent(int c) : QEvent(kQuitEvent), code(c) {}
    int code;
};

// Set by PostQuitMessage and cleared by MessageLoop, so a quit requested before the loop starts
// ends it at once, and the QuitEvent still queued is then ignored.
std::atomic<bool> g_quitPending{false};
std::atomic<int> g_quitCode{0};
bool QuitStillPending() { return g_quitPending.load(); }

// The first call wins: done is tested under m, so a late dispatch cannot overwrite the 0 set by
// ReleaseAllPending, nor the reverse; the notify runs after the lock is released.
void Complete(const std::shared_ptr<SendRecord>& rec, LRESULT result)
{
    {
        std::lock_guard<std::mutex> lock(rec->m);
        if (rec->done) return;
        rec->result = result;
        rec->done = true;
    }
    rec->cv.notify_all();
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending.erase(rec);
}

// Lives on the UI thread and runs sent and posted messages there; the Qt
// event loop (also a nested one) delivers them.
class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == kSendEvent) {
            auto* se = static_cast<SendEvent*>(e);
            bool already;
            {
                std::lock_guard<std::mutex> lock(se->rec->m);
                already = se->rec->done;
            }
            // When the record was already answered, the sender has returned, so the handler is
            // skipped rather than run for nobody.
            LRESULT r = already ? 0 : uihost::Deliver(se->rec->hwnd, se->rec->msg, se->rec->wParam, se->rec->lParam);
            Complete(se->rec, r);
            return true;
        }
        if (e->type() == kPostEvent) {
            auto* pe = static_cast<PostEvent*>(e);
            // A posted message has no waiter; Deliver answers 0 when the window is gone by the
            // time the event runs.
            uihost::Deliver(pe->hwnd, pe->msg, pe->wParam, pe->lParam);
            return true;
        }
        if (e->type() == kQuitEvent) {
            // Ignored when a message loop already took the request.
            if (QuitStillPending()) QCoreApplication::exit(static_cast<QuitEvent*>(e)->code);
            return true;
        }
        return QObject::event(e);
    }
};

std::mutex g_dispatcherMutex;
Dispatcher* g_dispatcher = nullptr;
QCoreApplication* g_dispatcherApp = nullptr;

// Waiters must not outlive the application: release them with 0.
void ReleaseAllPending()
{
    // Copied under the lock, because Complete takes g_pendingMutex again to erase each record;
    // calling it while holding the lock would deadlock.
    std::set<std::shared_ptr<SendRecord>> pending;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_shutdown = true;
        pending = g_pending;
    }
    for (const auto& rec : pending) Complete(rec, 0);
    std::lock_guard<std::mutex> lock(g_dispatcherMutex);
    g_dispatcher = nullptr;  // deleted with the application's thread data
    g_dispatcherApp = nullptr;
}

// Makes one Dispatcher per application object; a different QCoreApplication pointer gets a new one
// and clears g_shutdown, and moveToThread puts it on the UI thread even when a worker calls first.
Dispatcher* GetDispatcher()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    std::lock_guard<std::mutex> lock(g_dispatcherMutex);
    if (g_dispatcher && g_dispatcherApp == app) return g_dispatcher;
    {
        std::lock_guard<std::mutex> plock(g_pendingMutex);
        g_shutdown = false;
    }
    g_dispatcher = new Dispatcher();
    g_dispatcherApp = app;
    if (g_dispatcher->thread() != app->thread()) g_dispatcher->moveToThread(app->thread());
    // Deleted with the application: parent it to the application object.
    QObject::connect(app, &QObject::destroyed, [d = g_dispatcher]() { delete d; });
    qAddPostRoutine(&ReleaseAllPending);
    return g_dispatcher;
}

}  // namespace

// --- registry ---

void uihost::Register(HWND h)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Live().insert(h);
}

void uihost::Unregister(HWND h)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (Live().erase(h)) Dead().push_back(h);
}

bool uihost::IsLive(HWND h)
{
    if (!h) return false;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return Live().count(h) != 0;
}

// Returns a copy, so a caller can destroy the children (which unregisters them under the same
// mutex) without holding the lock.
std::vector<HWND> uihost::ChildWindows(HWND h)
{
    std::vector<HWND> out;
    if (!h) return out;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (HWND c : Live())
        if (c->parent == h && (c->style & WS_CHILD)) out.push_back(c);
    return out;
}

LRESULT uihost::Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(h) || !h->wnd) return 0;
    // Kept before the handler runs, so LeaveDispatch pairs with the same manager's EnterDispatch.
    CPaintManagerUI* pm = h->pm;
    if (pm) pm->EnterDispatch();
    LRESULT r = h->wnd->HandleMessage(msg, wParam, lParam);
    // The handler may have destroyed the window, and with it the manager:
    // a destroyed manager clears h->pm (handle records are never freed).
    if (pm && h->pm == pm) pm->LeaveDispatch();
    return r;
}

int uihost::LastModifiers() { return g_lastModifiers.load(); }
void uihost::SetLastModifiers(int mods) { g_lastModifiers.store(mods); }

HWND uihost::DesktopHandle()
{
    static HWND__ desktop;
    return &desktop;
}

// --- messages ---

bool IsUIThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!uihost::IsLive(hWnd)) return 0;
    // On the UI thread, waiting for the event would block the very thread that has to run it, so
    // the handler runs directly.
    if (IsUIThread()) return uihost::Deliver(hWnd, msg, wParam, lParam);
    Dispatcher* d = GetDispatcher();
    if (!d) return 0;
    auto rec = std::make_shared<SendRecord>();
    rec->hwnd = hWnd;
    rec->msg = msg;
    rec->wParam = wParam;
    rec->lParam = lParam;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        // The shutdown test and the insert share ReleaseAllPending's lock, so each record is
        // either released by it or never starts waiting.
        if (g_shutdown) return 0;
        g_pending.insert(rec);
    }
    // Sent messages go before posted ones.
    QCoreApplication::postEvent(d, new SendEvent(rec), Qt::HighEventPriority);
    std::unique_lock<std::mutex> lock(rec->m);
    // The predicate covers a Complete that ran before the wait began, as well as spurious wakeups.
    rec->cv.wait(lock, [&]() { return rec->done; });
    return rec->result;
}

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Liveness is checked only here; if the window goes before the event runs, Deliver drops the
    // message.
    if (!uihost::IsLive(hWnd)) return FALSE;
    Dispatcher* d = GetDispatcher();
    if (!d) return FALSE;
    QCoreApplication::postEvent(d, new PostEvent(hWnd, msg, wParam, lParam));
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    // The code is stored before the flag, so a MessageLoop that sees the flag also reads this
    // code.
    g_quitCode = exitCode;
    g_quitPending = true;
    if (Dispatcher* d = GetDispatcher()) QCoreApplication::postEvent(d, new QuitEvent(exitCode));
}

int CPaintManagerUI::MessageLoop()
{
    if (!QCoreApplication::instance()) return -1;
    GetDispatcher();
    if (g_quitPending.exchange(false)) return g_quitCode.load();
    int code = QCoreApplication::exec();
    // Cleared after exec so a QuitEvent still queued cannot end a later loop.
    g_quitPending = false;
    return code;
}

// --- window timers ---

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, void*)
{
    // The id itself is returned as success, and 0 when the window or its widget is gone.
    if (!uihost::IsLive(hWnd) || !hWnd->widget) return 0;
    hWnd->widget->StartTimer(id, elapseMs);
    return id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id)
{
    if (!uihost::IsLive(hWnd) || !hWnd->widget) return FALSE;
    return hWnd->widget->StopTimer(id) ? TRUE : FALSE;
}
