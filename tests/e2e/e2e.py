#!/usr/bin/env python3
"""End-to-end test of the real kestrom program under Xvfb.

Usage: e2e.py --kestrom BIN --cli BIN --source DIR --out DIR [--slow FACTOR] [--fat] CASE
       e2e.py --kestrom BIN --cli BIN --source DIR --out DIR [--slow FACTOR] DRIVE
       e2e.py --kestrom BIN --cli BIN --source DIR --out DIR --valgrind SUPPRESSIONS ROUTE

A CASE (see expected.py) runs one task on a fresh demo card, driven by
xdotool key presses: first with the safety switch on, then, after SELECT,
with it off. It checks the card byte for byte after each run, the console
lines on standard output and on the screen, every screen's layout, and the
49 framework lines of a normal run. With --cli, kestrom-cli then runs the
same task on fresh demo cards, dry and with --write, the card given once by
KESTROM_ROOT and once by --sd and --nand: each must print the lines the
program printed for that run (without its hint line), exit with 0 and leave
the card as the program left it. With --fat the cards are FAT32 file
systems (the SD card and the internal memory, mounted in user space) given
to the program with --sd and --nand, as from a card reader. "apply_undo"
runs Make INI files on the whole card with the safety switch on, presses B
on its finished screen (the changes shown are made, and with --cli the
card must be as kestrom-cli --write make sd leaves a fresh demo card), then
SELECT and "Undo last run" (the card as it was). "scroll" runs
the make task on a demo card with 30 more programs, so that its report is
longer than the screen, scrolls the finished screen with Up and Down
(presses and held keys) and checks on each screen which lines of the report
the console rows show and where the scroll bar stands; then a short task
starts on an empty console. "page" does the same with 100 more programs
and the paging keys: Page Up and Page Down pressed, Home and End, and the
page keys held for a second, which go on to the start and the end; it also
reads the window's title. "quit_splash", "quit_finished" and
"close_finished" end the program with a quit request: SIGINT (Ctrl-C) during
the splash or on a task's finished screen, or the window's close button on
the finished screen; each run must end by itself with exit status 0,
nothing on standard error and the normal shut-down lines. Every menu screen
on the way must show the PC's footer. With --valgrind the program runs
under valgrind along a ROUTE ("tour": every task, then the Exit item;
"quit": a quit request in the task menu; "finished": SIGINT on a task's
finished screen) and must end without a leak or a bad access.
--slow multiplies every wait, for a program that runs slower than natively
(under an emulator). Screenshots go to --out/CASE. Exits 77 (skipped) when the X tools are
missing, 1 with a message on any failure.
"""
import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import demo_card  # noqa: E402
import fatcard  # noqa: E402
import expected  # noqa: E402
import screens  # noqa: E402
import walk  # noqa: E402
import xdrive  # noqa: E402

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(got, want, what):
    if got != want:
        raise Failure(f"{what}:\n  got      {got!r}\n  expected {want!r}")


def expected_card(before, case):
    after = dict(before)
    after.update(case.get("added", {}))
    for path, tail in case.get("appended", {}).items():
        after[path] = before[path] + tail
    for path in case.get("removed", []):
        del after[path]
    return after


def check_card(card, want, what):
    got = xdrive.snapshot(card)
    added, changed, removed = xdrive.card_changes(want, got)
    check(not (added or changed or removed),
          f"{what}: the card differs from what the task should leave: "
          f"unexpected files {added}, different bytes {changed}, missing {removed}" +
          "".join(f"\n  {p}: {got[p]!r}\n  {' ' * len(p)}  expected {want[p]!r}" for p in changed))


def task_lines(lines, start):
    """The console echo lines written from index start to the task's end."""
    end = lines.index(walk.FINISHED_LINE, start)
    return lines[start:end + 1]


# What the safety bar says after its word: with the switch on, off, and on
# the console of the changes a dry run offered, made with B.
SAFETY_ON, SAFETY_OFF = " - Files will not be written", " - Files will be written"
SAFETY_MADE = " - The changes shown were made"


