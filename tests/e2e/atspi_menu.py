#!/usr/bin/python3
# What a GTK program's pop-up menu shows, read through the accessibility bus
# of the D-Bus session in DBUS_SESSION_BUS_ADDRESS (the end-to-end tests'
# way to see a file manager's menu rows, which have no probe of their own):
#   atspi_menu.py row TEXT    the shown menu row TEXT: "x y width height"
#                             (screen pixels), nothing when none is shown
#   atspi_menu.py selected    the text of the shown menu row that is
#                             selected, nothing when none is
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def shown_rows(node, depth=0):
    try:
        states = node.get_state_set()
        role = node.get_role_name()
    except Exception:
        return
    if role == "menu item" and states.contains(Atspi.StateType.SHOWING):
        yield node, states
    if depth > 30:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from shown_rows(child, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for row, states in shown_rows(app):
            name = row.get_name()
            if sys.argv[1] == "row" and name == sys.argv[2]:
                box = row.get_extents(Atspi.CoordType.SCREEN)
                print(box.x, box.y, box.width, box.height)
                return
            if sys.argv[1] == "selected" and (
                states.contains(Atspi.StateType.SELECTED) or states.contains(Atspi.StateType.FOCUSED)
            ):
                print(name)
                return


main()
