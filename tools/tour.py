#!/usr/bin/env python3
"""A scripted tour of Kestrom on a demo card, under a private Xvfb.

Usage: tools/tour.py --kestrom BIN --out DIR [--card DIR]

Starts the program on a fresh demo card (tools/demo_card.py), presses keys
the way a person does (each held for a few frames, with pauses between),
saves a PNG of every screen it passes through into DIR (01-splash.png, ...),
and at the end prints the INI files that the tasks wrote, changed and
deleted. Route: the splash; the task menu, browsed item by item; a dry run
of "Make INI files" on the whole card; SELECT (safety off); "Make INI
files" in the game folder, "Find missing icons", "Delete unused INI files";
MENU to leave.
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_card  # noqa: E402
import screens  # noqa: E402
import walk  # noqa: E402
import xdrive  # noqa: E402

TASK_NAMES = ["make", "icons", "delete"]
LOCATION_NAMES = ["game-folder", "whole-card", "nand"]


def run_task(walker, program, task, location=None, label=""):
    """From the task menu with item 0 selected: runs one task, shows its
    console, and comes back to the task menu."""
    walker.move_to(task, walker.front)
    if location is not None:
        program.press("B")
        walker.locations(0, "location-menu")
        walker.move_to(location, walker.locations)
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    lines = program.lines()[start:]
    name = TASK_NAMES[task] + ("-" + LOCATION_NAMES[location] if location is not None else "")
    image = program.settled(lambda im: screens.screen_kind(im, walker.art) == "console")
    walker.save(image, f"{name}{label}")
    print(f"-- {name}{label}:")
    for line in lines:
        print(f"   {line}")
    program.press("MENU")
    walker.front(0, "task-menu")


def tour(kestrom, out, card, art_path):
    art = screens.Artwork(art_path)
    scratch = tempfile.mkdtemp(prefix="kestrom_tour_")
    if card is None:
        card = os.path.join(scratch, "card")
        demo_card.build(card)
    before = xdrive.snapshot(card)
    work = os.path.join(scratch, "run")
    os.makedirs(work)
    display = xdrive.Display()
    program = xdrive.Program(display, [kestrom], card, work)
    walker = walk.Walker(program, art, out, strict=False)
    try:
        print(f"tour: demo card in {card}, screenshots in {out}/")
        program.find_window()
        walker.splash()
        walker.front(0, "task-menu")
        for item in (1, 2, 3):
            program.press("DOWN")
            walker.front(item, f"task-menu-item{item + 1}")
        program.press("DOWN")  # wraps around to the first item
        walker.front(0, "task-menu")
        run_task(walker, program, 0, 1, "-safety-on")
        program.press("SELECT")
        walker.front(0, "task-menu-safety-off")
        run_task(walker, program, 0, 0)
        run_task(walker, program, 1)
        run_task(walker, program, 2)
        program.press("MENU")
        code = program.wait_exit()
        print(f"tour: kestrom ended with exit code {code}; its last lines:")
        for line in program.lines()[-3:]:
            print(f"   {line}")
    finally:
        program.stop()
        display.close()
    print("tour: what the tasks did to the card:")
    sys.stdout.write(xdrive.describe_changes(before, xdrive.snapshot(card)))
    shots = sorted(n for n in os.listdir(out) if n.endswith(".png"))
    print(f"tour: {len(shots)} screenshots in {out}/: {', '.join(shots)}")
    shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrom", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--card", help="an existing card to use instead of a fresh demo card")
    args = parser.parse_args()
    missing = xdrive.missing_tools()
    if missing:
        print(f"tour: missing {', '.join(missing)} (scripts/tour.sh installs them)", file=sys.stderr)
        return 1
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        tour(os.path.abspath(args.kestrom), os.path.abspath(args.out), args.card,
             os.path.join(here, "assets", "ini.png"))
    except xdrive.DriveError as problem:
        print(f"tour: stopped: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
