"""Walks Kestrom's screens with keys and checks each screen it reaches.

Shared by the scripted tour and the end-to-end tests: it knows how to wait
for the splash to end, for a menu with a given selection (its footer naming
the keys of where the program runs: a PC's, or the device's buttons), for a
task's console, and it saves a PNG of every screen it
passes through.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngio  # noqa: E402
import screens  # noqa: E402
from xdrive import DriveError  # noqa: E402

SPLASH = (121, 106, 78, 28)  # x, y, width, height of the centred badge
FINISHED_LINE = "Press MENU to continue"
# What a dry run's finished screen says after the task's lines.
NOTHING_CHANGED_LINE = "A dry run: nothing was changed"
# The hint a dry run that found something to change adds before
# FINISHED_LINE: B (z on a PC) makes those changes.
OFFER_LINE = "Press Z to make these changes"


class Menus:
    """The menus' items as kestrom-cli's usage names them (the same task and
    location tables): `tasks`, (word, takes a location) each in the task
    menu's order, then Exit; `locations`, the location words in the
    location menu's order, then Back."""

    def __init__(self, tasks, locations):
        self.tasks = tasks
        self.locations = locations
        self.task_items = len(tasks) + 1
        self.location_items = len(locations) + 1


def read_menus(cli):
    """The Menus that kestrom-cli's usage lists: one line a task, "make
    [game|sd|nand]" for one that takes a location."""
    usage = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    found = re.findall(r"^(?:usage:)? *kestrom-cli \[OPTION\]\.\.\. \[--\] (\w+)(?: \[([\w|]+)\])?$",
                       usage, re.M)
    if not found:
        raise DriveError(f"{cli} --help lists no task")
    locations = next((words.split("|") for _, words in found if words), [])
    return Menus([(word, bool(words)) for word, words in found], locations)


