"""What each task does to the demo card (tools/demo_card.py), worked out by
hand from the INI rules: the console lines with their fonts, and the INI
files written, appended to and deleted when the safety switch is off."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools"))
import walk  # noqa: E402

# Console fonts by role.
PROGRESS, NORMAL, DONE, SUMMARY, HINT = 5, 0, 8, 3, 2


def ini(name, path, icon):
    return f'[info]\nname="{name}"\npath="{path}"\nicon="{icon}"\n'.encode()


def task_lines(first, count_line, work, summary, offer=False):
    """A task's console lines; with `offer` (a dry run that found something
    to change) the line that nothing was changed and the hint that B makes
    those changes come before the last."""
    return ([(PROGRESS, first), (PROGRESS, count_line)] + [(NORMAL, w) for w in work]
            + [(DONE, "Done!"), (SUMMARY, summary)]
            + ([(NORMAL, walk.NOTHING_CHANGED_LINE), (HINT, walk.OFFER_LINE)] if offer else [])
            + [(HINT, walk.FINISHED_LINE)])


DRY_ONLY = [(NORMAL, walk.NOTHING_CHANGED_LINE), (HINT, walk.OFFER_LINE)]


def real_lines(case):
    """The console lines of the case's real run: its own, or its dry run's
    without the line that nothing was changed and the offer to make the
    changes."""
    return case.get("real", [line for line in case["dry"] if line not in DRY_ONLY])


def wrote(*names):
    return [f"Wrote /mnt/sd/game/{n}.ini" for n in names]


GAME = "mnt/sd/game/"

# Each case: the task's item in the task menu, the location's item in the
# location menu (make task only), the same task on kestrom-cli's command
# line, the console lines of the dry run and of the real run, and the real
# run's files: added, appended-to (old bytes + appended bytes) and removed,
# relative to the card's root. The device, on FAT, takes tools/HEXDUMP.GPE
# for a program, and so does the make task on any card; a new file names
# the image that is there (orbit's a.png, its folder's first), and one
# whose name had to differ names its folder too ("racer (arcade)").
CASES = {
    "make_game": {
        "task": 0, "location": 0, "cli": ["make", "game"],
        "dry": task_lines("Reading current INI files", "Found 6 good INI files",
                          wrote("snake", "HEXDUMP", "hexview", "orbit", "drift", "racer-1"),
                          "Wrote 6 INI files", offer=True),
        "added": {
            GAME + "snake.ini": ini("snake", "/snake.gpe", "/snake.png"),
            GAME + "HEXDUMP.ini": ini("HEXDUMP", "/tools/HEXDUMP.gpe", "/tools/HEXDUMP.png"),
            GAME + "hexview.ini": ini("hexview", "/tools/hexview.gpe", "/tools/hexview.png"),
            GAME + "orbit.ini": ini("orbit", "/orbit/orbit.gpe", "/orbit/a.png"),
            GAME + "drift.ini": ini("drift", "/drift/drift.gpe", "/drift/drift.png"),
            GAME + "racer-1.ini": ini("racer (arcade)", "/arcade/racer.gpe", "/arcade/racer.png"),
        },
    },
    "make_card": {
        "task": 0, "location": 1, "cli": ["make", "sd"],
        # The run ends with MENU in the location menu.
        "exit_from_locations": True,
        # The two drifts get drift.ini and drift-1.ini; the dry run keeps the
        # names it would have taken, so it reports the same.
        "dry": task_lines("Reading current INI files", "Found 6 good INI files",
                          wrote("setup", "snake", "HEXDUMP", "hexview", "orbit", "drift", "racer-1",
                                "drift-1"),
                          "Wrote 8 INI files", offer=True),
        "added": {
            GAME + "setup.ini": ini("setup", "/../setup.gpe", "/../setup.png"),
            GAME + "snake.ini": ini("snake", "/../game/snake.gpe", "/../game/snake.png"),
            GAME + "HEXDUMP.ini": ini("HEXDUMP", "/../game/tools/HEXDUMP.gpe",
                                      "/../game/tools/HEXDUMP.png"),
            GAME + "hexview.ini": ini("hexview", "/../game/tools/hexview.gpe", "/../game/tools/hexview.png"),
            GAME + "orbit.ini": ini("orbit", "/../game/orbit/orbit.gpe", "/../game/orbit/a.png"),
            GAME + "drift.ini": ini("drift", "/../game/drift/drift.gpe", "/../game/drift/drift.png"),
            GAME + "racer-1.ini": ini("racer (arcade)", "/../game/arcade/racer.gpe",
                                      "/../game/arcade/racer.png"),
            GAME + "drift-1.ini": ini("drift (apps)", "/../apps/drift/drift.gpe",
                                      "/../apps/drift/drift.png"),
        },
    },
    "make_nand": {
        "task": 0, "location": 2, "cli": ["make", "nand"],
        # The location menu is left once with X before the location is chosen.
        "cancel_first": True,
        "dry": task_lines("Reading current INI files", "Found 6 good INI files",
                          wrote("blaster-1", "wave"), "Wrote 2 INI files", offer=True),
        "added": {
            GAME + "blaster-1.ini": ini("blaster (demos)", "/../../nand/demos/blaster.gpe",
                                        "/../../nand/demos/blaster.png"),
            GAME + "wave.ini": ini("wave", "/../../nand/demos/wave/wave.gpe",
                                   "/../../nand/demos/wave/wave.png"),
        },
    },
    "icons": {
        "task": 1, "cli": ["icons"],
        "dry": task_lines("Reading INI files", "Found 9 INI files", [
            "Updated cavern.ini - cavern/icon.png",
            "Updated ghost.ini - orbit/a.png",
            "Updated notes.ini - notes/notes.png",
            "Updated puzzle.ini - .//puzzle.png",
            "Updated tetra.ini - /../../nand/tetra.png",
        ], "Found 5 icons", offer=True),
        "appended": {
            GAME + "cavern.ini": b'icon="/cavern/icon.png"\n',
            GAME + "ghost.ini": b'icon="/orbit/a.png"\n',
            # Its last line had no line feed: one goes first, so the path
            # line stays whole.
            GAME + "notes.ini": b'\nicon="/notes/notes.png"\n',
            GAME + "puzzle.ini": b'icon="/.//puzzle.png"\n',
            GAME + "tetra.ini": b'icon="//../../nand/tetra.png"\n',
        },
    },
    "delete": {
        "task": 2, "cli": ["delete"],
        # The run ends through the "Exit" item instead of MENU.
        "exit_item": True,
        "dry": task_lines("Reading INI files", "Found 9 INI files",
                          ["Deleted broken.ini", "Deleted ghost.ini", "Deleted racer.ini"],
                          "Deleted 3 useless INI files", offer=True),
        "removed": [GAME + "broken.ini", GAME + "ghost.ini", GAME + "racer.ini"],
    },
}

# The task menu's item of "Undo last run" (after make, icons and delete).
UNDO_TASK = 3


def undo_lines(case):
    """The console lines of "Undo last run" right after the case's make run:
    each INI file it wrote removed, in the run's order."""
    written = [text.rsplit("/", 1)[1] for font, text in case["dry"]
               if font == NORMAL and text.startswith("Wrote ")]
    return task_lines("Reading the undo journal",
                      f"Taking back: Make INI files ({len(written)} changes)",
                      [f"Removed {name}" for name in written], f"Undid {len(written)} changes")


