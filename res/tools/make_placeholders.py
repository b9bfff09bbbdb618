#!/usr/bin/env python3
"""Writes the placeholder images of res/ (plain shapes of plausible sizes).

Run from anywhere: python3 res/tools/make_placeholders.py
Real artwork can replace any file; widgets size images by DPI tables and
only the strip layout of gif/gif_4.png (22 frames of 95x97, 1-px gaps) and
the 800x800 device fallbacks carry meaning.
"""
import math
import os
import struct
import zlib

RES = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write_png(path, w, h, pixel):
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            row.extend(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    full = os.path.join(RES, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(png)


def rgba(c):
    return ((c >> 16) & 255, (c >> 8) & 255, c & 255, (c >> 24) & 255)


def box(color, border=None, radius=0):
    def px(x, y, w, h):
        if radius:
            cx = min(max(x, radius), w - 1 - radius)
            cy = min(max(y, radius), h - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                return (0, 0, 0, 0)
        if border is not None and (x == 0 or y == 0 or x == w - 1 or y == h - 1):
            return rgba(border)
        return rgba(color)
    return px


def glyph(color, shape):
    """A transparent square with a simple mark drawn in color."""
    def px(x, y, w, h):
        u, v = (x + 0.5) / w * 2 - 1, (y + 0.5) / h * 2 - 1
        hit = False
        if shape == "cross":
            hit = abs(abs(u) - abs(v)) < 0.18 and abs(u) < 0.7
        elif shape == "minus":
            hit = abs(v) < 0.1 and abs(u) < 0.7
        elif shape == "square":
            hit = max(abs(u), abs(v)) < 0.7 and max(abs(u), abs(v)) > 0.5
        elif shape == "arrow_up":
            hit = v > -0.5 and v < 0.5 and abs(u) < (0.5 - v) * 0.8 and abs(u) > (0.5 - v) * 0.8 - 0.35
        elif shape == "arrow_down":
            hit = v > -0.5 and v < 0.5 and abs(u) < (0.5 + v) * 0.8 and abs(u) > (0.5 + v) * 0.8 - 0.35
        elif shape == "circle":
            r = math.hypot(u, v)
            hit = 0.55 < r < 0.8
        elif shape == "dot":
            hit = math.hypot(u, v) < 0.6
        elif shape == "check":
            hit = (abs(v - (u * 0.9 + 0.2)) < 0.15 and -0.6 < u < -0.1) or (abs(v + u * 1.2 - 0.05) < 0.15 and -0.15 < u < 0.7)
        elif shape == "play":
            hit = u > -0.5 and abs(v) < (0.6 - (u + 0.5) * 0.5)
        elif shape == "folder":
            hit = (-0.8 < u < 0.8 and -0.4 < v < 0.7) or (-0.8 < u < -0.1 and -0.6 < v <= -0.4)
        elif shape == "file":
            hit = -0.6 < u < 0.6 and -0.8 < v < 0.8 and not (u > 0.2 and v < -0.4 and u - 0.2 > v + 0.8)
        return rgba(color) if hit else (0, 0, 0, 0)
    return px


def sized(w, h, fn):
    return (w, h, lambda x, y: fn(x, y, w, h))


IMAGES = {}
ORANGE, GREY, DARK, RED, WHITE = 0xFFF0883A, 0xFF8A8A8A, 0xFF1F1C1B, 0xFFE0443E, 0xFFFFFFFF

for name, shape, color in [
    ("close_2", "cross", GREY), ("close_3", "cross", WHITE), ("close_6", "arrow_down", GREY),
    ("open_2", "arrow_up", GREY), ("maximize_2", "square", GREY), ("maximize_3", "square", DARK),
    ("minimize_2", "minus", GREY), ("minimize_3", "minus", DARK), ("narrow_2", "square", GREY),
    ("narrow_3", "square", DARK), ("asc_4", "arrow_up", GREY), ("desc_4", "arrow_down", GREY),
    ("back_2", "arrow_up", GREY), ("forward_2", "arrow_down", GREY), ("more_2", "dot", GREY),
    ("explain_2", "circle", ORANGE), ("search_2", "circle", GREY), ("delete_4", "cross", GREY),
    ("delete_6", "cross", ORANGE), ("delete_8", "cross", DARK), ("checkbox_2_yes", "check", ORANGE),
    ("checkbox_2_no", "square", GREY), ("checkbox_4_yes", "check", ORANGE), ("checkbox_4_no", "square", GREY),
    ("checkbox_6", "check", GREY), ("success_2", "check", 0xFF22C05E), ("error_2", "cross", RED),
    ("play_2", "play", WHITE), ("folder_2", "folder", 0xFFF7B878), ("folder_3", "folder", 0xFFF7B878),
    ("file_icon_37", "file", GREY), ("file_icon_42", "dot", ORANGE),
]:
    IMAGES["png/%s.png" % name] = sized(32, 32, glyph(color, shape))

for name, shape, color in [("close_2", "cross", WHITE), ("close_3", "cross", WHITE), ("maximize_2", "square", WHITE),
                           ("maximize_3", "square", WHITE), ("minimize_2", "minus", WHITE),
                           ("minimize_3", "minus", WHITE), ("narrow_2", "square", WHITE),
                           ("narrow_3", "square", WHITE), ("logo", "dot", ORANGE), ("secrect", "circle", WHITE),
                           ("task", "arrow_down", WHITE)]:
    IMAGES["png/3/%s.png" % name] = sized(32, 32, glyph(color, shape))

for n, c in [(1, 0xFFEDEDED), (4, 0xFF2B2B2B), (5, 0xFFD9D9D9), (6, RED), (7, 0xFFF7F7F7), (8, 0xFFF5E6D7),
             (9, 0xFFF7DFC6), (10, 0xFFFFFFFF), (11, 0x80FFFFFF), (12, 0x80F7F7F7), (13, 0xFFFFFFFF)]:
    IMAGES["png/background_color_%d.png" % n] = sized(20, 20, box(c, radius=6 if n in (6, 7) else 0))

for n in (1, 2, 3, 4, 6, 7, 9, 10, 13, 14, 15, 16):
    IMAGES["png/scroll_bar_%d.png" % n] = sized(12, 40, box(0xFFC8C8C8 if n % 2 else 0xFFA8A8A8, radius=5))

IMAGES["png/error_4.png"] = sized(84, 62, box(0xFFF2F2F2, border=0xFFCCCCCC))
IMAGES["png/vkp.png"] = sized(800, 800, box(0xFFE8EEF6, border=0xFFB0B8C4))
IMAGES["png/vkh.png"] = sized(800, 800, box(0xFFF6EEE8, border=0xFFC4B8B0))


def spinner(x, y):
    frame, fx = divmod(x, 96)
    if fx >= 95:
        return (0, 0, 0, 0)  # 1-px gap between frames
    angle = frame / 22 * 2 * math.pi
    cx, cy = 47 + 30 * math.cos(angle), 48 + 30 * math.sin(angle)
    d = math.hypot(fx - cx, y - cy)
    if d < 9:
        return rgba(ORANGE)
    r = math.hypot(fx - 47, y - 48)
    return rgba(0xFFEDEDED) if 27 < r < 33 else (0, 0, 0, 0)


IMAGES["gif/gif_4.png"] = (2111, 97, spinner)
IMAGES["icon_101.png"] = sized(32, 32, glyph(ORANGE, "dot"))

# The rest of the names the windows use, with a plain mark each.
_SHAPES = {"delete": "cross", "start": "play", "pause": "square", "refresh": "circle", "remove": "minus",
           "search": "circle", "previous": "arrow_up", "next": "arrow_down", "play": "play", "mute": "minus",
           "volume": "dot", "progress_button": "dot", "doing": "circle", "nas": "square", "folder": "folder",
           "empty": "folder", "backup": "arrow_up", "detail": "square", "file_icon": "file"}
_NAMES = {"delete": [3, 4, 5, 6, 7, 8], "start": [2, 4, 6], "pause": [2, 4, 6, 8, 10], "refresh": [2, 4, 6, 8, 10, 12, 14],
          "remove": [2, 4, 6, 8, 10], "search": [2, 5, 6, 7], "previous": [2, 4, 6], "next": [2, 4, 6], "play": [2],
          "mute": [2], "volume": [2], "progress_button": [1, 3], "doing": [2], "nas": [2, 4, 6],
          "folder": [2, 3, 4, 5, 15], "empty": [4, 6, 8, 10, 12, 14, 16], "backup": [2, 4, 6], "detail": [2],
          "file_icon": [2, 3, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 30, 31, 34, 35, 37, 42, 44, 45, 48, 49]}
for _stem, _ns in _NAMES.items():
    for _i, _n in enumerate(_ns):
        _path = "png/%s_%d.png" % (_stem, _n)
        if _path in IMAGES:
            continue
        _color = (ORANGE, GREY, DARK)[_i % 3] if _stem != "folder" else 0xFFF7B878
        _size = 120 if _stem == "empty" else 48 if _stem in ("nas", "file_icon", "folder") else 32
        IMAGES[_path] = sized(_size, _size, glyph(_color, _SHAPES[_stem]))
IMAGES["png/download_app_1.png"] = sized(160, 160, box(0xFFFFFFFF, border=DARK))

if __name__ == "__main__":
    for path, (w, h, fn) in sorted(IMAGES.items()):
        write_png(path, w, h, fn)
    print("wrote %d images under %s" % (len(IMAGES), RES))