def run_task(walker, program, case, safety, lines_want):
    """From the task menu (selection on item 0): runs the case's task and
    checks its console, then returns to the task menu."""
    name = f"safety-{safety}"
    walker.move_to(case["task"], walker.front)
    if "location" in case:
        program.press("B")
        walker.locations(0, f"{name}-locations")
        if case.get("cancel_first") and safety == "on":
            program.press("X")
            walker.front(0, f"{name}-back-to-task-menu")
            walker.move_to(case["task"], walker.front)
            program.press("B")
            walker.locations(0, f"{name}-locations")
        walker.move_to(case["location"], walker.locations)
    start = len(program.lines())
    program.press("B")
    image = walker.console(start, [font for font, _ in lines_want], f"{name}-console")
    lines = task_lines(program.lines(), start)
    check_equal(lines, [text for _, text in lines_want],
                f"console lines with the safety switch {safety}")
    hints = (walk.NOTHING_CHANGED_LINE, walk.OFFER_LINE, walk.FINISHED_LINE)
    return image, [line for line in lines if line not in hints]


def drive_case(walker, program, case, card, fresh):
    """The task with the safety switch on, SELECT, the task again, then leave.
    Returns each run's task lines (without the hint) and the card after it,
    by the kestrom-cli flags of the same run."""
    program.find_window()
    check_equal(program.title(), "Kestrom 1.1", "the window's title")
    walker.splash()
    menu = walker.front(0, "task-menu")
    on = walker.safety_extent(menu, "menu")
    walker.expect_safety(menu, "menu", "ON", SAFETY_ON, "the task menu")

    console_on, lines_on = run_task(walker, program, case, "on", case["dry"])
    check_card(card, fresh, "with the safety switch on")
    runs = {(): (lines_on, xdrive.snapshot(card))}
    program.press("MENU")
    walker.front(0, "task-menu-again")

    program.press("SELECT")
    menu = walker.front(0, "safety-off")
    off = walker.safety_extent(menu, "menu")
    check(off[1] < on[1], f"the safety bar text did not change to OFF ({on} then {off})")
    walker.expect_safety(menu, "menu", "OFF", SAFETY_OFF, "the task menu after SELECT")

    console_off, lines_off = run_task(walker, program, case, "off", expected.real_lines(case))
    check_card(card, expected_card(fresh, case), "with the safety switch off")
    runs[("--write",)] = (lines_off, xdrive.snapshot(card))
    walker.expect_safety(console_off, "console", "OFF", SAFETY_OFF, "the real run's console")
    walker.expect_safety(console_on, "console", "ON", SAFETY_ON, "the dry run's console")
    program.press("MENU")
    walker.front(0, "task-menu-last")

    if case.get("exit_item"):
        walker.move_to(walker.menus.task_items - 1, walker.front)
        program.press("B")
    elif case.get("exit_from_locations"):
        program.press("B")
        walker.locations(0, "leaving-locations")
        program.press("MENU")
    else:
        program.press("MENU")
    check_equal(program.wait_exit(), 0, "exit code")
    check_run_lines(program.lines(), case)
    return runs


# What kestrom-cli says on standard error after a dry run that found
# something to do, and the line its dry runs open with.
DRY_RUN_NOTE = (b"kestrom-cli: a dry run: nothing was changed; run it again with --write to "
                b"make these changes\n")
DRY_RUN_LINE = "A dry run: nothing on the card is changed (--write makes the changes)"
# kestrom-cli's dry run speaks as a preview: its words for the device's.
PREVIEW_WORDS = [("Would write ", "Wrote "), ("Would delete ", "Deleted "),
                 ("Would undo ", "Undid ")]


def in_device_words(lines):
    """kestrom-cli's lines as the device's console words them: without the
    dry run's first line, each preview as the line of the change made."""
    device = []
    for line in lines:
        if line == DRY_RUN_LINE:
            continue
        for preview, done in PREVIEW_WORDS:
            if line.startswith(preview):
                line = done + line[len(preview):]
        m = re.fullmatch(r"Would add the icon (.*) to (.*)", line)
        if m:
            line = f"Updated {m.group(2)} - {m.group(1)}"
        elif line.startswith("Would add "):
            line = "Found " + line[len("Would add "):]
        device.append(line)
    return device


