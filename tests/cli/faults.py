#!/usr/bin/env python3
"""Faults at every step of kestrom-cli's real runs, and undo after each.

Usage: faults.py --cli BIN [--jobs N] [--scratch DIR] CASE

A TASK case (make_game, make_sd, icons, delete) runs `kestrom-cli --write`
with that task on a small card under `strace -f`, once as it is (the
reference run), and lists every system call the run makes, by name and
occurrence. In the reference run's trace the undo journal must be written
and synced under its writing name, then given its name and its folder
synced, before the first change to the game folder (paths given relative to
a folder's descriptor are followed). Then, for every call of that list in
turn, the task runs again on a fresh card with strace making that one
occurrence fail (EIO; ENOSPC too for a write to a file) and, apart, with
strace killing the process with SIGKILL as it makes it. After either, no
INI file of the game folder is under its name unless it is whole: each one
is its old bytes, a whole new INI file of four lines, or its old bytes and
one whole icon line. Nothing but the game folder's INI files has changed,
but for the tool's temporaries (".kestrom-N-K.tmp", a new file before it
gets its name), and `kestrom-cli --write undo` (not under strace) must end
with status 0 and give back the card byte for byte as it was before the run
(the undo journals' folder aside; the temporaries removed). A call made to
fail after the C library's start-up must not crash the program either. The
runs go in parallel, one worker per processor this process may use.

"delete_after_runs" does the same with delete after real runs of make game
and icons, whose journals are in the undo folder: undo must take back the
delete run, or, where it changed nothing, may take back the icons run.

An UNDO case (undo_make, undo_icons, undo_delete) makes the real run of make
sd, icons or delete first and faults the undo that takes it back, call by
call, in the same way: after a failed or killed call each INI file is as the
run left it or as it was before it, an undo that ends with status 0 has given back
the card, and undo run once more (not under strace) must give back the card
as it was before the run, with status 0.

The "edited" case edits by hand, after a real run of each task, one file
the run changed; undo must then keep that file as edited, say so ("Can't
undo NAME: changed since") and end with status 1, and take back the rest.

Exits 77 (skipped) when strace is missing or cannot trace here, 1 with
every failing case (task, call, occurrence, fault) and what was wrong.
"""
import argparse
import collections
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import demo_card  # noqa: E402
import xdrive  # noqa: E402

SKIP = 77
# A run that takes longer has hung.
RUN_TIMEOUT = 60

# The small card: a few programs in the game folder and one elsewhere on the
# card, INI files that are good, stale (program gone) and without an icon
# line (LF-ended, CRLF-ended and without a last line feed), so that each task
# makes two or three changes.
INI_FILES = {
    "blaster.ini": b'[info]\nname="Blaster"\npath="blaster/blaster.gpe"\nicon="blaster/blaster.png"\n',
    "cavern.ini": b'[info]\r\nname="Cavern"\r\npath="cavern/cavern.gpe"\r\n',
    "notes.ini": b'[info]\nname="Notes"\npath="notes/notes.gpe"',
    "puzzle.ini": b'[info]\nname="Puzzle"\npath=puzzle.gpe\n',
    "ghost.ini": b'[info]\nname="Ghost"\npath="/../../nand/ghost/ghost.gpe"\n',
    "racer.ini": b'[info]\nname="Racer"\npath="racer/racer.gpe"\nicon="racer/racer.png"\n',
}
PROGRAMS = [
    "sd/game/blaster/blaster.gpe",
    "sd/game/cavern/cavern.gpe",
    "sd/game/notes/notes.gpe",
    "sd/game/puzzle.gpe",
    "sd/game/snake.gpe",
    "sd/game/drift/drift.gpe",
    "sd/setup.gpe",
    "nand/tetra.gpe",
]
IMAGES = [
    "sd/game/blaster/blaster.png",
    "sd/game/cavern/icon.png",
    "sd/game/notes/notes.png",
    "sd/game/puzzle.png",
]
OTHER_FILES = {"sd/game/readme.txt": b"Programs for the GP2X Wiz.\n"}

GAME = "mnt/sd/game"
UNDO = "mnt/sd/" + xdrive.UNDO_FOLDER

