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