def compare_cli(cli, case, runs, scratch, slow):
    """kestrom-cli on a fresh demo card for each of the program's runs and
    each way of naming the card: the program's lines (in the device's words
    and paths, --device-paths), status 0, on standard error only the note
    after a dry run (every case finds something to do), and the card the
    program left."""
    for flags, (lines_want, card_want) in runs.items():
        for way in ("KESTROM_ROOT", "--sd"):
            card = os.path.join(scratch, f"cli{len(flags)}{way.strip('-')}")
            demo_card.build(card)
            env = {k: v for k, v in os.environ.items() if k != "KESTROM_ROOT"}
            options = []
            if way == "KESTROM_ROOT":
                env["KESTROM_ROOT"] = card
            else:
                options = ["--sd", os.path.join(card, "mnt/sd"), "--nand", os.path.join(card, "mnt/nand")]
            argv = [cli, "--device-paths"] + options + list(flags) + case["cli"]
            what = f"{' '.join(['kestrom-cli'] + list(flags) + case['cli'])} (card by {way})"
            result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=120 * slow)
            check_equal(result.returncode, 0, f"{what}: exit status")
            note = b"" if flags else DRY_RUN_NOTE
            check_equal(result.stderr, note, f"{what}: standard error")
            text = result.stdout.decode("utf-8", "replace")
            check(text.endswith("\n"), f"{what}: the output does not end with a line feed: {text!r}")
            lines = text.split("\n")[:-1]
            check_equal(lines[0] == DRY_RUN_LINE, not flags, f"{what}: the dry run's first line")
            check_equal(in_device_words(lines), lines_want, f"{what}: lines against the program's")
            check_card(card, card_want, what)


def run_on_demo_card(name, kestrom, menus, source, out, slow, drive, extra_programs=(), fat=False,
                     after=None):
    """One run of the program on a fresh demo card (with extra programs
    under the game folder), driven by drive(walker, program, card, fresh),
    fresh being the card's files before the run; then after(scratch, what
    drive returned), when given. The card is named by KESTROM_ROOT; with
    `fat` the SD card and the internal memory are FAT32 file systems given
    with --sd and --nand, as from a card reader. Screenshots go to out/name
    (out/fat_name). On a failure the screen, the output so far and the run
    folder are kept for a look."""
    art = screens.Artwork(os.path.join(source, "assets", "ini.png"))
    scratch = tempfile.mkdtemp(prefix=f"kestrom_e2e_{name}_")
    card = os.path.join(scratch, "card")
    work = os.path.join(scratch, "run")
    os.makedirs(work)
    with contextlib.ExitStack() as mounts:
        argv, root = [kestrom], card
        if fat:
            for part in ("sd", "nand"):
                folder = os.path.join(card, "mnt", part)
                os.makedirs(folder)
                image = os.path.join(scratch, f"{part}.fat32")
                mounts.enter_context(fatcard.FatCard(folder, image))
                argv += [f"--{part}", folder]
            root = None
        demo_card.build(card)
        for rel in extra_programs:
            demo_card.put(os.path.join(card, "mnt/sd/game", rel),
                          demo_card.program_bytes(os.path.basename(rel)[:-4]))
        fresh = xdrive.snapshot(card)
        with xdrive.Display() as display, \
                xdrive.Program(display, argv, root, work, slow=slow) as program:
            walker = walk.Walker(program, art, os.path.join(out, ("fat_" if fat else "") + name),
                                 menus)
            try:
                result = drive(walker, program, card, fresh)
            except BaseException:
                if program.last_picture is not None:
                    print(f"the screen then: {walker.save(program.last_picture, 'failed-wait')}",
                          file=sys.stderr)
                print(f"standard output so far:\n{program.output()}", file=sys.stderr)
                print(f"run folder kept in {scratch}", file=sys.stderr)
                raise
    if after is not None:
        try:
            after(scratch, result)
        except BaseException:
            print(f"the cards kept in {scratch}", file=sys.stderr)
            raise
    shutil.rmtree(scratch)
    on = " on FAT cards" if fat else ""
    compared = ", and kestrom-cli gave the same" if after is not None else ""
    print(f"e2e {name}{on}: passed{compared}; screenshots in {walker.shots_dir}")


def run_case(name, kestrom, menus, cli, source, out, slow, fat):
    """One case, then kestrom-cli against the program's runs when given."""
    case = expected.case_for(name, fat)
    compare = None
    if cli is not None:
        def compare(scratch, runs):
            compare_cli(cli, case, runs, scratch, slow)
    run_on_demo_card(name, kestrom, menus, source, out, slow,
                     lambda walker, program, card, fresh:
                     drive_case(walker, program, case, card, fresh), fat=fat, after=compare)


SCROLL_PROGRAMS = [f"many/m{i:02d}.gpe" for i in range(30)]
PAGE_PROGRAMS = [f"many/m{i:03d}.gpe" for i in range(100)]


def long_report(lines, start, programs):
    """The make task's report in the game folder of a card with `programs`
    added, checked against the demo's own case plus the added programs;
    returns the lines and their fonts."""
    report = task_lines(lines, start)
    demo = expected.CASES["make_game"]["dry"]
    work = sorted(expected.wrote(*[p[5:-4] for p in programs])
                  + [text for font, text in demo if text.startswith("Wrote /")])
    # After the written lines: Done!, the count, that nothing was changed,
    # the offer and the hint.
    check_equal(sorted(report[2:-5]), work, "the written lines of the long report")
    want = expected.task_lines(demo[0][1], demo[1][1], report[2:-5],
                               f"Wrote {len(work)} INI files", offer=True)
    check_equal(report, [text for _, text in want], "the long report")
    return report, [font for font, _ in want]


