#pragma once
// Seen from outside the program: the moment a top-level window of a given
// title is first drawn into while mapped, as the X server itself reports
// it. A connection of the benchmark's own watches the root window for new
// windows (SubstructureNotify) and puts a DAMAGE object (the X extension
// that reports drawing into a window) on each one as it is created, before
// the program can map it, let alone draw; the first DamageNotify of a
// viewable window with the title is the first paint. Nothing in the program
// watched takes part: no probe, no log line. The DAMAGE requests are sent
// raw through xcb (the protocol's own numbers), so no library beyond xcb is
// needed.

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace bench {

class XFirstPaint {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to `display` and starts watching; `error` says why not.
    bool open(const std::string& display, std::string& error)
    {
        int screenNumber = 0;
        conn_ = xcb_connect(display.c_str(), &screenNumber);
        if (!conn_ || xcb_connection_has_error(conn_)) return (error = "no connection to " + display), false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return (error = "no screen"), false;
        root_ = it.data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn_, &damageExtension());
        if (!damage || !damage->present) return (error = "the X server has no DAMAGE extension"), false;
        damageEvent_ = damage->first_event;
        // The version must be agreed before the extension's first use.
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t clientMajor, clientMinor;
        } version{0, 0, 0, 1, 1};
        void* reply = sendDamage(0, &version, sizeof version, false);
        if (!reply) return (error = "DAMAGE did not answer its version"), false;
        std::free(reply);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        utf8_ = atom("UTF8_STRING");
        netWmName_ = atom("_NET_WM_NAME");
        xcb_flush(conn_);
        return !xcb_connection_has_error(conn_) || ((error = "the X connection broke"), false);
    }

    ~XFirstPaint()
    {
        if (conn_) xcb_disconnect(conn_);
    }

    // Forgets the windows seen so far (call before starting the program).
    void reset()
    {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(conn_))) std::free(e);
        watched_.clear();
        lastWindow_ = 0;
    }

    // Waits up to `limitMs` for the first paint of a mapped top-level window
    // titled `title` (UTF-8); the moment it was reported.
    std::optional<Clock::time_point> wait(const std::string& title, int limitMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
        const int fd = xcb_get_file_descriptor(conn_);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                const auto at = Clock::now();
                const std::uint8_t type = e->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
                    if (created->parent == root_) watch(created->window);
                } else if (type == damageEvent_) {
                    // DamageNotify: level, sequence, drawable, damage, ...
                    std::uint32_t drawable = 0;
                    std::memcpy(&drawable, reinterpret_cast<const char*>(e) + 4, 4);
                    if (viewable(drawable) && titleOf(drawable) == title) {
                        std::free(e);
                        lastWindow_ = drawable;
                        return at;
                    }
                }
                std::free(e);
            }
            if (xcb_connection_has_error(conn_)) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
    }

    // How many different pixel values the window found by the last wait
    // shows now (a drawn window has text and edges, not one colour); 0 when
    // it cannot be read.
    std::size_t coloursShown()
    {
        if (!lastWindow_) return 0;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, lastWindow_), nullptr);
        if (!g) return 0;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, lastWindow_, 0, 0, g->width, g->height, ~0u),
            nullptr);
        std::free(g);
        if (!image) return 0;
        std::set<std::uint32_t> seen;
        const std::uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        for (int i = 0; i + 4 <= length && seen.size() < 64; i += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + i, 4);
            seen.insert(pixel & 0xffffffu);
        }
        std::free(image);
        return seen.size();
    }

private:
    static xcb_extension_t& damageExtension()
    {
        static xcb_extension_t extension = {"DAMAGE", 0};
        return extension;
    }

    // Sends a DAMAGE request (its first four bytes are filled by xcb); the
    // reply of a request that has one (to be freed), else null.
    void* sendDamage(std::uint8_t minor, void* body, std::size_t size, bool isVoid)
    {
        const xcb_protocol_request_t request = {2, &damageExtension(), minor, static_cast<std::uint8_t>(isVoid)};
        iovec parts[4];
        parts[2].iov_base = body;
        parts[2].iov_len = size;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = (4 - size % 4) % 4;
        const unsigned sequence = xcb_send_request(conn_, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &request);
        if (isVoid) return nullptr;
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(conn_, sequence, &error);
        std::free(error);
        return reply;
    }

    // Drawing into the window will be reported (once, from empty to not).
    void watch(xcb_window_t window)
    {
        if (!watched_.insert(window).second) return;
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t damage, drawable;
            std::uint8_t level, pad[3];
        } create{0, 0, 0, xcb_generate_id(conn_), window, 3 /* NonEmpty */, {0, 0, 0}};
        sendDamage(1, &create, sizeof create, true);
        xcb_flush(conn_);
    }

    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    }

    std::string titleOf(xcb_window_t window)
    {
        for (const auto& [name, type] : {std::pair{netWmName_, utf8_}, std::pair<xcb_atom_t, xcb_atom_t>{
                                                                       XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 0, window, name, type, 0, 1024), nullptr);
            std::string text;
            if (p && p->format == 8)
                text.assign(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
            std::free(p);
            if (!text.empty()) return text;
        }
        return std::string();
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    xcb_atom_t utf8_ = XCB_ATOM_NONE, netWmName_ = XCB_ATOM_NONE;
    std::set<xcb_window_t> watched_;
    xcb_window_t lastWindow_ = 0;
};

}  // namespace bench