# Each task case: kestrom-cli's words for it.
TASKS = {
    "make_game": ["make", "game"],
    "make_sd": ["make", "sd"],
    "icons": ["icons"],
    "delete": ["delete"],
}
# Each undo case: the task case whose real run it takes back.
UNDONE = {"undo_make": "make_sd", "undo_icons": "icons", "undo_delete": "delete"}
# Each case of a task run after others: the task case, and the task cases
# run for real before it (their journals in the undo folder, not undone).
AFTER = {"delete_after_runs": ("delete", ["make_game", "icons"])}

# The faults tried at each call, and the extra one for a write to a file.
ERROR = "error=EIO"
FULL = "error=ENOSPC"
KILL = "signal=SIGKILL"

# An INI file as a task writes it, and an icon line as one appends it.
NEW_INI = re.compile(rb"\[info\]\nname=[^\n]*\npath=[^\n]*\nicon=[^\n]*\n")
ICON_LINE = re.compile(rb"icon=[^\n]*\n")


class Failure(Exception):
    pass


def build_card(root):
    """The small card under root, made the same way each time (so each run
    lists its folders in the same order)."""
    mnt = os.path.join(root, "mnt")
    for rel in PROGRAMS:
        demo_card.put(os.path.join(mnt, rel), demo_card.program_bytes(os.path.basename(rel)[:-4]))
    for rel in IMAGES:
        demo_card.put(os.path.join(mnt, rel), demo_card.icon_bytes(rel))
    for rel, data in OTHER_FILES.items():
        demo_card.put(os.path.join(mnt, rel), data)
    for name, data in INI_FILES.items():
        demo_card.put(os.path.join(root, GAME, name), data)


def run_cli(cli, root, words, strace=None):
    """kestrom-cli on the card at root (KESTROM_ROOT), under `strace` (its
    argument list) when given; the finished process."""
    env = dict(os.environ, KESTROM_ROOT=root)
    argv = (strace or []) + [cli] + words
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=RUN_TIMEOUT)


def output_of(result):
    text = (result.stdout + result.stderr).decode("utf-8", "replace")
    return "".join(f"      | {line}\n" for line in text.splitlines())


# ---- Traces -----------------------------------------------------------------

# One call of `strace -f` output: the process, the name, the arguments, the
# result. Signal and exit lines (--- and +++) do not match.
CALL = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\) += (.*)$")
# One argument of a call: a quoted string (its escapes kept), or anything up
# to the next comma outside brackets.
ARG = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"\.{0,3}|[^,\[\]{}"]+|\[[^\]]*\]|\{[^}]*\})')


def parse_trace(path):
    """The calls of a trace, in order: (name, arguments, result) each."""
    calls = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = CALL.match(line.rstrip("\n"))
            if match:
                calls.append(match.groups())
    return calls


def split_args(args):
    """A call's arguments, each a string's text (quoted ones unquoted, with a
    marker) or the argument as strace shows it."""
    out = []
    for match in ARG.finditer(args):
        text = match.group(0).strip()
        if not text:
            continue
        out.append(("str", match.group(1)) if match.group(1) is not None else ("arg", text))
    return out


def result_number(result):
    """A call's result as a number (-1 for a failure), or None for "?"."""
    head = result.split(" ", 1)[0]
    try:
        return int(head, 0)
    except ValueError:
        return None


def first_fd(args):
    head = args.split(",", 1)[0]
    return int(head) if head.isdigit() else None


def occurrences(calls):
    """Each call as (name, occurrence), its occurrence counted from 1 among
    the calls of its name."""
    seen = {}
    listed = []
    for name, _, _ in calls:
        seen[name] = seen.get(name, 0) + 1
        listed.append((name, seen[name]))
    return listed


def start_up_end(calls, root):
    """The index of the run's first call that names the card: the calls
    before it are the C library's start-up and the program's own before it
    reads its command line's folders."""
    for i, (_, args, _) in enumerate(calls):
        if root in args:
            return i
    return len(calls)


# The calls that change a folder's entries, with their paths as arguments
# (after their folder's descriptor for the *at calls).
ENTRY_CALLS = {"unlink", "unlinkat", "rename", "renameat", "renameat2", "mkdir", "mkdirat",
               "rmdir", "symlink", "symlinkat", "link", "linkat", "truncate"}
WRITE_CALLS = {"write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate"}


