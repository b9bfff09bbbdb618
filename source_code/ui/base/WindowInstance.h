// The one window of a class per process: made by the class's getInstance on
// first use (on the UI thread), read by its existingInstance, which never
// makes it (null until then).
#pragma once

template <class W>
W*& windowInstanceSlot()
{
    static W* window = nullptr;
    return window;
}

// The window in the slot, made by `make` (which may reach the class's
// private constructor) when there is none yet.
template <class W, class Make>
W* windowInstance(Make make)
{
    W*& window = windowInstanceSlot<W>();
    if (!window) window = make();
    return window;
}

// The getInstance and existingInstance of a window class W with one window
// per process: W derives from SingleWindow<W> and befriends it, which makes
// the window with W's private default constructor.
template <class W>
class SingleWindow {
public:
    static W* getInstance()
    {
        return windowInstance<W>([] { return new W(); });
    }
    // The window when it was made already; null otherwise.
    static W* existingInstance() { return windowInstanceSlot<W>(); }
};
