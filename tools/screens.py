"""Reads Kestrom's screen layout back from a window capture.

The tool draws a 320x240 screen from fixed pieces: the header bar at (4, 4),
menu items from y 31 every 19 rows, the footer bar at (4, 212), the safety
bar at (4, 193) on menu screens or (4, 218) on the console, and console lines
at x 8, y 31 + 10 i, with the scroll bar beside them at x 314 and 315 once
a finished report longer than 18 lines is scrolled. The bars and item
backgrounds are cut from the interface artwork (assets/ini.png), so every
pixel outside the text rows must equal the artwork or black, and every pixel
inside them the background or a colour of the fonts that write there. The
console's rows can also be read back as text: the fonts are cut from the same
artwork, and a row matches a text when it holds exactly the pixels that the
text drawn in the row's font would; so can the footer's key names and roles,
each part in its own font on the bar. Colours are compared as RGB565, the
tool's own pixel format, which the capture's 8-bit channels hold exactly.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngio  # noqa: E402

WIDTH, HEIGHT = 320, 240
BLACK = 0


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


# The nine fonts' glyph colours, by font index.
FONT_COLOURS = [rgb565(255, 255, 255), rgb565(180, 180, 180), rgb565(55, 99, 255),
                rgb565(255, 100, 60), rgb565(255, 60, 60), rgb565(0, 182, 10),
                rgb565(255, 255, 255), rgb565(180, 180, 180), rgb565(255, 100, 60)]
WHITE = FONT_COLOURS[0]

HEADER_Y, CONTENT_Y, ITEM_STEP, CONSOLE_STEP = 4, 31, 19, 10
FOOTER_Y = HEIGHT - 23 - 5
FOOTER_TEXT_Y = HEIGHT - 23 + 3
# The footer on a PC: the keys that stand for B, X, MENU and SELECT there.
PC_FOOTER_KEYS = ["Z", "X", "ENTER", "C"]
SAFETY_Y = {"menu": HEIGHT - 23 - 17 - 7, "console": HEIGHT - 17 - 5}
TEXT_ROWS = 8  # glyph height above the marker row
CONSOLE_LINES_SHOWN = 18
CONSOLE_X, CONSOLE_WIDTH = 8, WIDTH - 16  # longer lines are cut in their middle
# The scroll bar: two columns beside the console's rows, a dark track and a
# light thumb.
BAR_LEFT, BAR_RIGHT = 314, 316
BAR_TOP, BAR_ROWS = CONTENT_Y, CONSOLE_STEP * CONSOLE_LINES_SHOWN
BAR_TRACK, BAR_THUMB = rgb565(48, 48, 48), rgb565(200, 200, 200)

# The font character order and the two strips of the interface sheet: the
# capitals at row 0 (one glyph serves both cases of a letter), the full set
# at row 9; fonts 0 to 5 are cut from the full strip, 6 to 8 from the
# capitals.
CHARS = ("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789"
         "_-+=*/\\&$@!?'\"()[]{}.,~:;%^#<>|")
CAPS_STRIP, FULL_STRIP = (0, 418), (9, 505)  # top row, columns
MARKER = rgb565(0, 255, 0)
SPACE_ADVANCE = 4


class Artwork:
    """The pieces of the interface sheet that the screens show, in RGB565."""

    def __init__(self, path):
        sheet = pngio.read(path)

        def piece(x, y, w, h):
            return [[sheet.rgb565(x + i, y + j) for i in range(w)] for j in range(h)]

        self.safety = piece(0, 19, 312, 17)
        # The bar of the switch OFF: the same with red and green swapped.
        self.safety_off = [[swap_red_green(p) for p in row] for row in self.safety]
        self.header = piece(313, 19, 312, 23)
        item_column = piece(626, 19, 1, 17)
        highlight_column = piece(628, 19, 1, 17)
        self.item = [[row[0]] * 312 for row in item_column]
        self.highlight = [[row[0]] * 312 for row in highlight_column]
        self.caps = cut_strip(sheet, *CAPS_STRIP, [c for c in CHARS if not c.islower()])
        self.full = cut_strip(sheet, *FULL_STRIP, list(CHARS))
        for c in CHARS:
            if c.islower():
                self.caps[c] = self.caps[c.upper()]

    def glyphs(self, font):
        """The glyphs of a font index: character -> (width, ink cells)."""
        return self.caps if font >= 6 else self.full


def swap_red_green(pixel):
    """An RGB565 pixel with its red (5 bits) and its green's top 5 bits
    swapped, the green's lowest bit cleared."""
    red, green, blue = pixel >> 11, (pixel >> 6) & 0x1F, pixel & 0x1F
    return (green << 11) | (red << 6) | blue


