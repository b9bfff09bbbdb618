#pragma once
// A key pressed and released on a top-level window as the user would: Qt key
// events sent to the window's host widget, which turns them into the
// window's key messages.

#include "platform/ui/UIHost.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qmtest {

// False when the window has no host widget (it was destroyed).
inline bool pressKey(HWND hwnd, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (!hwnd || !hwnd->widget) return false;
    QWidget* w = hwnd->widget;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &press);
    if (hwnd->widget) {
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent(hwnd->widget, &release);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace qmtest
