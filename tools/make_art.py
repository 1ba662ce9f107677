#!/usr/bin/env python3
"""Draws Kestrom's artwork images from their hand-edited sources.

assets/ini.png      the interface sheet: the two font strips built from
                    assets/glyphs_caps.txt and assets/glyphs_full.txt, the
                    safety and header bars, the two menu gradients and the
                    marker and transparent pixels in the last row.
assets/loading.png  the splash sheet: three 78x28 badges stacked on black.

Edit a glyph table (or the drawing code below) and run
    python3 tools/make_art.py
from the repository root; the PNGs are rewritten in place and CMake turns
them into the compiled-in modules on the next build. Pure standard library:
zlib and struct write the PNG files.

    python3 tools/make_art.py --icon FILE
writes only the program's 32x32 launcher icon (the splash badge's emblem)
to FILE; scripts/device.sh puts it on the card beside the program.
"""

import argparse
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")

# The font character order the font loader cuts strips in. Deliberately a
# copy of the framework's Z_FONT_CHARS (zel/core/zel_pack_font.h) rather than
# read from it: the strips drawn in this order and the fonts cut in that one
# must agree, which the artwork tests check, so each checks the other.
CHARS = ("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789"
         "_-+=*/\\&$@!?'\"()[]{}.,~:;%^#<>|")
# The capitals strip holds one glyph per letter pair (the capital).
CAPS_CHARS = "".join(c for c in CHARS if not c.islower())
GLYPH_ROWS = 8

WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)     # transparent colour of the interface sheet
GREEN = (0, 255, 0)         # marker (limit) colour of the interface sheet
BLACK = (0, 0, 0)           # transparent colour of the splash sheet
INK = (28, 36, 58)          # dark blue-black of the splash emblem and text


# ---------------------------------------------------------------- glyphs

def read_glyphs(name, order):
    """Reads a glyph table: 'glyph <c>' lines, each followed by 8 rows."""
    path = os.path.join(ASSETS, name)
    with open(path, encoding="ascii") as f:
        lines = [l.rstrip("\n") for l in f]
    glyphs, order_seen = {}, []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip() or line.startswith("//"):
            continue
        if not line.startswith("glyph ") or len(line) != 7:
            sys.exit(f"{name}:{i}: expected 'glyph <character>', got {line!r}")
        char = line[6]
        rows = lines[i:i + GLYPH_ROWS]
        i += GLYPH_ROWS
        if len(rows) != GLYPH_ROWS or any(set(r) - {"#", "."} for r in rows):
            sys.exit(f"{name}: glyph {char!r} needs {GLYPH_ROWS} rows of '#' and '.'")
        if len({len(r) for r in rows}) != 1 or not rows[0]:
            sys.exit(f"{name}: glyph {char!r} has rows of different widths")
        glyphs[char] = rows
        order_seen.append(char)
    if "".join(order_seen) != order:
        sys.exit(f"{name}: glyphs must be exactly, in order: {order}")
    return [glyphs[c] for c in order]


def strip_width(glyphs):
    return sum(len(g[0]) + 1 for g in glyphs)


# ---------------------------------------------------------------- images

def new_image(width, height, colour):
    return [[colour] * width for _ in range(height)]


