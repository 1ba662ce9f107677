#!/usr/bin/env python3
"""A scripted tour of Kestrom on a demo card, under a private Xvfb.

Usage: tools/tour.py --kestrom BIN --cli BIN --out DIR [--card DIR]

Starts the program on a fresh demo card (tools/demo_card.py), presses keys
the way a person does (each held for a few frames, with pauses between),
saves a PNG of every screen it passes through into DIR (01-splash.png, ...),
and at the end prints the INI files that the tasks wrote, changed and
deleted. The tasks are the task menu's, as kestrom-cli's usage lists them
(BIN --help). Route: the splash; the task menu, browsed item by item; a dry
run of "Make INI files" on the whole card, and B on its finished screen to
make those changes; SELECT (safety off); every task in the menu's order
(Make INI files in the game folder), the last of them "Undo last run",
which takes back the run before it; MENU to leave.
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

LOCATION_NAMES = ["game-folder", "whole-card", "nand"]


def show_console(walker, program, start, name):
    """Waits for the finished screen of a run whose lines start at `start`,
    saves it and prints the lines."""
    program.wait_line(walk.FINISHED_LINE, after=start)
    lines = program.lines()[start:]
    image = program.settled(lambda im: screens.screen_kind(im, walker.art) == "console",
                            what="the task's console")
    walker.save(image, name)
    print(f"-- {name}:")
    for line in lines:
        print(f"   {line}")
    return lines


def run_task(walker, program, tasks, task, location=None, label="", apply=False):
    """From the task menu with item 0 selected: runs one task, shows its
    console (and with `apply`, B on the finished screen of its dry run, and
    the console of the changes made), and comes back to the task menu."""
    walker.move_to(task, walker.front)
    if location is not None:
        program.press("B")
        walker.locations(0, "location-menu")
        walker.move_to(location, walker.locations)
    start = len(program.lines())
    program.press("B")
    name = tasks[task][0] + ("-" + LOCATION_NAMES[location] if location is not None else "")
    lines = show_console(walker, program, start, f"{name}{label}")
    if apply and walk.OFFER_LINE in lines:
        start = len(program.lines())
        program.press("B")
        show_console(walker, program, start, f"{name}{label}-made")
    program.press("MENU")
    walker.front(0, "task-menu")


def tour(kestrom, cli, out, card, art_path):
    art = screens.Artwork(art_path)
    scratch = tempfile.mkdtemp(prefix="kestrom_tour_")
    if card is None:
        card = os.path.join(scratch, "card")
        demo_card.build(card)
    before = xdrive.snapshot(card)
    work = os.path.join(scratch, "run")
    os.makedirs(work)
    print(f"tour: demo card in {card}, screenshots in {out}/")
    with xdrive.Display() as display, xdrive.Program(display, [kestrom], card, work) as program:
        menus = walk.read_menus(cli)
        walker = walk.Walker(program, art, out, menus, strict=False)
        program.find_window()
        walker.splash()
        walker.front(0, "task-menu")
        tasks = menus.tasks
        # Down through every item (the tasks, then Exit) and back to the first.
        for _ in range(len(tasks)):
            program.press("DOWN")
            image = walker.front(None, "task-menu-item{}")
        walker.move_to(0, walker.front,
                       screens.selected_item(image, walker.art, menus.task_items))
        run_task(walker, program, tasks, 0, 1, "-safety-on", apply=True)
        program.press("SELECT")
        walker.front(0, "task-menu-safety-off")
        for index, (word, takes_location) in enumerate(tasks):
            run_task(walker, program, tasks, index, 0 if takes_location else None)
        program.press("MENU")
        code = program.wait_exit()
        print(f"tour: kestrom ended with exit code {code}; its last lines:")
        for line in program.lines()[-3:]:
            print(f"   {line}")
    print("tour: what the tasks did to the card:")
    sys.stdout.write(xdrive.describe_changes(before, xdrive.snapshot(card)))
    shots = sorted(n for n in os.listdir(out) if n.endswith(".png"))
    print(f"tour: {len(shots)} screenshots in {out}/: {', '.join(shots)}")
    shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrom", required=True)
    parser.add_argument("--cli", required=True, help="kestrom-cli, which names the tasks")
    parser.add_argument("--out", required=True)
    parser.add_argument("--card", help="an existing card to use instead of a fresh demo card")
    args = parser.parse_args()
    missing = xdrive.missing_tools()
    if missing:
        print(f"tour: missing {', '.join(missing)} (scripts/tour.sh installs them)", file=sys.stderr)
        return 1
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        tour(os.path.abspath(args.kestrom), os.path.abspath(args.cli), os.path.abspath(args.out),
             args.card, os.path.join(here, "assets", "ini.png"))
    except xdrive.DriveError as problem:
        print(f"tour: stopped: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