class Paths:
    """The paths a traced process names: each open descriptor's path, so that
    a path given relative to a folder's descriptor (openat, unlinkat,
    linkat, renameat, ...) is known in full."""

    def __init__(self, cwd):
        self.cwd = cwd
        self.fds = {}

    def resolve(self, folder, path):
        if path.startswith("/"):
            return os.path.normpath(path)
        base = self.cwd if folder in (None, "AT_FDCWD") else self.fds.get(int(folder), "?")
        return os.path.normpath(os.path.join(base, path))

    def named(self, name, args):
        """The full paths a call names, in order (a link's target is none)."""
        parts = split_args(args)
        paths = []
        for i, (kind, text) in enumerate(parts):
            if kind != "str" or (name in ("symlink", "symlinkat") and i == 0):
                continue
            folder = parts[i - 1][1] if i > 0 and parts[i - 1][0] == "arg" else None
            if folder is not None and not (folder == "AT_FDCWD" or folder.isdigit()):
                folder = None
            paths.append(self.resolve(folder, text))
        return paths


def check_order(calls, root):
    """The undo journal written and synced under its writing name, then given
    its name and its folder synced, before the first change to the game
    folder: the first file created there, the first entry removed, renamed
    or linked, the first write to a file opened there for writing. Returns
    where each came."""
    game = os.path.join(root, GAME) + "/"
    undo = os.path.join(root, UNDO)
    paths = Paths(os.getcwd())
    files = {}  # open descriptors: fd -> (path, flags)
    journal_fd = None
    journal_written = journal_synced = journal_named = folder_synced = None
    first_change = None

    def changed(i, what):
        nonlocal first_change
        if first_change is None:
            first_change = (i, what)

    for i, (name, args, result) in enumerate(calls):
        number = result_number(result)
        fd = first_fd(args)
        if name in ("open", "openat"):
            named = paths.named(name, args)
            flags = next((text for kind, text in split_args(args) if kind == "arg" and "O_" in text), "")
            if not named or number is None or number < 0:
                continue
            path = named[0]
            files[number] = (path, flags)
            paths.fds[number] = path
            if path.startswith(undo + "/") and path.endswith(".writing") and "O_CREAT" in flags:
                journal_fd = number
            if path.startswith(game) and ("O_CREAT" in flags or "O_TRUNC" in flags):
                changed(i, f"{name} {path} {flags}")
        elif name == "close":
            if fd == journal_fd:
                journal_fd = None
            files.pop(fd, None)
            paths.fds.pop(fd, None)
        elif name in WRITE_CALLS and fd in files:
            path, flags = files[fd]
            if fd == journal_fd and number is not None and number > 0:
                journal_written = i
            elif path.startswith(game):
                changed(i, f"{name} to {path} (opened {flags})")
        elif name in ("fsync", "fdatasync") and number == 0 and fd in files:
            if fd == journal_fd:
                journal_synced = i
            elif files[fd][0] == undo and journal_named is not None:
                folder_synced = i
        elif name in ENTRY_CALLS:
            named = paths.named(name, args)
            if (name.startswith("rename") and number == 0 and len(named) == 2 and
                    named[0].startswith(undo + "/") and named[0].endswith(".writing") and
                    named[1].endswith(".journal") and journal_synced is not None):
                journal_named = i
            touched = [p for p in named if p.startswith(game)]
            if touched:
                changed(i, f"{name} {touched[0]}")

    if first_change is None:
        raise Failure("the reference run changed nothing in the game folder")
    at, what = first_change
    steps = [("the journal's first write", journal_written), ("the journal's fsync", journal_synced),
             ("its rename to its name", journal_named), ("its folder's fsync", folder_synced)]
    for step, index in steps:
        if index is None:
            raise Failure(f"the trace does not show {step} (the first change: call {at}, "
                          f"{what})")
        if index > at:
            raise Failure(f"{step} (call {index}) comes after the first change (call {at}, {what})")
    return (f"the journal written at call {journal_written}, synced at {journal_synced}, named at "
            f"{journal_named}, its folder synced at {folder_synced}, the first change at {at}")


# ---- The checks after a run -----------------------------------------------------


def is_ini(rel):
    return os.path.dirname(rel) == GAME and rel.endswith(".ini")