def mix(a, b, t):
    """Colour a moved toward b by t (0 to 1)."""
    t = max(0.0, min(1.0, t))
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def write_png(path, image):
    height, width = len(image), len(image[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in image)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def draw_strip(image, top, glyphs):
    """One font strip: glyph, marker column, ...; marker row below."""
    x = 0
    for rows in glyphs:
        for r, row in enumerate(rows):
            for c, cell in enumerate(row):
                image[top + r][x + c] = WHITE if cell == "#" else MAGENTA
        x += len(rows[0])
        for r in range(GLYPH_ROWS):
            image[top + r][x] = GREEN
        x += 1
    for c in range(x):
        image[top + GLYPH_ROWS][c] = GREEN


def glow(x, y, width, reach, depth):
    """Strength (0 to 1) of a soft light centred on the top edge's middle."""
    dx = (x - (width - 1) / 2) / reach
    return math.exp(-dx * dx) * math.exp(-y / depth)


GLOW_BLUE = (96, 176, 255)


def draw_safety_bar(image, left, top, width=312, height=17):
    """A green bar, darker toward the bottom, lit blue at its top middle."""
    for y in range(height):
        base = mix((52, 150, 52), (10, 58, 14), y / (height - 1))
        if y == 0:
            base = mix(base, (150, 230, 150), 0.5)   # a thin top highlight
        for x in range(width):
            image[top + y][left + x] = mix(base, GLOW_BLUE, 0.85 * glow(x, y, width, 70, 3.0))


def draw_header_bar(image, left, top, width=312, height=23, rim=3):
    """A near-black panel inside a bevelled green rim, lit blue at its top middle."""
    rim_colours = [(30, 110, 34), (70, 190, 74), (22, 88, 26)]   # outer to inner
    for y in range(height):
        for x in range(width):
            edge = min(x, y, width - 1 - x, height - 1 - y)
            if edge < rim:
                colour = rim_colours[edge]
            else:
                colour = mix((20, 22, 28), (8, 9, 12), (y - rim) / (height - 2 * rim))
            image[top + y][left + x] = mix(colour, GLOW_BLUE, 0.8 * glow(x, y, width, 60, 3.5))


def draw_column(image, x, top, height, top_colour, bottom_colour):
    for y in range(height):
        image[top + y][x] = mix(top_colour, bottom_colour, y / (height - 1))


def make_interface_sheet(caps, full):
    width, height = 629, 42
    image = new_image(width, height, WHITE)
    draw_strip(image, 0, caps)
    draw_strip(image, 9, full)
    draw_safety_bar(image, 0, 19)
    draw_header_bar(image, 313, 19)
    draw_column(image, 626, 19, 17, (128, 130, 138), (44, 46, 52))    # item background
    draw_column(image, 628, 19, 17, (74, 200, 74), (10, 84, 14))      # item highlight
    image[41][627] = GREEN
    image[41][628] = MAGENTA
    return image


# ---------------------------------------------------------------- splash

BADGE_W, BADGE_H = 78, 28


def coverage(x, y, inside, samples=4):
    """Share (0 to 1) of pixel (x, y) whose sample points pass inside(px, py)."""
    hits = sum(inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
               for sy in range(samples) for sx in range(samples))
    return hits / (samples * samples)


def in_rounded_rect(w, h, radius):
    def inside(px, py):
        cx = min(max(px, radius), w - radius)
        cy = min(max(py, radius), h - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
    return inside


def in_circle(cx, cy, radius):
    return lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def stamp_text(pixels, x, y, text, font, colour, zoom=1):
    """Draws text with a glyph table (space 4 wide, 1 pixel between glyphs)."""
    for char in text:
        if char == " ":
            x += 4
            continue
        rows = font[char]
        for r, row in enumerate(rows):
            for c, cell in enumerate(row):
                if cell == "#":
                    for zy in range(zoom):
                        for zx in range(zoom):
                            pixels[y + r * zoom + zy][x + c * zoom + zx] = colour
        x += len(rows[0]) * zoom + 1


def text_width(text, font, zoom=1):
    return sum(4 if c == " " else len(font[c][0]) * zoom + 1 for c in text) - 1


def draw_emblem(width, height, centre, radius, caps_font, k_left, k_top, zoom):
    """A white rounded card on black holding the emblem: a dark disc of the
    given centre and radius with a white capital K, zoomed, at (k_left, k_top)."""
    image = new_image(width, height, BLACK)
    card = in_rounded_rect(width, height, 7)
    disc = in_circle(centre, centre, radius)
    for y in range(height):
        for x in range(width):
            colour = mix(BLACK, WHITE, coverage(x, y, card))
            image[y][x] = mix(colour, INK, coverage(x, y, disc))
    stamp_text(image, k_left, k_top, "K", caps_font, WHITE, zoom=zoom)
    return image


def draw_badge(caps_font):
    """The white rounded badge with its emblem at the left: the K doubled."""
    return draw_emblem(BADGE_W, BADGE_H, 14.0, 10.5, caps_font, 8, 7, zoom=2)


ICON_SIZE = 32


def draw_icon(caps_font):
    """The launcher icon: the emblem alone, the K tripled (18x21) in the middle."""
    return draw_emblem(ICON_SIZE, ICON_SIZE, 16.0, 14.0, caps_font, 7, 6, zoom=3)


def make_splash_sheet(caps_font, full_font):
    text_left, text_right = 28, BADGE_W - 4      # the badge right of the emblem

    def centred(text, font):
        return text_left + (text_right - text_left - text_width(text, font)) // 2

    loading = draw_badge(caps_font)
    stamp_text(loading, centred("LOADING", caps_font), 10, "LOADING", caps_font, INK)
    bare = draw_badge(caps_font)
    credit = draw_badge(caps_font)
    stamp_text(credit, centred("made by", full_font), 6, "made by", full_font, (90, 98, 120))
    stamp_text(credit, centred("ODRIN", caps_font), 16, "ODRIN", caps_font, INK)
    image = loading + bare + credit
    image[-1][-1] = BLACK          # black is the splash's transparent colour
    image[-1][-2] = BLACK
    return image


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description="Draws Kestrom's artwork.")
    parser.add_argument("--icon", metavar="FILE",
                        help="write only the 32x32 launcher icon, to FILE")
    args = parser.parse_args()
    caps = read_glyphs("glyphs_caps.txt", CAPS_CHARS)
    full = read_glyphs("glyphs_full.txt", CHARS)
    for name, glyphs, expected in (("capitals", caps, 418), ("full", full, 505)):
        if strip_width(glyphs) != expected:
            sys.exit(f"the {name} strip is {strip_width(glyphs)} columns wide, not {expected}")
    caps_font = dict(zip(CAPS_CHARS, caps))
    full_font = dict(zip(CHARS, full))
    if args.icon:
        write_png(args.icon, draw_icon(caps_font))
        return
    write_png(os.path.join(ASSETS, "ini.png"), make_interface_sheet(caps, full))
    write_png(os.path.join(ASSETS, "loading.png"), make_splash_sheet(caps_font, full_font))


if __name__ == "__main__":
    main()
