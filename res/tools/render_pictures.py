#!/usr/bin/env python3
"""Renders the pictures of the skin folder from the Papirus icon theme.

Usage: render_pictures.py THEME_DIR OUT_DIR
THEME_DIR is the installed theme (/usr/share/icons/Papirus, Debian package
papirus-icon-theme); SVGs are rendered with rsvg-convert (librsvg2-bin).
Symbolic icons are recoloured by replacing the theme's ink colour. Plain
colour tiles, scroll-bar thumbs and the spinner strip are drawn here.
Pictures are rendered large; the renderer scales them down smoothly to the
size each DPI index asks for.
"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

DARK, GREY, LIGHT, ORANGE, WHITE = "#1f1c1b", "#8a8a8a", "#c8c8c8", "#f0883a", "#ffffff"
RED, GREEN = "#e0443e", "#22c05e"
SYMBOLIC_INK = "#444444"

# name -> (theme file, colour for symbolic icons (None keeps the theme's own), width, height)
ICON = 64    # symbolic glyphs (16-px designs)
FULL = 128   # full-colour icons
PICTURES = {}


def sym(name, svg, color, w=ICON, h=None):
    PICTURES[name] = ("symbolic/" + svg, color, w, h or w)


def full(name, svg, w=FULL, h=None):
    PICTURES[name] = (svg, None, w, h or w)


# Glyphs drawn here rather than taken from the theme, by the name they are
# given in place of a theme file. The theme's restore glyph is its maximise
# square with a thicker top, which at every size reads as the same square:
# restore is two overlapping squares, the back one seen at its top right,
# in the ink the theme's glyphs have (recoloured like them) and on their
# 16-px page.
OWN_SVG = {
    "own/window-restore-symbolic.svg":
        '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" version="1.1">'
        '<g style="fill:none;stroke:#444444;stroke-width:1.25;stroke-linejoin:round">'
        '<path d="M 6.9,5.5 V 4.4 H 11.6 V 9.1 H 10.5"/>'
        '<rect x="4.4" y="6.9" width="4.7" height="4.7" rx="0.5"/>'
        '</g></svg>',
}
RESTORE = "own/window-restore-symbolic.svg"

# Directions: up, down, left (start) and right (end).
UP, DOWN, LEFT, RIGHT = "actions/pan-up-symbolic.svg", "actions/pan-down-symbolic.svg", \
    "actions/pan-start-symbolic.svg", "actions/pan-end-symbolic.svg"
BACK, FORWARD = LEFT, RIGHT
DIRECTIONS = {
    "png/asc_4": (UP, GREY, "up"), "png/desc_4": (DOWN, GREY, "down"),
    "png/open_2": (DOWN, GREY, "down"), "png/close_6": (RIGHT, GREY, "right"),
    "png/more_2": (RIGHT, GREY, "right"),
    "png/back_2": (BACK, WHITE, "left"), "png/forward_2": (FORWARD, WHITE, "right"),
    "png/previous_2": (BACK, DARK, "left"), "png/previous_4": (BACK, LIGHT, "left"),
    "png/previous_6": (LEFT, DARK, "left"),
    "png/next_2": (FORWARD, DARK, "right"), "png/next_4": (FORWARD, LIGHT, "right"),
    "png/next_6": (RIGHT, DARK, "right"),
    "png/scroll_bar_3": (UP, GREY, "up"), "png/scroll_bar_4": (UP, DARK, "up"),
    "png/scroll_bar_6": (DOWN, GREY, "down"), "png/scroll_bar_7": (DOWN, DARK, "down"),
    "png/scroll_bar_9": (LEFT, GREY, "left"), "png/scroll_bar_10": (LEFT, DARK, "left"),
    "png/scroll_bar_14": (RIGHT, GREY, "right"), "png/scroll_bar_13": (RIGHT, DARK, "right"),
}
for _name, (_svg, _color, _dir) in DIRECTIONS.items():
    sym(_name, _svg, _color)

for _name, _svg, _color in [
    ("png/close_2", "actions/window-close-symbolic.svg", GREY),
    ("png/close_3", "actions/window-close-symbolic.svg", WHITE),
    ("png/maximize_2", "actions/window-maximize-symbolic.svg", GREY),
    ("png/maximize_3", "actions/window-maximize-symbolic.svg", DARK),
    ("png/minimize_2", "actions/window-minimize-symbolic.svg", GREY),
    ("png/minimize_3", "actions/window-minimize-symbolic.svg", DARK),
    ("png/narrow_2", RESTORE, GREY),
    ("png/narrow_3", RESTORE, DARK),
    # The title-bar buttons: _3 dark on light bars (close_2 too), _2 white on
    # dark bars, as the close button's white x beside them (grey would read
    # as disabled there).
    ("png/3/close_2", "actions/window-close-symbolic.svg", DARK),
    ("png/3/close_3", "actions/window-close-symbolic.svg", WHITE),
    ("png/3/maximize_2", "actions/window-maximize-symbolic.svg", WHITE),
    ("png/3/maximize_3", "actions/window-maximize-symbolic.svg", DARK),
    ("png/3/minimize_2", "actions/window-minimize-symbolic.svg", WHITE),
    ("png/3/minimize_3", "actions/window-minimize-symbolic.svg", DARK),
    ("png/3/narrow_2", RESTORE, WHITE),
    ("png/3/narrow_3", RESTORE, DARK),
    ("png/3/task", "status/network-transmit-receive-symbolic.svg", DARK),
    # The password field's visibility toggle: checked is masked (a crossed
    # eye), unchecked shows the password (an open eye).
    ("png/checkbox_2_yes", "actions/view-conceal-symbolic.svg", GREY),
    ("png/checkbox_2_no", "actions/view-reveal-symbolic.svg", GREY),
    ("png/checkbox_4_yes", "status/checkbox-checked-symbolic.svg", ORANGE),
    ("png/checkbox_4_no", "status/checkbox-symbolic.svg", GREY),
    ("png/checkbox_6", "actions/object-select-symbolic.svg", DARK),
    ("png/explain_2", "actions/help-about-symbolic.svg", ORANGE),
    ("png/detail_2", "actions/document-properties-symbolic.svg", DARK),
    ("png/doing_2", "emblems/emblem-synchronizing-symbolic.svg", ORANGE),
    ("png/error_2", "status/dialog-error-symbolic.svg", None),
    ("png/file_icon_42", "status/dialog-warning-symbolic.svg", None),
    ("png/play_2", "actions/media-playback-start-symbolic.svg", WHITE),
    ("png/mute_2", "status/audio-volume-muted-symbolic.svg", WHITE),
    ("png/volume_2", "status/audio-volume-high-symbolic.svg", WHITE),
    ("png/backup_4", "actions/document-save-symbolic.svg", ORANGE),
    ("png/backup_6", "actions/document-save-symbolic.svg", GREY),
    ("png/search_2", "actions/system-search-symbolic.svg", GREY),
    ("png/search_5", "actions/system-search-symbolic.svg", DARK),
    ("png/search_6", "actions/system-search-symbolic.svg", ORANGE),
    ("png/search_7", "actions/system-search-symbolic.svg", GREY),
    ("png/nas_6", "devices/network-server-symbolic.svg", GREY),
]:
    sym(_name, _svg, _color)
# The password field's lock keeps the shape of its box (14 x 17 px at DPI
# index 1, 21 x 25 at index 4), so it fills it undistorted.
sym("png/3/secrect", "actions/system-lock-screen-symbolic.svg", GREY, 60, 70)

# Normal, hover and pressed faces (and title icons) of the button families.
for _stem, _svg, _faces in [
    ("delete", "actions/window-close-symbolic.svg", {3: GREY, 4: GREY, 5: ORANGE, 6: ORANGE, 7: DARK, 8: DARK}),
    ("remove", "places/user-trash-symbolic.svg", {2: DARK, 4: ORANGE, 6: GREY, 8: RED, 10: ORANGE}),
    ("refresh", "actions/view-refresh-symbolic.svg",
     {2: DARK, 4: GREY, 6: ORANGE, 8: DARK, 10: ORANGE, 12: GREY, 14: DARK}),
    ("start", "actions/media-playback-start-symbolic.svg", {2: GREY, 4: ORANGE, 6: DARK}),
    ("pause", "actions/media-playback-pause-symbolic.svg", {2: GREY, 4: ORANGE, 6: DARK, 8: WHITE, 10: ORANGE}),
]:
    for _n, _color in _faces.items():
        sym("png/%s_%d" % (_stem, _n), _svg, _color)

# File types: even numbers large, odd numbers small; one theme icon each.
for _numbers, _svg in [((2, 3), "x-office-spreadsheet"), ((10, 11), "text-html"), ((14, 15), "image-x-generic"),
                       ((18, 19), "application-pdf"), ((22, 23), "x-office-presentation"),
                       ((26, 27), "text-x-generic"), ((30, 31), "video-x-generic"),
                       ((34, 35), "x-office-document"), ((44, 45), "application-x-archive"),
                       ((48, 49), "audio-x-generic"), ((37,), "unknown")]:
    for _n in _numbers:
        full("png/file_icon_%d" % _n, "64x64/mimetypes/%s.svg" % _svg)
for _n in (2, 3, 4, 5, 15):
    full("png/folder_%d" % _n, "64x64/places/folder.svg")
full("png/nas_2", "64x64/devices/network-server.svg")
full("png/nas_4", "64x64/devices/drive-harddisk.svg")
full("png/3/logo", "64x64/devices/network-server.svg")
full("icon_101", "64x64/devices/network-server.svg", 64)
full("png/vkh", "64x64/devices/network-server.svg", 800)
full("png/vkp", "64x64/devices/computer.svg", 800)
full("png/download_app_1", "64x64/devices/smartphone.svg", 160)
sym("png/success_2", "status/process-completed-symbolic.svg", GREEN, FULL)
# Empty-state pictures, light grey so they stay in the background.
for _n, _svg in [(4, "places/folder-symbolic.svg"), (6, "status/folder-open-symbolic.svg"),
                 (8, "actions/go-up-symbolic.svg"), (10, "actions/go-down-symbolic.svg"),
                 (12, "actions/object-select-symbolic.svg"), (14, "actions/document-save-symbolic.svg"),
                 (16, "actions/edit-find-symbolic.svg")]:
    sym("png/empty_%d" % _n, _svg, LIGHT, 256)
# The retry panel's picture keeps its 84 x 62 shape: the glyph centred on a wider page.
sym("png/error_4", "status/network-error-symbolic.svg", LIGHT, 168, 124)


def write_png(path, w, h, pixel):
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            row.extend(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def rgba(c):
    return ((c >> 16) & 255, (c >> 8) & 255, c & 255, (c >> 24) & 255)


def rounded(w, h, color, radius):
    def px(x, y):
        if radius:
            cx = min(max(x, radius), w - 1 - radius)
            cy = min(max(y, radius), h - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                return (0, 0, 0, 0)
        return rgba(color)
    return (w, h, px)


DRAWN = {}
# 4 is the main bar: light, so its dark title and nickname read well.
BAR = 0xFFF2F2F2
for _n, _c in [(1, 0xFFEDEDED), (4, BAR), (5, 0xFFD9D9D9), (6, 0xFFE0443E), (7, 0xFFF7F7F7),
               (8, 0xFFF5E6D7), (9, 0xFFF7DFC6), (10, 0xFFFFFFFF), (11, 0x80FFFFFF), (12, 0x80F7F7F7)]:
    DRAWN["png/background_color_%d" % _n] = rounded(20, 20, _c, 6 if _n in (6, 7) else 0)
# 7 is a card's background drawn in nine pieces with corners of 10: it needs a
# middle beyond its corners to stretch.
DRAWN["png/background_color_7"] = rounded(40, 40, 0xFFF7F7F7, 8)


def corner_mask(color, side=64, radius=12):
    # Laid over a tree row's own picture: clear inside a rounded square, so
    # the picture shows, and the row's colour in the corners.
    inside = rounded(side, side, 0xFF000000, radius)[2]
    return (side, side, lambda x, y: (0, 0, 0, 0) if inside(x, y)[3] else rgba(color))


# Normal (white), hover and selected rows of a tree.
for _n, _c in [(10, 0xFFFFFFFF), (8, 0xFFF5E6D7), (9, 0xFFF7DFC6)]:
    DRAWN["png/tree_mask_%d" % _n] = corner_mask(_c)


def avatar_frame(x, y):
    # Laid over the user's picture: clear inside the circle, so the picture
    # shows, a thin grey ring, and the bar's colour in the corners.
    d = math.hypot(x - 31.5, y - 31.5)
    if d < 29.5:
        return (0, 0, 0, 0)
    if d < 31.5:
        return rgba(0xFFC8C8C8)
    return rgba(BAR)


DRAWN["png/background_color_13"] = (64, 64, avatar_frame)
# Thumbs: long along the bar, lighter when resting, darker when pushed.
DRAWN["png/scroll_bar_16"] = rounded(24, 80, 0xFFC8C8C8, 10)
DRAWN["png/scroll_bar_15"] = rounded(24, 80, 0xFF9A9A9A, 10)
DRAWN["png/scroll_bar_1"] = rounded(80, 24, 0xFFC8C8C8, 10)
DRAWN["png/scroll_bar_2"] = rounded(80, 24, 0xFF9A9A9A, 10)


def banner(x, y):
    # The backup settings window's header under its white title and x: a
    # warm brown, left to right from 0x9A4E22 to 0xB0602A, dark enough
    # everywhere for white text (contrast 4.5:1 or more).
    t = x / 799.0
    r, g, b = int(0x9A + (0xB0 - 0x9A) * t), int(0x4E + (0x60 - 0x4E) * t), int(0x22 + (0x2A - 0x22) * t)
    return (r, g, b, 255)


DRAWN["png/backup_2"] = (800, 60, banner)


def slider_thumb(x, y):
    d = math.hypot(x - 23.5, y - 23.5)
    if d < 20:
        return (255, 255, 255, 255)
    if d < 23:
        return rgba(0xFFD5995C)
    return (0, 0, 0, 0)


DRAWN["png/progress_button_1"] = (48, 48, slider_thumb)
DRAWN["png/progress_button_3"] = (48, 48, slider_thumb)


def spinner(x, y):
    frame, fx = divmod(x, 96)
    if fx >= 95:
        return (0, 0, 0, 0)  # 1-px gap between frames
    angle = frame / 22 * 2 * math.pi
    cx, cy = 47 + 30 * math.cos(angle), 48 + 30 * math.sin(angle)
    if math.hypot(fx - cx, y - cy) < 9:
        return rgba(0xFFF0883A)
    r = math.hypot(fx - 47, y - 48)
    return rgba(0xFFEDEDED) if 27 < r < 33 else (0, 0, 0, 0)


DRAWN["gif/gif_4"] = (2111, 97, spinner)


# Pictures shown so small (the sort arrows: 5 px at DPI index 1) that the
# margin of their 16-px design would leave a smudge.
TIGHT = {"png/asc_4", "png/desc_4"}

# Glyphs whose 16-px design leaves half of the page empty: the view is
# narrowed around them, so each fills its box (and grows with it at every
# DPI index) as the other pictures do.
VIEWBOX = {
    # the x, the square, the bar and the two squares of the window buttons
    # and the clear buttons (drawn in 4..12): about three quarters of the box
    "actions/window-close-symbolic.svg": "2.5 2.5 11 11",
    "actions/window-maximize-symbolic.svg": "2.5 2.5 11 11",
    "actions/window-minimize-symbolic.svg": "2.5 2.5 11 11",
    "actions/window-restore-symbolic.svg": "2.5 2.5 11 11",
    RESTORE: "2.5 2.5 11 11",
    # the menus' check mark
    "actions/object-select-symbolic.svg": "1.5 1.5 13 13",
    # the padlock (2..14 x 1..15), as tall as its page
    "actions/system-lock-screen-symbolic.svg": "2 1 12 14",
}


def ink_square(text):
    """The square around the points of the glyph's path, as a viewBox."""
    path = re.search(r'\bd="([^"]*)"', text).group(1)
    nums = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", path)]
    xs, ys = nums[0::2], nums[1::2]
    side = max(max(xs) - min(xs), max(ys) - min(ys))
    cx, cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
    return "%g %g %g %g" % (cx - side / 2, cy - side / 2, side, side)