def whole_after(old, new):
    """True when an INI file is whole after a failed call: its old bytes, a whole
    new INI file, or its old bytes and one whole icon line (after a line feed
    where its last line had none)."""
    if old == new:
        return True
    if old is None:
        return NEW_INI.fullmatch(new) is not None
    if not new.startswith(old):
        return False
    tail = new[len(old):]
    if old and not old.endswith(b"\n"):
        if not tail.startswith(b"\n"):
            return False
        tail = tail[1:]
    return ICON_LINE.fullmatch(tail) is not None


# A temporary file a run writes a new file under before giving it its
# name: one left by a run stopped halfway is removed by the next run or undo.
TEMPORARY = re.compile(r"\.kestrom-\d+-\d+\.tmp")


def is_temporary(rel):
    return os.path.dirname(rel) == GAME and TEMPORARY.fullmatch(os.path.basename(rel)) is not None


def card_problems(cards, after, undoing):
    """What is wrong with the card after a faulty run, killed or not: files
    other than the game folder's INI files (and the tool's temporaries)
    changed, and INI files that are not whole under their names: after a
    task, each one its old bytes or whole after the task's change; after an
    undo, each one as the run it takes back left it or as it was before it."""
    problems = []
    for rel in sorted(set(cards.origin) | set(cards.start) | set(after)):
        old, new = cards.start.get(rel), after.get(rel)
        if is_temporary(rel) and old is None:
            continue
        if not is_ini(rel):
            if old != new:
                problems.append(f"{rel}: not an INI file of the game folder, yet "
                                f"{'added' if old is None else 'removed' if new is None else 'changed'}")
        elif old == new:
            continue
        elif undoing and new != cards.origin.get(rel):
            problems.append(f"{rel}: neither as the run left it nor as before it: {new!r}")
        elif not undoing and new is not None and not whole_after(old, new):
            problems.append(f"{rel}: not whole: {new!r}" + ("" if old is None else f" (was {old!r})"))
    return problems


def card_difference(want, got):
    added, changed, removed = xdrive.card_changes(want, got)
    lines = [f"    {rel}: left there ({got[rel]!r})" for rel in added]
    lines += [f"    {rel}: {got[rel]!r}, was {want[rel]!r}" for rel in changed]
    lines += [f"    {rel}: missing (was {want[rel]!r})" for rel in removed]
    return "\n".join(lines)


# ---- One fault ----------------------------------------------------------------


# The cards of a case: before every run (`origin`), before the newest real
# run that came before the case's run (`earlier`, `origin` when none did),
# and where the case's run begins (`start`).
Cards = collections.namedtuple("Cards", "origin earlier start")


def runs_of(case):
    """The case's runs: the task cases run for real first, and kestrom-cli's
    words for its own run."""
    if case in UNDONE:
        return [UNDONE[case]], ["--write", "undo"]
    task, first = AFTER.get(case, (case, []))
    return first, ["--write"] + TASKS[task]


def prepare(cli, root, case):
    """The card of a case's run under root: the small card, then the real
    runs that come first. Returns its Cards."""
    build_card(root)
    origin = earlier = xdrive.snapshot(root)
    first, _ = runs_of(case)
    for task in first:
        earlier = xdrive.snapshot(root)
        run = run_cli(cli, root, ["--write"] + TASKS[task])
        if run.returncode != 0:
            raise Failure(f"{case}: the real run of {task} before it ended with status "
                          f"{run.returncode}:\n{output_of(run)}")
    return Cards(origin, earlier, xdrive.snapshot(root))


def undo_problems(case, cards, after, undo, restored):
    """What is wrong with the card after undo followed a faulty run that
    left `after`: after a task, undo must take back that run (or, where it
    changed nothing, may take back the run before it); after an undo, the
    run that undo was taking back. Undo must end with status 0."""
    problems = []
    if undo.returncode != 0:
        problems.append(f"undo ended with status {undo.returncode}")
    want = cards.origin if case in UNDONE else cards.start
    if restored != want and not (case not in UNDONE and after == cards.start and
                                 restored == cards.earlier):
        problems.append("undo did not give back the card:\n" + card_difference(want, restored))
    return problems


