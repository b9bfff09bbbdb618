/*
 * Reads and changes a top-level widget's X11 window directly over the XCB connection of Qt's X11
 * platform. It covers the minimised start state in WM_HINTS and _NET_WM_STATE, the
 * WM_TRANSIENT_FOR owner, an activation request to the window manager and the pointer's left
 * button. Every entry point first resolves the widget through x11Of. It does nothing, or returns a
 * fixed answer, when that yields no connection, as on another platform or before the widget has a
 * native window. Changes are flushed at once.
 */
#include "platform/ui/UIWindowX11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// WM_HINTS: flags, input, initial_state, ... (ICCCM 4.1.2.4).
constexpr std::uint32_t kStateHint = 1u << 1;
// The ICCCM initial_state values; kWmHintsFields is the full WM_HINTS length in 32-bit fields.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
constexpr int kWmHintsFields = 9;

struct X11Window {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
};

X11Window x11Of(QWidget* widget)
{
    X11Window x;
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Only a widget that already has a native window: asking for its id
    // would make one.
    if (!app || !widget || !widget->testAttribute(Qt::WA_WState_Created) || !widget->isWindow()) return x;
    x.connection = app->connection();
    x.window = static_cast<xcb_window_t>(widget->winId());
    // Either field being zero clears both, so callers need only test the connection.
    if (!x.connection || !x.window) x = X11Window{};
    return x;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name)
{
    // This is a blocking round trip. With only_if_exists 0 the server creates a missing atom, and
    // a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> property32(const X11Window& x, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x.connection, xcb_get_property(x.connection, 0, x.window, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

}  // namespace

bool HasMinimisedStartState(QWidget* window)
{
    const X11Window x = x11Of(window);
    if (!x.connection) return false;
    const std::vector<std::uint32_t> hints = property32(x, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    // hints[0] holds the flags and hints[2] the initial state, which counts only when the state
    // flag is set.
    if (hints.size() >= 3 && (hints[0] & kStateHint) && hints[2] == kIconicState) return true;
    const xcb_atom_t hidden = atomNamed(x.connection, "_NET_WM_STATE_HIDDEN");
    for (std::uint32_t a : property32(x, atomNamed(x.connection, "_NET_WM_STATE"), XCB_ATOM_ATOM))
        if (a == hidden) return true;
    return false;
}

void ClearMinimisedStartState(QWidget* window)
{
    const X11Window x = x11Of(window);
    if (!x.connection) return;
    std::vector<std::uint32_t> hints = property32(x, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (hints.size() >= 3 && (hints[0] & kStateHint) && hints[2] != kNormalState) {
        // A shorter property is padded with zero fields to nine; for example, three fields with
        // state 3 are written back as nine fields with state 1.
        hints.resize(std::max<size_t>(hints.size(), kWmHintsFields));
        hints[2] = kNormalState;
        xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            static_cast<std::uint32_t>(hints.size()), hints.data());
    }
    // Only an unmapped window's state is its own to change; a mapped
    // window's belongs to the window manager.
    if (!window->isVisible()) {
        const xcb_atom_t netState = atomNamed(x.connection, "_NET_WM_STATE");
        const xcb_atom_t hidden = atomNamed(x.connection, "_NET_WM_STATE_HIDDEN");
        std::vector<std::uint32_t> states = property32(x, netState, XCB_ATOM_ATOM);
        const size_t before = states.size();
        std::erase(states, hidden);
        // The property is rewritten only if it held the hidden entry, and deleted if that leaves
        // it empty.
        if (states.size() != before) {
            if (states.empty())
                xcb_delete_property(x.connection, x.window, netState);
            else
                xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, netState, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(states.size()), states.data());
        }
    }
    xcb_flush(x.connection);
}

void SetTransientForNow(QWidget* window, QWidget* owner)
{
    const X11Window x = x11Of(window);
    if (!x.connection) return;
    const X11Window o = x11Of(owner);
    // A null owner, or one without a native window, removes WM_TRANSIENT_FOR, leaving the window
    // with no owner.
    if (o.window) {
        const std::uint32_t id = o.window;
        xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                            1, &id);
    } else {
        xcb_delete_property(x.connection, x.window, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(x.connection);
}

namespace {

void sendActivation(QWidget* window)
{
    const X11Window x = x11Of(window);
    if (!x.connection) return;
    // The activation request goes to the root window found from the tree, where the window manager
    // receives it through the substructure masks.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, x.window), nullptr);
    if (!tree) return;
    const xcb_window_t root = tree->root;
    std::free(tree);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = x.window;
    event.type = atomNamed(x.connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // a request of a pager or task bar: the user's
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x.connection);
}

// Activates its window at the first exposure, then goes.
class ActivateWhenExposed : public QObject {
public:
    // The filter is parented to the widget's QWindow, so it goes with that window. The QPointer
    // lets the widget be destroyed while the filter waits.
    explicit ActivateWhenExposed(QWidget* widget) : QObject(widget->windowHandle()), widget_(widget) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        // The filter removes itself at the first exposure, whether or not the widget is still
        // visible. It returns false, so the expose still reaches Qt.
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            if (widget_ && widget_->isVisible()) sendActivation(widget_);
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

}  // namespace

void ActivateForUser(QWidget* window)
{
    if (!x11Of(window).connection || !window->isVisible()) return;
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    // An exposed window is activated at once; otherwise the request waits for its first exposure.
    if (handle->isExposed()) {
        sendActivation(window);
        return;
    }
    handle->installEventFilter(new ActivateWhenExposed(window));
}

bool LeftButtonStillDown(QWidget* window)
{
    const X11Window x = x11Of(window);
    // When the pointer cannot be queried, including off X11, the button is reported as still down.
    if (!x.connection) return true;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(x.connection, xcb_query_pointer(x.connection, x.window), nullptr);
    if (!pointer) return true;
    const bool down = (pointer->mask & XCB_BUTTON_MASK_1) != 0;
    std::free(pointer);
    return down;
}
