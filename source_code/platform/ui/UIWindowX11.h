// What a top-level window's X11 window carries between two showings.
#pragma once

class QWidget;

// A window minimised once and brought back by the window manager (a task
// bar, a keyboard shortcut) keeps the iconic start state and the hidden
// state on its X window; hidden and shown again it would be mapped
// minimised, and nothing would appear. Called before a hidden window is
// shown normal or maximised: the start state becomes normal and the hidden
// state goes. Does nothing off X11 or for a window that has no X window.
void ClearMinimisedStartState(QWidget* window);

// Whether the X window of `window` starts minimised when mapped (its
// WM_HINTS initial state is iconic or _NET_WM_STATE holds the hidden
// state). False off X11.
bool HasMinimisedStartState(QWidget* window);

// Tells the window manager now that `window` (shown) is transient for
// `owner` (null: for no window). Does nothing off X11.
void SetTransientForNow(QWidget* window, QWidget* owner);

// Asks the window manager to make `window` the active window on the user's
// behalf, as a task bar does (the request names no time, so no rule against
// programs taking the focus holds it back): the window shown from the tray
// icon, whose click reached the tray host and not this program, gets the
// keyboard. A window not on screen yet is activated once it is. Does
// nothing off X11.
void ActivateForUser(QWidget* window);

// Whether the left mouse button is down now, as the X server says (not as
// the events handled so far say). A press handled after its release must
// start no window-manager move: the window manager would hold the pointer
// until the next click and take that click for the move's end. True off
// X11.
bool LeftButtonStillDown(QWidget* window);