class Walker:
    def __init__(self, program, art, shots_dir, menus, strict=True,
                 footer_keys=screens.PC_FOOTER_KEYS):
        self.program = program
        self.menus = menus
        self.footer_keys = footer_keys
        self.strict = strict  # False: a screen that looks wrong is reported, not fatal
        self.art = art
        self.shots_dir = shots_dir
        self.shot_count = 0
        self.front_header = None
        os.makedirs(shots_dir, exist_ok=True)
        for name in os.listdir(shots_dir):  # the screenshots of an earlier run
            if name.endswith(".png"):
                os.remove(os.path.join(shots_dir, name))

    # ---- Screenshots ----------------------------------------------------

    def save(self, image, name):
        self.shot_count += 1
        path = os.path.join(self.shots_dir, f"{self.shot_count:02d}-{name}.png")
        pngio.write(path, image)
        return path

    # ---- Checks ---------------------------------------------------------

    def fail(self, message):
        if self.strict:
            raise DriveError(message)
        print(f"warning: {message}", file=sys.stderr)

    def expect_layout(self, image, lay, what):
        problems = screens.mismatches(image, lay)
        if problems:
            shot = self.save(image, "unexpected")
            self.fail(f"{what} does not look right ({shot}):\n  " + "\n  ".join(problems))

    def expect_text_starts(self, image, top, colours, x, what):
        extent = screens.text_extent(image, top, colours)
        if extent is None or not x <= extent[0] <= x + 2:
            self.fail(f"{what}: text expected from x {x}, found {extent}")
        return extent

    def safety_extent(self, image, kind):
        top = screens.SAFETY_Y[kind] + 5
        return self.expect_text_starts(image, top, {screens.WHITE}, 12, "safety bar")

    def expect_safety(self, image, kind, word, note, what):
        """The safety bar of the screen (kind "menu" or "console") stands on
        the bar of its word (green for ON, red for OFF) and reads "Safety ",
        the word and the note."""
        state = screens.safety_state(image, self.art, kind)
        if state != word.lower():
            shot = self.save(image, "unexpected")
            self.fail(f"{what}: the safety bar is {state}, not {word.lower()} ({shot})")
            return
        lay = screens.layout(self.art, kind, safety=state)
        problems = screens.band_mismatches(image, self.art, screens.SAFETY_Y[kind] + 5, 12,
                                           [("Safety ", 0), (word, 6), (note, 0)], lay)
        if problems:
            shot = self.save(image, "unexpected")
            self.fail(f"{what}: the safety bar does not read 'Safety {word}{note}' ({shot}):\n  "
                      + "\n  ".join(problems))

    # ---- Screens --------------------------------------------------------

    def splash(self):
        """Captures the start-up animation until the task menu shows; checks
        that the badge stays centred and the rest of the screen black."""
        sx, sy, sw, sh = SPLASH
        seen = []
        deadline = time.monotonic() + 60 * self.program.slow
        while time.monotonic() < deadline:
            image = self.program.capture()
            box = nonblack_box(image)
            if box is not None and not (sx - 1 <= box[0] and box[2] <= sx + sw + 1 and
                                        sy - 1 <= box[1] and box[3] <= sy + sh + 1):
                break  # the task menu is fading in
            if box is not None:
                seen.append((image, box))
            time.sleep(0.05)
        if len(seen) < 3:
            shot = self.save(image, "unexpected")
            self.fail(f"the splash showed in {len(seen)} captures only; then the screen showed {shot}")
        elif max(s[1][2] - s[1][0] for s in seen) < sw // 2:
            self.fail(f"the splash badge is too small: {max(seen, key=lambda s: s[1][2] - s[1][0])[1]}")
        still = [box for _, box in seen if sx <= box[0] and box[2] <= sx + sw and
                 sy <= box[1] and box[3] <= sy + sh]
        if seen and not still:
            self.fail(f"the splash never stood still at ({sx}, {sy}): {seen[0][1]}")
        for i in sorted({0, len(seen) // 3, 2 * len(seen) // 3, len(seen) - 1}):
            if i < len(seen):
                self.save(seen[i][0], "splash")
        return seen

    def menu(self, selected, name, kind_check, items):
        """Waits for a menu screen of `items` items whose highlight rests on
        `selected` (any item when None), checks it and saves it; `name` may
        hold "{}" for the selected item's number (from 1)."""
        def ready(image):
            found = screens.selected_item(image, self.art, items)
            return (screens.screen_kind(image, self.art) == "menu" and found is not None
                    and (selected is None or found == selected)
                    and (kind_check is None or kind_check(image)))

        wanted = "any item" if selected is None else f"item {selected + 1}"
        image = self.program.settled(ready, what=f"the {name.format('')} screen, {wanted} selected")
        selected = screens.selected_item(image, self.art, items)
        lay = screens.layout(self.art, "menu", selected, items,
                             safety=screens.safety_state(image, self.art, "menu"))
        self.expect_layout(image, lay, name)
        footer = screens.band_mismatches(image, self.art, screens.FOOTER_TEXT_Y, 12,
                                         screens.footer_parts(self.footer_keys), lay)
        if footer:
            shot = self.save(image, "unexpected")
            self.fail(f"{name}: the footer does not read "
                      f"{''.join(t for t, _ in screens.footer_parts(self.footer_keys))!r} "
                      f"({shot}):\n  " + "\n  ".join(footer))
        self.expect_text_starts(image, 12, {screens.FONT_COLOURS[3]}, 12, "task title")
        title = screens.text_extent(image, 12, {screens.FONT_COLOURS[6], screens.FONT_COLOURS[7]})
        if title is None or not 300 <= title[1] < 308:
            self.fail(f"program title should end just left of x 308, found {title}")
        for i in range(items):
            self.expect_text_starts(image, screens.CONTENT_Y + screens.ITEM_STEP * i + 5,
                                    {screens.FONT_COLOURS[6]}, 12, f"menu item {i}")
        self.expect_text_starts(image, screens.HEIGHT - 20, {screens.WHITE}, 12, "footer")
        self.save(image, name.format(selected + 1))
        return image

    def header_band(self, image):
        return image.crop(4, 12, 312, screens.TEXT_ROWS).pixels

    def front(self, selected=0, name="task-menu"):
        image = self.menu(selected, name, self._is_front, self.menus.task_items)
        if self.front_header is None:
            self.front_header = self.header_band(image)
        return image

    def _is_front(self, image):
        return self.front_header is None or self.header_band(image) == self.front_header

    def locations(self, selected=0, name="location-menu"):
        return self.menu(selected, name,
                         lambda image: self.header_band(image) != self.front_header,
                         self.menus.location_items)

    def move_to(self, index, screen, current=0):
        """Moves the selection from item `current` to item `index` of the menu
        that `screen` (self.front or self.locations) waits for, one press at a
        time, as a person would: looking at the screen after each press and
        pressing again, the other way if a press went too far (a machine
        so busy that a key stays down into the menu's auto-repeat)."""
        prefix = "task-menu" if screen == self.front else "location-menu"
        for _ in range(12):
            if current == index:
                return
            self.program.press("DOWN" if current < index else "UP")
            image = screen(None, prefix + "-item{}")
            items = self.menus.task_items if screen == self.front else self.menus.location_items
            current = screens.selected_item(image, self.art, items)
        raise DriveError(f"the selection did not reach item {index + 1}")

    def console(self, after, fonts, name):
        """Waits for a task to finish (its last console line from stdout line
        `after` on) and checks its console screen; returns the picture."""
        self.program.wait_line(FINISHED_LINE, after=after)
        image = self.program.settled(lambda im: screens.screen_kind(im, self.art) == "console",
                                     what="the task's console")
        shown = fonts[-screens.CONSOLE_LINES_SHOWN:]
        self.expect_layout(image, screens.layout(self.art, "console", console_lines=shown,
                                                 safety=screens.safety_state(image, self.art,
                                                                             "console")), name)
        self.expect_text_starts(image, 12, {screens.FONT_COLOURS[3]}, 12, "task title")
        for i, font in enumerate(shown):
            self.expect_text_starts(image, screens.CONTENT_Y + screens.CONSOLE_STEP * i,
                                    {screens.FONT_COLOURS[font]}, 8, f"console line {i}")
        self.save(image, name)
        return image


    def console_view(self, report, fonts, name, scroll_bar):
        """Waits for a still console screen that shows a stretch of `report`
        (a task's console lines, `fonts` theirs): 18 lines of it in a row, or
        all of a shorter one, each row in its line's font; checks the layout
        (with the scroll bar when `scroll_bar`) and saves the screen.
        Returns (index in `report` of the first line shown, picture)."""
        shown = min(len(report), screens.CONSOLE_LINES_SHOWN)

        def first_line(image):
            for first in range(len(report) - shown + 1):
                if all(screens.console_row_font(image, self.art, row, report[first + row])
                       == fonts[first + row] for row in range(shown)):
                    return first
            return None

        image = self.program.settled(
            lambda im: (screens.screen_kind(im, self.art) == "console"
                        and first_line(im) is not None),
            what=f"a console showing {shown} lines of the report in a row")
        first = first_line(image)
        lay = screens.layout(self.art, "console", console_lines=fonts[first:first + shown],
                             scroll_bar=scroll_bar,
                             safety=screens.safety_state(image, self.art, "console"))
        self.expect_layout(image, lay, name)
        self.save(image, name)
        return first, image


def nonblack_box(image):
    """(left, top, right, bottom) of the non-black pixels, or None."""
    xs, ys = [], []
    for y in range(image.height):
        row = image.pixels[y * image.width:(y + 1) * image.width]
        for x, px in enumerate(row):
            if px != (0, 0, 0):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1