def finished_long_report(walker, program, programs):
    """From the start: the make task in the game folder, up to its finished
    screen. Returns a check of a view: view(name, first line wanted (None:
    any), whether the scroll bar shows) checks the console rows against the
    report and the scroll bar's thumb, and returns the first line shown;
    and the index of the first line of the last view."""
    program.find_window()
    walker.splash()
    walker.front(0, "task-menu")
    program.press("B")
    walker.locations(0, "locations")
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    report, fonts = long_report(program.lines(), start, programs)
    last = len(report) - screens.CONSOLE_LINES_SHOWN
    # The thumb is as long against the bar as the view against the report.
    thumb_rows = screens.BAR_ROWS * screens.CONSOLE_LINES_SHOWN // len(report)

    def view(name, want, bar=True):
        first, image = walker.console_view(report, fonts, name, scroll_bar=bar)
        if want is not None:
            check_equal(first, want, f"{name}: the first line shown")
        thumb = screens.scroll_thumb(image)
        if bar:
            check_equal(thumb, ((screens.BAR_ROWS - thumb_rows) * first // last, thumb_rows),
                        f"{name}: the scroll bar's thumb (first row, rows)")
        else:
            check_equal(thumb, None, f"{name}: no scroll bar")
        return first

    return view, last


def leave_from_the_task_menu(walker, program):
    """MENU on the finished screen, then MENU in the task menu: exit 0."""
    program.press("MENU")
    walker.front(0, "task-menu-last")
    program.press("MENU")
    check_equal(program.wait_exit(), 0, "exit code")


def drive_scroll(walker, program):
    """The long report: its first view, Up pressed, held to the top, Down
    pressed to the middle, held a while, held to the end; then MENU and a
    short task, which starts on an empty console."""
    view, last = finished_long_report(walker, program, SCROLL_PROGRAMS)
    view("first-view", last, bar=False)
    for _ in range(5):
        program.press("UP")
    view("up-5", last - 5)
    program.hold("UP", 8 * program.slow)  # 17 lines at 5 a second, then the top holds
    view("top", 0)
    for _ in range(last // 2):
        program.press("DOWN")
    middle = view("middle", last // 2)
    program.hold("DOWN", 1.0)
    moved = view("held-down-a-second", None) - middle
    check(2 <= moved <= 8, f"Down held for a second moved {moved} lines (a line every 6 frames)")
    program.hold("DOWN", 8 * program.slow)
    view("end", last)
    program.press("MENU")
    walker.front(0, "task-menu-again")

    walker.move_to(2, walker.front)
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    short = task_lines(program.lines(), start)
    check_equal(short, [text for _, text in expected.CASES["delete"]["dry"]], "the short report")
    first, _ = walker.console_view(short, [font for font, _ in expected.CASES["delete"]["dry"]],
                                   "short-report", scroll_bar=False)
    check_equal(first, 0, "the short report's first line shown")
    leave_from_the_task_menu(walker, program)


def drive_page(walker, program):
    """A report of six pages and more: Page Up twice from the end, Home,
    Page Down, End, Page Up held for a second and a half (a page, then the
    start), Page Down held as long (a page, then the end), Page Down at the
    end; then MENU twice. A page is the console's 18 lines."""
    view, last = finished_long_report(walker, program, PAGE_PROGRAMS)
    page = screens.CONSOLE_LINES_SHOWN
    check_equal(program.title(), "Kestrom 1.1", "the window's title")
    view("first-view", last, bar=False)
    steps = [("L", "page-up", last - page), ("L", "page-up-again", last - 2 * page),
             ("HOME", "home", 0), ("R", "page-down", page), ("END", "end", last)]
    for key, name, want in steps:
        program.press(key)
        view(name, want)
    # Held for a second at the program's frame rate, whatever it runs at.
    program.hold("L", 1.5 * program.slow)
    view("page-up-held", 0)
    program.hold("R", 1.5 * program.slow)
    view("page-down-held", last)
    program.press("R")
    view("page-down-at-the-end", last)
    leave_from_the_task_menu(walker, program)


def run_long_report(name, drive, programs, kestrom, menus, source, out, slow):
    run_on_demo_card(name, kestrom, menus, source, out, slow,
                     lambda walker, program, card, fresh: drive(walker, program),
                     extra_programs=programs)


def drive_quit(walker, program, where, how):
    """A quit request `how` ("interrupt": SIGINT; "close": the window's close
    button) during the splash or on the finished screen of a dry run of the
    delete task; the program must end by itself, as after a quit in a menu:
    exit status 0, nothing on standard error, the task's lines and then the
    normal shut-down lines."""
    program.find_window()
    task = []
    if where == "finished":
        walker.splash()
        walker.front(0, "task-menu")
        walker.move_to(2, walker.front)
        start = len(program.lines())
        program.press("B")
        task = expected.CASES["delete"]["dry"]
        walker.console(start, [font for font, _ in task], "finished-screen")
    getattr(program, {"interrupt": "interrupt", "close": "close_window"}[how])()
    check_equal(program.wait_exit(), 0, f"exit status after the quit ({how}, {where})")
    lines = program.lines()
    check(lines and re.fullmatch(expected.OPENING, lines[0]), f"opening line: {lines[:1]}")
    check_equal(lines[1:], expected.start_lines() + [t for _, t in task] + expected.end_lines(),
                "standard output of the whole run")
    with open(program.stderr_path, "rb") as err:
        check_equal(LSAN_SUPPRESSIONS.sub(b"", err.read()), b"", "standard error")


# In the sanitizer build LeakSanitizer lists, on standard error at the exit,
# the system libraries' own allocations that tests/lsan.supp lets pass; that
# list is no message of the program's.
LSAN_SUPPRESSIONS = re.compile(rb"-+\nSuppressions used:\n.*?-+\n\n?", re.S)

QUIT_DRIVES = {"quit_splash": ("splash", "interrupt"), "quit_finished": ("finished", "interrupt"),
               "close_finished": ("finished", "close")}


def drive_apply_undo(walker, program, card, fresh):
    """Make INI files on the whole card with the safety switch on, then B on
    its finished screen: exactly the changes shown are made, with the real
    run's lines on a console of their own, the switch still on. Then SELECT
    and "Undo last run": the card is as it was. Returns the card as B left
    it."""
    case = expected.CASES["make_card"]
    program.find_window()
    walker.splash()
    walker.front(0, "task-menu")
    program.press("B")
    walker.locations(0, "locations")
    walker.move_to(case["location"], walker.locations)
    start = len(program.lines())
    program.press("B")
    walker.console(start, [font for font, _ in case["dry"]], "dry-run")
    check_equal(task_lines(program.lines(), start), [t for _, t in case["dry"]], "the dry run")
    check_card(card, fresh, "after the dry run")
    made = expected.real_lines(case)[2:]  # the opening lines belong to the dry run
    start = len(program.lines())
    program.press("B")
    shown = walker.console(start, [font for font, _ in made], "changes-made")
    check_equal(task_lines(program.lines(), start), [t for _, t in made], "the changes made")
    check_card(card, expected_card(fresh, case), "after B")
    # The switch is still on, and the bar says what the card holds now.
    walker.expect_safety(shown, "console", "ON", SAFETY_MADE, "the console of the changes made")
    applied = xdrive.snapshot(card)
    program.press("MENU")
    walker.front(0, "task-menu-again")
    program.press("SELECT")
    walker.front(0, "safety-off")
    walker.move_to(expected.UNDO_TASK, walker.front)
    start = len(program.lines())
    program.press("B")
    undo = expected.undo_lines(case)
    walker.console(start, [font for font, _ in undo], "undo")
    check_equal(task_lines(program.lines(), start), [t for _, t in undo], "the undo")
    check_card(card, fresh, "after Undo last run")
    program.press("MENU")
    walker.front(0, "task-menu-last")
    program.press("MENU")
    check_equal(program.wait_exit(), 0, "exit code")
    return applied


def compare_applied(cli, scratch, applied, slow):
    """kestrom-cli --write make sd on a fresh demo card leaves the card as B
    left the program's."""
    card = os.path.join(scratch, "cli-card")
    demo_card.build(card)
    env = dict(os.environ, KESTROM_ROOT=card)
    result = subprocess.run([cli, "--write"] + expected.CASES["make_card"]["cli"], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120 * slow)
    check_equal(result.returncode, 0, "kestrom-cli --write make sd: exit status")
    check_card(card, applied, "kestrom-cli --write make sd against B")


def run_drive(name, kestrom, menus, cli, source, out, slow):
    """One of the drives that are not a task case (DRIVES)."""
    if name == "apply_undo":
        after = None
        if cli is not None:
            def after(scratch, applied):
                compare_applied(cli, scratch, applied, slow)
        return run_on_demo_card(name, kestrom, menus, source, out, slow, drive_apply_undo, after=after)
    if name == "scroll":
        return run_long_report(name, drive_scroll, SCROLL_PROGRAMS, kestrom, menus, source, out, slow)
    if name == "page":
        return run_long_report(name, drive_page, PAGE_PROGRAMS, kestrom, menus, source, out, slow)
    if name == "names":
        return run_on_demo_card(name, kestrom, menus, source, out, slow,
                                lambda walker, program, card, fresh:
                                drive_names(walker, program, card, fresh, cli),
                                extra_programs=NAMES_PROGRAMS)
    if name == "no_card":
        return run_no_card(kestrom, menus, source, out, slow)
    where, how = QUIT_DRIVES[name]
    run_on_demo_card(name, kestrom, menus, source, out, slow,
                     lambda walker, program, card, fresh: drive_quit(walker, program, where, how))


# Programs whose names the fonts cannot draw as they are: letters with an
# accent, letters of no Latin alphabet, and ten long names that differ only
# at their end. Their folders come last in the walk (sibling folders are
# entered in reverse alphabetical order), so the finished screen shows them.
NAMES_PROGRAMS = (["ab-names/Caf\u00e9.gpe", "ab-names/\u00d1and\u00fa.gpe", "ab-names/\u65e5\u672c.gpe"]
                  + [f"aa-long/A Rather Long Program Name That Goes On Number {n}.gpe"
                     for n in range(1, 11)])


def drive_names(walker, program, card, fresh, cli):
    """Make INI files with the safety switch on, on a card with programs of
    such names: every console row shows its line as the fonts can draw it
    (accented letters as their base letter, others as "?", long lines cut in
    their middle, so the ten long names stay ten); then "Card status", whose
    lines kestrom-cli status prints too."""
    program.find_window()
    walker.splash()
    walker.front(0, "task-menu")
    program.press("B")
    walker.locations(0, "locations")
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    report = task_lines(program.lines(), start)
    names = [line for line in report if line.startswith("Wrote /mnt/sd/game/")][-13:]
    check_equal(names[:3], ["Wrote /mnt/sd/game/Caf\u00e9.ini", "Wrote /mnt/sd/game/\u00d1and\u00fa.ini",
                            "Wrote /mnt/sd/game/\u65e5\u672c.ini"], "the names of the programs")
    art = walker.art
    drawn = [screens.fitted(art.glyphs(0), line) for line in names]
    check_equal(drawn[:3], ["Wrote /mnt/sd/game/Cafe.ini", "Wrote /mnt/sd/game/Nandu.ini",
                            "Wrote /mnt/sd/game/??.ini"], "the names as the console draws them")
    check_equal(len(set(drawn[3:])), 10, f"ten long names drawn as ten rows: {drawn[3:]}")
    for n, line in zip(sorted(range(1, 11), key=str), drawn[3:]):
        check("..." in line and line.endswith(f"Number {n}.ini"),
              f"a long name is cut in its middle, keeping its end: {line}")
    fonts = [expected.NORMAL if line.startswith("Wrote /") else font
             for line, font in zip(report, [expected.PROGRESS] * 2 + [expected.NORMAL] * len(report))]
    fonts[-5:] = [expected.DONE, expected.SUMMARY, expected.NORMAL, expected.HINT, expected.HINT]
    first, _ = walker.console_view(report, fonts, "names-finished", scroll_bar=False)
    check_equal(first, len(report) - screens.CONSOLE_LINES_SHOWN, "the finished screen's view")
    program.press("MENU")
    walker.front(0, "task-menu-again")
    walker.move_to(STATUS_TASK, walker.front)
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    status = task_lines(program.lines(), start)
    fonts = ([expected.PROGRESS] + [expected.SUMMARY] * (len(status) - 3)
             + [expected.DONE, expected.HINT])
    walker.console_view(status, fonts, "status", scroll_bar=False)
    check_card(card, fresh, "after the dry run and the status")
    if cli is not None:
        result = subprocess.run([cli, "--device-paths", "status"], env=dict(os.environ, KESTROM_ROOT=card),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        check_equal(result.returncode, 0, "kestrom-cli status: exit status")
        check_equal(result.stdout.decode().split("\n")[:-1], status[:-1],
                    "kestrom-cli status against the screen's")
    program.press("MENU")
    walker.front(0, "task-menu-last")
    program.press("MENU")
    check_equal(program.wait_exit(), 0, "exit code")


# The task menu's item of "Card status".
STATUS_TASK = 4


def run_no_card(kestrom, menus, source, out, slow):
    """The program without a card (no --sd, no KESTROM_ROOT) on a PC without
    /mnt/sd/game: after the splash, a screen that says so and how to name
    the card, in place of the task menu; MENU leaves with status 0."""
    if os.path.isdir("/mnt/sd/game"):
        print("SKIP: this machine has a /mnt/sd/game")
        return SKIP
    art = screens.Artwork(os.path.join(source, "assets", "ini.png"))
    scratch = tempfile.mkdtemp(prefix="kestrom_e2e_no_card_")
    lines = [(4, "No card found: there is no /mnt/sd/game"),
             (0, "Start Kestrom with the card's folder:"),
             (0, "  kestrom --sd DIR (a mounted card's root)"),
             (0, "  KESTROM_ROOT=DIR kestrom (a device's whole tree)"),
             (2, "Press ENTER to leave")]
    with xdrive.Display() as display, \
            xdrive.Program(display, [kestrom], None, scratch, slow=slow) as program:
        walker = walk.Walker(program, art, os.path.join(out, "no_card"), menus)
        program.find_window()
        walker.splash()
        program.wait_line(lines[-1][1])
        check_equal(program.lines()[-len(lines):], [t for _, t in lines], "the no-card lines")
        walker.console_view([t for _, t in lines], [f for f, _ in lines], "no-card", scroll_bar=False)
        program.press("MENU")
        check_equal(program.wait_exit(), 0, "exit code")
        check(program.lines()[-1] == "zel: Calling gp2xmenu", "the run did not end normally")
    shutil.rmtree(scratch)
    print(f"e2e no_card: passed; screenshots in {walker.shots_dir}")
    return 0


DRIVES = ["apply_undo", "scroll", "page", "names", "no_card"] + sorted(QUIT_DRIVES)


def check_run_lines(lines, case):
    """The 49 framework lines in order, the two tasks' echo between them."""
    check(lines and re.fullmatch(expected.OPENING, lines[0]), f"opening line: {lines[:1]}")
    real = expected.real_lines(case)
    want = (expected.start_lines() + [t for _, t in case["dry"]] + [t for _, t in real]
            + expected.end_lines())
    check_equal(lines[1:], want, "standard output of the whole run")
    check_equal(len([l for l in lines if l.startswith("zel: ")]), 49, "framework lines")


def valgrind_task(walker, program, task, location, lines, name, leave=True):
    """From the task menu: one task (and location), its console, then (when
    `leave`) MENU."""
    walker.move_to(task, walker.front)
    if location is not None:
        program.press("B")
        walker.locations(0, f"{name}-locations")
        walker.move_to(location, walker.locations)
    start = len(program.lines())
    program.press("B")
    walker.console(start, [font for font, _ in lines], name)
    if leave:
        program.press("MENU")
        walker.front(0, f"{name}-done")


def valgrind_tour(walker, program):
    """Every task once for real after a dry run, then the Exit item."""
    cases = expected.CASES
    valgrind_task(walker, program, 0, 0, cases["make_game"]["dry"], "make-dry")
    program.press("SELECT")
    walker.front(0, "safety-off")
    valgrind_task(walker, program, 0, 1, expected.real_lines(cases["make_card"]), "make-card")
    valgrind_task(walker, program, 0, 2, expected.real_lines(cases["make_nand"]), "make-nand")
    walker.move_to(1, walker.front)  # the icons task meets the INI files just written
    start = len(program.lines())
    program.press("B")
    program.wait_line(walk.FINISHED_LINE, after=start)
    program.press("MENU")
    walker.front(0, "icons-done")
    # The make run wrote HEXDUMP.ini for tools/HEXDUMP.GPE, its path spelling
    # the ending as every path line does: on this card, which tells letter
    # case apart, Delete keeps it, as the device finds the program.
    delete = expected.real_lines(cases["delete"])
    delete.insert(2, (expected.NORMAL, "Kept HEXDUMP.ini: its program is there as /tools/HEXDUMP.GPE"))
    valgrind_task(walker, program, 2, None, delete, "delete")
    walker.move_to(walker.menus.task_items - 1, walker.front)
    program.press("B")


def valgrind_quit(walker, program):
    """A quit request in the task menu, as closing the window gives: the run
    ends without the fade-out state, so the framework's shut-down alone must
    leave nothing lost."""
    program.process.send_signal(signal.SIGTERM)


def valgrind_finished(walker, program):
    """SIGINT on a task's finished screen: the run ends from the task screen,
    without the task menu or the fade-out state."""
    valgrind_task(walker, program, 2, None, expected.CASES["delete"]["dry"], "delete", leave=False)
    program.interrupt()


VALGRIND_ROUTES = {"tour": valgrind_tour, "quit": valgrind_quit, "finished": valgrind_finished}


def run_valgrind(kestrom, menus, source, out, suppressions, route, slow):
    """A run under valgrind along one route; it must end normally with no
    leak of ours and no invalid access."""
    if shutil.which("valgrind") is None:
        print("SKIP: valgrind is not installed")
        return SKIP
    art = screens.Artwork(os.path.join(source, "assets", "ini.png"))
    scratch = tempfile.mkdtemp(prefix="kestrom_valgrind_")
    card = os.path.join(scratch, "card")
    work = os.path.join(scratch, "run")
    os.makedirs(work)
    demo_card.build(card)
    log = os.path.join(scratch, "valgrind.log")
    argv = ["valgrind", "--quiet", "--leak-check=full", "--show-leak-kinds=definite,indirect",
            "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=99",
            f"--suppressions={suppressions}", f"--log-file={log}", kestrom]
    with xdrive.Display() as display, \
            xdrive.Program(display, argv, card, work, slow=6 * slow) as program:
        walker = walk.Walker(program, art, os.path.join(out, f"valgrind_{route}"), menus)
        program.find_window(timeout=60)
        walker.front(0, "task-menu")
        VALGRIND_ROUTES[route](walker, program)
        code = program.wait_exit(timeout=60)
    with open(log) as f:
        report = f.read()
    if code != 0 or report.strip():
        print(f"valgrind found problems (exit code {code}):\n{report}", file=sys.stderr)
        return 1
    check(program.lines()[-1] == "zel: Calling gp2xmenu", "the run did not end normally")
    shutil.rmtree(scratch)
    print(f"valgrind ({route}): no leak and no invalid access")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrom", required=True)
    parser.add_argument("--cli", required=True, metavar="BIN",
                        help="kestrom-cli, which names the menus' items, compared with the program's runs")
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--valgrind", metavar="SUPPRESSIONS")
    parser.add_argument("--fat", action="store_true",
                        help="the cards are FAT32 file systems, given with --sd and --nand")
    parser.add_argument("--slow", type=float, default=1.0, metavar="FACTOR",
                        help="multiplies every wait (a program under an emulator)")
    parser.add_argument("case", choices=sorted(expected.CASES) + DRIVES + sorted(VALGRIND_ROUTES),
                        help="a task case, another drive, or with --valgrind a route")
    args = parser.parse_args()
    args.kestrom = os.path.abspath(args.kestrom)
    if args.cli:
        args.cli = os.path.abspath(args.cli)
    if args.valgrind:
        args.valgrind = os.path.abspath(args.valgrind)
    missing = xdrive.missing_tools()
    if missing:
        print(f"SKIP: the end-to-end tests need {', '.join(missing)} "
              "(Debian packages xvfb, xdotool, imagemagick; scripts/deps.sh installs them)")
        return SKIP
    try:
        menus = walk.read_menus(args.cli)
        if args.valgrind:
            if args.case not in VALGRIND_ROUTES:
                parser.error(f"routes under valgrind: {', '.join(VALGRIND_ROUTES)}")
            return run_valgrind(args.kestrom, menus, args.source, args.out, args.valgrind,
                                args.case, args.slow)
        if args.case in DRIVES:
            return run_drive(args.case, args.kestrom, menus, args.cli, args.source, args.out,
                             args.slow) or 0
        if args.case not in expected.CASES:
            parser.error(f"task cases: {', '.join(expected.CASES)}; drives: {', '.join(DRIVES)}")
        if args.fat and fatcard.missing():
            print(f"SKIP: no FAT cards here: {fatcard.missing()}")
            return SKIP
        # The cards' mounts in a namespace of this run's own: none outlives it.
        if args.fat and not fatcard.private_mounts():
            print("e2e: no private mount namespace here; the FAT mounts are shared")
        # On FAT cards the program's runs are the point; kestrom-cli is
        # compared with them on the folder cards.
        run_case(args.case, args.kestrom, menus, None if args.fat else args.cli, args.source,
                 args.out, args.slow, args.fat)
        return 0
    except (Failure, xdrive.DriveError) as problem:
        print(f"FAILED: {problem}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    sys.exit(main())