def cut_strip(sheet, top, columns, chars):
    """A strip's glyphs, each ended by a marker column: character ->
    (width, set of (x, y) ink cells); the sheet's glyph ink is white."""
    glyphs = {}
    x = 0
    for c in chars:
        end = x + 1
        while end < columns and sheet.rgb565(end, top) != MARKER:
            end += 1
        ink = {(i, j) for i in range(end - x) for j in range(TEXT_ROWS)
               if sheet.rgb565(x + i, top + j) == WHITE}
        glyphs[c] = (end - x, ink)
        x = end + 1
    return glyphs


def text_width(glyphs, text):
    """As the font module measures: each glyph and its gap, 4 per space,
    nothing for a character without a glyph, less the last gap."""
    return sum(SPACE_ADVANCE if c == " " else glyphs[c][0] + 1 if c in glyphs else 0
               for c in text) - 1


# The base letters of U+00C0 to U+017F ("?" where a letter has none), as
# the console draws letters the fonts lack; any other character it draws
# as "?".
BASE_LETTERS = {}
for block, letters in ((0xC0, "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"),
                       (0x100, "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlL"
                               "lLlNnNnNnn??OoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?")):
    for i, letter in enumerate(letters):
        BASE_LETTERS[block + i] = letter


def drawable(text):
    """The text as the console draws it: a letter with an accent as its
    base letter, any character the fonts lack as "?"."""
    return "".join(c if c == " " or (c.isascii() and c in CHARS) else BASE_LETTERS.get(ord(c), "?")
                   for c in text)


def fitted(glyphs, text, limit=CONSOLE_WIDTH):
    """The text as the console draws it (drawable) and, when wider than the
    limit, cut in its middle: its start, "..." and its end, the end taking
    at most half the room."""
    text = drawable(text)
    if text_width(glyphs, text) <= limit:
        return text

    def advance(c):
        return SPACE_ADVANCE if c == " " else glyphs[c][0] + 1

    room = limit + 1 - 3 * advance(".")
    tail, used = len(text), 0
    while tail > 0 and used + advance(text[tail - 1]) <= room // 2:
        tail -= 1
        used += advance(text[tail])
    head = 0
    while head < tail and used + advance(text[head]) <= room:
        used += advance(text[head])
        head += 1
    return text[:head] + "..." + text[tail:]


def text_pixels(glyphs, text, x):
    """The (x, y) cells, y from the text's top, that the text drawn from x inks."""
    cells = set()
    for c in text:
        if c == " ":
            x += SPACE_ADVANCE
        elif c in glyphs:
            width, ink = glyphs[c]
            cells.update((x + i, j) for i, j in ink)
            x += width + 1
    return cells


class Layout:
    """What one screen should hold: background per pixel, and the text bands
    (rows, allowed glyph colours) drawn over it."""

    def __init__(self):
        self.background = [[BLACK] * WIDTH for _ in range(HEIGHT)]
        self.bands = []  # (name, top, left, right, colours)

    def put(self, piece, x, y):
        for j, row in enumerate(piece):
            self.background[y + j][x:x + len(row)] = row

    def band(self, name, top, left, right, colours, rows=TEXT_ROWS):
        self.bands.append((name, top, left, right, set(colours), rows))


def layout(art, kind, selected=None, items=4, console_lines=(), scroll_bar=False, safety="on"):
    """The layout of a menu screen (kind "menu", `selected` item of `items`)
    or of the console (kind "console", the fonts of its lines, and its
    scroll bar when `scroll_bar`), the safety bar of the switch `safety`
    ("on" or "off")."""
    lay = Layout()
    lay.put(art.header, 4, HEADER_Y)
    lay.band("header", 12, 4, 316, [FONT_COLOURS[3], FONT_COLOURS[6], FONT_COLOURS[7]])
    if kind == "menu":
        for i in range(items):
            y = CONTENT_Y + ITEM_STEP * i
            lay.put(art.highlight if i == selected else art.item, 4, y)
            lay.band(f"item {i}", y + 5, 4, 316, [FONT_COLOURS[6]])
        lay.put(art.header, 4, FOOTER_Y)
        lay.band("footer", HEIGHT - 23 + 3, 4, 316,
                 [FONT_COLOURS[0], FONT_COLOURS[2], FONT_COLOURS[5]])
    else:
        for i, font in enumerate(console_lines):
            lay.band(f"console line {i}", CONTENT_Y + CONSOLE_STEP * i, 0, BAR_LEFT,
                     [FONT_COLOURS[font]])
        if scroll_bar:
            lay.band("scroll bar", BAR_TOP, BAR_LEFT, BAR_RIGHT, [BAR_TRACK, BAR_THUMB],
                     rows=BAR_ROWS)
    y = SAFETY_Y[kind]
    lay.put(art.safety_off if safety == "off" else art.safety, 4, y)
    lay.band("safety bar", y + 5, 4, 316, [WHITE])
    return lay