def run_fault(job):
    """One faulty run on a fresh card, then undo: a list of what went wrong
    (empty when all is well), each a readable paragraph."""
    cli, scratch, case, name, occurrence, fault, start_up = job
    try:
        return fault_problems(cli, scratch, case, name, occurrence, fault, start_up)
    except (Failure, subprocess.TimeoutExpired) as problem:
        return [f"{case}: {name} #{occurrence} ({fault}): {problem}"]


def fault_problems(cli, scratch, case, name, occurrence, fault, start_up):
    """run_fault's work, which may raise Failure or time out."""
    root = os.path.join(scratch, f"{case}-{name}-{occurrence}-{fault.split('=')[1]}")
    cards = prepare(cli, root, case)
    trace = root + ".trace"
    strace = ["strace", "-f", "-qq", "-o", trace, "-e", f"inject={name}:{fault}:when={occurrence}"]
    run = run_cli(cli, root, runs_of(case)[1], strace)
    after = xdrive.snapshot(root)
    problems = []
    killed = fault == KILL
    if not killed and not start_up and (run.returncode < 0 or run.returncode >= 128):
        problems.append(f"the run died of a signal (status {run.returncode})")
    problems += card_problems(cards, after, case in UNDONE)
    # An undo that says all went well has taken everything back.
    if case in UNDONE and not killed and run.returncode == 0 and after != cards.origin:
        problems.append("the faulty undo ended with status 0 without giving back the card:\n" +
                        card_difference(cards.origin, after))
    undo = run_cli(cli, root, ["--write", "undo"])
    problems += undo_problems(case, cards, after, undo, xdrive.snapshot(root))
    if not problems:
        shutil.rmtree(root)
        os.remove(trace)
        return []
    with open(trace, encoding="utf-8", errors="replace") as f:
        injected = [line.rstrip("\n") for line in f if "INJECTED" in line or "+++ killed" in line]
    return [f"{case}: {name} #{occurrence} ({fault}):\n" +
            "".join(f"  {problem}\n" for problem in problems) +
            f"  the call: {' / '.join(injected) or '(not reached)'}\n" +
            f"  the run (status {run.returncode}):\n{output_of(run)}" +
            f"  undo (status {undo.returncode}):\n{output_of(undo)}" +
            f"  the card and the run's trace are kept in {root} and {trace}"]


def workers():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def fault_case(cli, case, scratch, jobs):
    """The reference run (with the order check after a task's), then every
    fault; raises Failure listing each faulty case that went wrong."""
    root = os.path.join(scratch, f"{case}-reference")
    cards = prepare(cli, root, case)
    trace = root + ".trace"
    run = run_cli(cli, root, runs_of(case)[1], ["strace", "-f", "-qq", "-o", trace])
    if run.returncode != 0:
        raise Failure(f"{case}: the reference run ended with status {run.returncode}:\n"
                      f"{output_of(run)}")
    after = xdrive.snapshot(root)
    changes = sum(len(c) for c in xdrive.card_changes(cards.start, after))
    if changes < 2:
        raise Failure(f"{case}: the reference run made {changes} changes; the card should call "
                      f"for two or more:\n{output_of(run)}")
    calls = parse_trace(trace)
    if case not in UNDONE:
        try:
            print(f"faults {case}: {check_order(calls, root)}")
        except Failure as problem:
            raise Failure(f"{case}: the order in the reference run's trace ({trace}): {problem}")
    undo = run_cli(cli, root, ["--write", "undo"])
    problems = undo_problems(case, cards, after, undo, xdrive.snapshot(root))
    if problems:
        raise Failure(f"{case}: after the reference run: " + "\n".join(problems) +
                      f"\n{output_of(undo)}")
    start_up = start_up_end(calls, root)
    cases = []
    for i, ((name, occurrence), (_, args, _)) in enumerate(zip(occurrences(calls), calls)):
        faults = [ERROR, KILL]
        if name == "write" and first_fd(args) not in (1, 2):
            faults.append(FULL)
        cases += [(cli, scratch, case, name, occurrence, fault, i < start_up) for fault in faults]
    began = time.monotonic()
    with multiprocessing.Pool(jobs) as pool:
        failures = [f for found in pool.imap_unordered(run_fault, cases) for f in found]
    took = time.monotonic() - began
    print(f"faults {case}: {len(calls)} system calls ({start_up} of start-up), {len(cases)} faulty "
          f"runs, each followed by undo, in {took:.1f} s on {jobs} workers")
    if failures:
        raise Failure(f"{len(failures)} of {len(cases)} faulty runs went wrong:\n" +
                      "\n".join(failures))
    shutil.rmtree(root)
    os.remove(trace)