def render(theme, out, name, svg, color, w, h):
    src = os.path.join(theme, svg)
    own = OWN_SVG.get(svg.split("symbolic/", 1)[-1])
    if own:
        text = own
    else:
        with open(src, encoding="utf-8") as f:
            text = f.read()
    if color:
        if SYMBOLIC_INK not in text:
            raise SystemExit("%s: no ink colour to replace" % src)
        text = text.replace(SYMBOLIC_INK, color)
    view = VIEWBOX.get(svg.split("symbolic/", 1)[-1]) if not name.startswith("png/empty_") else None
    if name in TIGHT:
        # Drawn only a few pixels high: the glyph fills the whole square.
        text = text.replace("<svg ", '<svg viewBox="%s" ' % ink_square(text), 1)
    elif view:
        text = text.replace("<svg ", '<svg viewBox="%s" ' % view, 1)
        vw, vh = (float(v) for v in view.split()[2:])
        if abs(vw / vh - w / h) < 0.01 and vw != vh:
            # A view of the page's own shape: drawn over the whole page.
            draw(text, ["--width=%d" % w, "--height=%d" % h], os.path.join(out, name + ".png"))
            return
    elif "/pan-" in svg:
        # The triangles fill a third of their 16-px page: zoom into the middle
        # 12 px so they read at small sizes.
        text = text.replace("<svg ", '<svg viewBox="2 2 12 12" ', 1)
    side = min(w, h)
    args = ["--width=%d" % side, "--height=%d" % side]
    if (w, h) != (side, side):
        args += ["--page-width=%d" % w, "--page-height=%d" % h,
                 "--left=%d" % ((w - side) // 2), "--top=%d" % ((h - side) // 2)]
    draw(text, args, os.path.join(out, name + ".png"))


def draw(text, args, png):
    os.makedirs(os.path.dirname(png), exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", encoding="utf-8") as tmp:
        tmp.write(text)
        tmp.flush()
        subprocess.run(["rsvg-convert", "--format=png"] + args + ["--output=" + png, tmp.name], check=True)


# The program's icon in the desktop's icon theme (hicolor), made from the
# same drawing as icon_101: at the sizes menus, docks and task bars ask
# for, and the drawing itself for any other size. Written to OUT_DIR/hicolor,
# which is installed into the theme, not with the skins.
APP_ICON = "64x64/devices/network-server.svg"
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def render_app_icon(theme, out):
    with open(os.path.join(theme, APP_ICON), encoding="utf-8") as f:
        text = f.read()
    for size in APP_ICON_SIZES:
        png = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps", "quillmere.png")
        draw(text, ["--width=%d" % size, "--height=%d" % size], png)
    svg = os.path.join(out, "hicolor", "scalable", "apps", "quillmere.svg")
    os.makedirs(os.path.dirname(svg), exist_ok=True)
    with open(svg, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    theme, out = sys.argv[1], sys.argv[2]
    for name, (svg, color, w, h) in sorted(PICTURES.items()):
        render(theme, out, name, svg, color, w, h)
    for name, (w, h, px) in sorted(DRAWN.items()):
        write_png(os.path.join(out, name + ".png"), w, h, px)
    render_app_icon(theme, out)
    # Which way each arrow points, for the test that guards them.
    with open(os.path.join(out, "directions.txt"), "w") as f:
        for name, (_svg, _color, way) in sorted(DIRECTIONS.items()):
            f.write("%s.png %s\n" % (name, way))


if __name__ == "__main__":
    main()