def mismatches(image, lay, limit=5):
    """Texts naming the pixels where the capture leaves the layout."""
    if (image.width, image.height) != (WIDTH, HEIGHT):
        return [f"capture is {image.width}x{image.height}, not {WIDTH}x{HEIGHT}"]
    in_band = {}
    for name, top, left, right, colours, rows in lay.bands:
        for y in range(top, top + rows):
            for x in range(left, right):
                in_band[(x, y)] = (name, colours)
    found = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            got = image.rgb565(x, y)
            want = lay.background[y][x]
            if got == want:
                continue
            band = in_band.get((x, y))
            if band is not None and got in band[1]:
                continue
            where = f" in the {band[0]} text" if band else ""
            found.append(f"pixel ({x}, {y}){where} is {got:#06x}, expected {want:#06x}")
            if len(found) >= limit:
                return found
    return found


def text_extent(image, top, colours, left=0, right=WIDTH):
    """(first, last) x of the glyph pixels in a text band, or None if blank."""
    xs = [x for y in range(top, top + TEXT_ROWS) for x in range(left, right)
          if image.rgb565(x, y) in colours]
    return (min(xs), max(xs)) if xs else None


def console_row_font(image, art, row, text):
    """The font index in which console row `row` shows exactly `text` (as
    the console draws it, shortened when too wide), or None when it does
    not: every pixel of the row left of the scroll bar must be the font's
    colour where the text inks and black elsewhere."""
    top = CONTENT_Y + CONSOLE_STEP * row
    band = [[image.rgb565(x, top + y) for x in range(BAR_LEFT)] for y in range(TEXT_ROWS)]
    colours = {p for line in band for p in line} - {BLACK}
    if len(colours) != 1:
        return None
    colour = colours.pop()
    for font, font_colour in enumerate(FONT_COLOURS):
        if font_colour != colour:
            continue
        glyphs = art.glyphs(font)
        ink = text_pixels(glyphs, fitted(glyphs, text), CONSOLE_X)
        if all((band[y][x] == colour) == ((x, y) in ink)
               for y in range(TEXT_ROWS) for x in range(BAR_LEFT)):
            return font
    return None


def footer_parts(keys):
    """The footer's texts with their fonts, given the key names for B, X,
    MENU and SELECT: each name white, its role blue, green separators."""
    parts = []
    for i, (key, role) in enumerate(zip(keys, [" select", " cancel ", " exit", " toggle safety"])):
        if i > 0:
            parts.append((" / ", 5))
        parts += [(key, 0), (role, 2)]
    return parts


def band_mismatches(image, art, top, x, parts, lay, limit=5):
    """Texts naming the pixels of the text band at `top` (from x 4 to 316)
    that differ from the parts ((text, font) pairs) drawn one after another
    from x over the layout's background."""
    ink = {}
    for text, font in parts:
        glyphs = art.glyphs(font)
        for cell in text_pixels(glyphs, text, x):
            ink[cell] = FONT_COLOURS[font]
        x += text_width(glyphs, text) + 1
    found = []
    for y in range(TEXT_ROWS):
        for col in range(4, 316):
            want = ink.get((col, y), lay.background[top + y][col])
            got = image.rgb565(col, top + y)
            if got != want:
                found.append(f"pixel ({col}, {top + y}) is {got:#06x}, expected {want:#06x}")
                if len(found) >= limit:
                    return found
    return found


def scroll_thumb(image):
    """(first row, rows) of the scroll bar's thumb, counted from the bar's
    top, or None when no bar is drawn."""
    rows = [y - BAR_TOP for y in range(BAR_TOP, BAR_TOP + BAR_ROWS)
            if image.rgb565(BAR_LEFT, y) == BAR_THUMB]
    return (rows[0], len(rows)) if rows else None


def selected_item(image, art, items=4):
    """The index of the fully highlighted menu item, or None."""
    for i in range(items):
        y = CONTENT_Y + ITEM_STEP * i
        if all(image.rgb565(4 + x, y + j) == art.highlight[j][x]
               for j in (0, 1, 2, 3, 4, 13, 14, 15, 16) for x in range(312)):
            return i
    return None


SAFETY_BAR_ROWS = (0, 1, 2, 3, 4, 13, 14, 15, 16)  # the rows above and below its text


def shows(image, piece, y, rows):
    """1 when the rows of the 312-wide piece stand at (4, y) of the capture."""
    return all(image.rgb565(4 + x, y + j) == piece[j][x] for j in rows for x in range(312))


def safety_state(image, art, kind):
    """ "on" or "off": which safety bar the screen (kind "menu" or "console")
    shows, the green or the red one; None for neither."""
    for state, piece in (("on", art.safety), ("off", art.safety_off)):
        if shows(image, piece, SAFETY_Y[kind], SAFETY_BAR_ROWS):
            return state
    return None


def screen_kind(image, art):
    """ "menu" or "console" when the bars stand where that screen has them."""
    if not shows(image, art.header, HEADER_Y, range(0, 8)):
        return None
    if safety_state(image, art, "menu") and shows(image, art.header, FOOTER_Y, range(0, 8)):
        return "menu"
    if safety_state(image, art, "console"):
        return "console"
    return None