# ---- Files edited by hand after a run --------------------------------------------

# Each: the task, the INI file edited after its real run, and its bytes
# then (the name of an INI file the run deleted, written again by hand).
EDITS = [
    ("make_game", "snake.ini", b'[info]\nname="My Snake"\npath="snake.gpe"\n'),
    ("icons", "cavern.ini", b'[info]\r\nname="Cavern"\r\npath="cavern/cavern.gpe"\r\nicon="mine.png"\r\n'),
    ("icons", "notes.ini", INI_FILES["notes.ini"] + b'\nicon="/notes/notes.png"\n; mine\n'),
    ("delete", "ghost.ini", b'[info]\nname="Ghost"\npath="ghost.gpe"\n'),
]


def edited_by_hand(cli, scratch):
    """Undo after a file the run changed was edited: that file kept as
    edited and reported, the rest taken back, status 1."""
    problems = []
    for task, name, edited in EDITS:
        root = os.path.join(scratch, f"edited-{task}-{name}")
        build_card(root)
        before = xdrive.snapshot(root)
        run = run_cli(cli, root, ["--write"] + TASKS[task])
        rel = os.path.join(GAME, name)
        after = xdrive.snapshot(root)
        if run.returncode != 0 or after.get(rel) == before.get(rel):
            problems.append(f"{task}: the run did not change {name} (status {run.returncode}):\n"
                            f"{output_of(run)}")
            continue
        with open(os.path.join(root, rel), "wb") as f:
            f.write(edited)
        undo = run_cli(cli, root, ["--write", "undo"])
        want = dict(before)
        want[rel] = edited
        got = xdrive.snapshot(root)
        line = f"Can't undo {name}: changed since"
        lines = undo.stdout.decode("utf-8", "replace").splitlines()
        wrong = []
        if undo.returncode != 1:
            wrong.append(f"undo ended with status {undo.returncode}, not 1")
        if line not in lines:
            wrong.append(f"undo did not say {line!r}")
        if got != want:
            wrong.append("the card is not the one before the run with the edited file:\n" +
                         card_difference(want, got))
        if wrong:
            problems.append(f"{task}, {name} edited:\n" + "".join(f"  {w}\n" for w in wrong) +
                            f"  undo:\n{output_of(undo)}  the card is kept in {root}")
        else:
            shutil.rmtree(root)
    if problems:
        raise Failure("\n".join(problems))
    print(f"faults edited: {len(EDITS)} files edited after a run kept by undo and reported")


def strace_missing():
    """Why strace cannot be used here, or None."""
    if shutil.which("strace") is None:
        return "strace is not installed (Debian: strace; scripts/deps.sh strace installs it)"
    try:
        trial = subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], capture_output=True,
                               timeout=RUN_TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as problem:
        return f"strace does not run: {problem}"
    if trial.returncode != 0:
        return f"strace cannot trace here: {trial.stderr.decode(errors='replace').strip()}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, metavar="BIN", help="kestrom-cli")
    parser.add_argument("--jobs", type=int, default=workers(), metavar="N",
                        help="faulty runs at a time (default: the processors usable)")
    parser.add_argument("--scratch", metavar="DIR",
                        help="where the cards go (default: a new folder under the temporary one)")
    parser.add_argument("case", choices=sorted(TASKS) + sorted(AFTER) + sorted(UNDONE) + ["edited"])
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if args.case != "edited":
        missing = strace_missing()
        if missing:
            print(f"SKIP: {missing}")
            return SKIP
    scratch = tempfile.mkdtemp(prefix=f"kestrom_faults_{args.case}_", dir=args.scratch)
    try:
        if args.case == "edited":
            edited_by_hand(cli, scratch)
        else:
            fault_case(cli, args.case, scratch, args.jobs)
    except Failure as problem:
        print(f"FAILED: {problem}", file=sys.stderr)
        print(f"the cards of the failing cases are kept in {scratch}", file=sys.stderr)
        return 1
    shutil.rmtree(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