# On FAT cards, which ignore letter case, the INI files' endings count in
# any letters too: the demo card's OLD.INI is an INI file (its program is
# missing).
FAT_CHANGES = {
    "icons": {"count": "Found 10 INI files"},
    "delete": {"count": "Found 10 INI files", "before": "Deleted broken.ini",
               "line": "Deleted OLD.INI", "removed": [GAME + "OLD.INI"]},
}


def case_for(name, fat):
    """The case as it runs on the demo card, on FAT cards when `fat`."""
    case = dict(CASES[name])
    change = FAT_CHANGES.get(name) if fat else None
    if not change:
        return case
    dry = list(case["dry"])
    if "count" in change:
        dry[1] = (PROGRESS, change["count"])
    if "line" in change:
        dry.insert(dry.index((NORMAL, change["before"])), (NORMAL, change["line"]))
        work = sum(1 for line in dry if line[0] == NORMAL and line not in DRY_ONLY)
        at = [font for font, _ in dry].index(SUMMARY)
        summary = dry[at][1]
        dry[at] = (SUMMARY, summary.split(" ", 1)[0] + f" {work} " + summary.split(" ", 2)[2])
    case["dry"] = dry
    case["added"] = {**case.get("added", {}), **change.get("added", {})}
    case["removed"] = case.get("removed", []) + change.get("removed", [])
    return case


# The framework's lines around the state run.
MODULES_UP = ["conf", "sdl", "hw", "time", "screen", "blit", "fps", "input", "sound", "math",
              "fix", "font", "mem"]
MODULES_DOWN = ["mem", "sound", "input", "font", "screen", "blit", "time", "hw", "sdl"]
OPENING = r"zel: Opening Kestrom 1\.1 by Odrin, compiled [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"


def start_lines():
    lines = []
    for m in MODULES_UP:
        lines += [f"zel: Setting {m}", f"zel: {m} set"]
    return lines + ["zel: Opening Main()"]


def end_lines():
    lines = ["zel: Main() closed"]
    for m in MODULES_DOWN:
        lines += [f"zel: Freeing {m}", f"zel: {m} freed"]
    return lines + ["zel: Closing Kestrom - see you next time.", "zel: Calling gp2xmenu"]
