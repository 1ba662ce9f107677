#!/usr/bin/env python3
"""The device build's counted runs, for scripts/count.sh, which starts this
in the masked mount namespace (scripts/device/masked.sh).

Every run is counted by the plugin (tools/qemu_count.c) under qemu-arm as
the Wiz's kernel and core, through the ENOSYS check (tools/enosys_run), and
is made the same on every run and every machine: an empty environment
(env -i), the program copied to /mnt/kestrom/ and started there, and the
card at the device's own places, /mnt/sd and /mnt/nand, on a tmpfs mounted
at /mnt in this namespace, fresh for every run that writes, its files made
in sorted order.

Usage (the options first, then one of the commands):
  device_count.py --plugin SO --enosys PATH --refused NUMBERS --qemu "QEMU ..."
                  --work DIR COMMAND ...
  pixels BINARY FILE
      every side of every pair of the pixel benchmark (bench/count_gfx.cpp):
      "pair<TAB>side<TAB>pixels<TAB>instructions<TAB>loads<TAB>stores",
      one line each, into FILE.
  check BINARY
      the pixel benchmark counted twice: both runs must give the same
      counts, and for every pair with an SDL side ours must be at or below
      SDL's instructions. Prints each pair's instructions per pixel.
  tasks BINARY SIZE...
      kestrom-cli's make, icons and delete, dry and with --write, on cards
      of SIZE programs: counts per program.
  profile BINARY SIZE TASK [--write]
      one such run with the plugin's profile: instructions by function.
  pixel-profile BINARY PAIR SIDE
      one side of one pixel pair, with the plugin's profile.
Exits 1 with a message when a run fails or a check does not hold.
"""
import bisect
import os
import shutil
import subprocess
import sys

MOUNT = "/mnt"
PROGRAMS = MOUNT + "/kestrom"
SD = MOUNT + "/sd"
NAND = MOUNT + "/nand"
TASKS = ("make", "icons", "delete")


def fail(message):
    print(f"count: {message}", file=sys.stderr)
    sys.exit(1)


class Runner:
    """Runs device binaries counted, on a tmpfs at /mnt of this namespace."""

    def __init__(self, plugin, enosys, refused, qemu, work):
        self.plugin, self.enosys, self.refused = plugin, enosys, refused
        self.qemu, self.work = qemu.split(), work
        # The caller (scripts/count.sh) is outside the namespace.
        if os.readlink("/proc/self/ns/mnt") == os.readlink(f"/proc/{os.getppid()}/ns/mnt"):
            fail("not in a mount namespace of its own: /mnt is not to be mounted over")
        self.mounted = False

    def fresh(self):
        """A new empty tmpfs at /mnt."""
        if self.mounted:
            subprocess.run(["umount", MOUNT], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "kestrom-count", MOUNT], check=True)
        self.mounted = True
        os.makedirs(PROGRAMS)

    def run(self, binary, args, options=""):
        """Runs binary (copied to /mnt/kestrom/) with args; its standard
        output, exit status and the plugin's lines."""
        name = os.path.basename(binary)
        shutil.copy(binary, os.path.join(PROGRAMS, name))
        counts = os.path.join(self.work, "counts.txt")
        command = ["env", "-i", self.enosys, self.refused] + self.qemu + [
            "-plugin", f"{self.plugin},out={counts}{options}", f"{PROGRAMS}/{name}"] + args
        done = subprocess.run(command, cwd=PROGRAMS, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(counts, encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t") for line in f]
        return done, lines


def sections(lines):
    """The plugin's sections: number -> (instructions, loads, stores)."""
    return {int(l[1]): tuple(int(v) for v in l[2:5]) for l in lines if l[0] == "section"}


def total(lines):
    """The whole run's instructions, loads, stores, system calls and refused calls."""
    for line in lines:
        if line[0] == "total":
            return tuple(int(v) for v in line[1:6])
    fail("the plugin wrote no totals")


def threads(lines):
    return next(int(l[1]) for l in lines if l[0] == "threads")


def count_pixels(runner, binary):
    """Each side's line: pair, side, pixels, instructions, loads, stores."""
    runner.fresh()
    done, lines = runner.run(binary, [])
    if done.returncode != 0:
        fail(f"the pixel benchmark ended with status {done.returncode}: {done.stderr.decode()}")
    if threads(lines) != 1:
        fail(f"the pixel benchmark ran {threads(lines)} threads: the counts would mix them")
    counted = sections(lines)
    rows = []
    for line in done.stdout.decode().splitlines():
        number, pair, side, pixels = line.split("\t")
        if int(number) not in counted:
            fail(f"no counts for section {number} ({pair}, {side})")
        rows.append((pair, side, int(pixels)) + counted[int(number)])
    if len(rows) != len(counted) or not rows:
        fail(f"{len(rows)} sides drawn, {len(counted)} sections counted")
    return rows


def write_pixels(runner, binary, path):
    rows = count_pixels(runner, binary)
    with open(path, "w", encoding="utf-8") as f:
        for row in rows:
            f.write("\t".join(str(v) for v in row) + "\n")
    print(f"count: {len(rows)} sides of the pixel pairs counted into {path}")


def check_pixels(runner, binary):
    first = count_pixels(runner, binary)
    second = count_pixels(runner, binary)
    if first != second:
        changed = [f"{a[0]} ({a[1]}): {a[3]} then {b[3]}" for a, b in zip(first, second) if a != b]
        fail("two runs counted differently: " + "; ".join(changed))
    per_pixel = {}
    for pair, side, pixels, insns, _, _ in first:
        per_pixel.setdefault(pair, {})[side] = (insns, pixels)
    worse = []
    print(f"{'pair':44} {'ours':>9} {'SDL':>9} {'ours/SDL':>8} {'floor':>9} {'ours/floor':>10}"
          "   (instructions per pixel)")
    for pair, sides in per_pixel.items():
        ours = sides["ours"]
        columns = [f"{pair:44} {ours[0] / ours[1]:9.3f}"]
        for side, width in (("sdl", 8), ("floor", 10)):
            if side in sides:
                theirs = sides[side]
                columns.append(f"{theirs[0] / theirs[1]:9.3f} "
                               f"{(ours[0] / ours[1]) / (theirs[0] / theirs[1]):{width}.2f}")
            else:
                columns.append(f"{'-':>9} {'-':>{width}}")
        print(" ".join(columns))
        if "sdl" in sides and ours[0] > sides["sdl"][0]:
            worse.append(f"{pair}: ours {ours[0]}, SDL {sides['sdl'][0]} instructions")
    if worse:
        fail("ours above SDL's count: " + "; ".join(worse))
    print("count: the same counts twice; ours at or below SDL's for every pair")


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_card(n):
    """The tasks benchmark's card (bench/bench_tasks.cpp): n programs, each
    in a folder of its own beside its image, and n INI files: the first half
    name their programs without an icon line, the other half name programs
    that are gone. So each task acts on n / 2 files. Made in sorted order."""
    os.makedirs(NAND)
    game = SD + "/game"
    files = {}
    for i in range(n):
        name = f"g{i}"
        files[f"{name}/{name}.gpe"] = "program"
        files[f"{name}/{name}.png"] = "image"
        if i < n // 2:
            files[f"{name}.ini"] = f'[info]\nname="{name}"\npath="/{name}/{name}.gpe"\n'
        else:
            files[f"old{i}.ini"] = f'[info]\npath="/gone{i}/x.gpe"\n'
    os.makedirs(game)
    for rel in sorted(files):
        write_file(os.path.join(game, rel), files[rel])


def run_task(runner, binary, n, task, write, options=""):
    args = ["--sd", SD, "--nand", NAND] + (["--write"] if write else []) + [task]
    done, lines = runner.run(binary, args, options)
    if done.returncode != 0:
        fail(f"kestrom-cli {' '.join(args)} on {n} programs ended with status "
             f"{done.returncode}: {done.stderr.decode()[-400:]}")
    return lines


def count_tasks(runner, binary, sizes):
    print(f"{'task':7} {'programs':>8} {'run':8} {'instructions':>13} {'loads':>10} {'stores':>10} "
          f"{'calls':>7} {'refused':>7} {'added':>13}")
    print(f"{'':7} {'':>8} {'':8} {'(per program)':>13} {'':>10} {'':>10} {'':>7} {'':>7} "
          f"{'(per program)':>13}")
    previous = {}
    for n in sizes:
        runner.fresh()
        make_card(n)
        results = {}
        for task in TASKS:
            results[(task, False)] = total(run_task(runner, binary, n, task, False))
        for task in TASKS:
            runner.fresh()
            make_card(n)
            results[(task, True)] = total(run_task(runner, binary, n, task, True))
        for task in TASKS:
            for write in (False, True):
                insns, loads, stores, calls, refused = results[(task, write)]
                added = "-"
                if (task, write) in previous:
                    before, m = previous[(task, write)]
                    added = f"{(insns - before) / (n - m):13.0f}"
                print(f"{task:7} {n:8} {'written' if write else 'dry':8} {insns / n:13.0f} "
                      f"{loads / n:10.0f} {stores / n:10.0f} {calls / n:7.2f} {refused / n:7.2f} "
                      f"{added:>13}")
                previous[(task, write)] = (insns, n)


def code_symbols(binary):
    """The binary's global functions as (address, name), in address order."""
    listed = subprocess.run(["arm-linux-gnueabi-nm", "-n", "--defined-only", binary],
                            stdout=subprocess.PIPE, text=True, check=True).stdout
    symbols = []
    for line in listed.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] in "TW":
            symbols.append((int(words[0], 16), words[2]))
    return symbols


def print_profile(lines, insns, n, unit, binary):
    """The profile's functions, most first: per n units, and their share.
    Code the plugin found no symbol for (@ADDRESS) counts for the function
    of the binary's symbol table that starts last before it (a global one:
    the local labels of an assembly function are not functions)."""
    symbols = code_symbols(binary)
    starts = [address for address, _ in symbols]
    counts = {}
    for line in lines:
        if line[0] != "profile":
            continue
        name = line[2]
        if name.startswith("@"):
            i = bisect.bisect_right(starts, int(name[1:], 16)) - 1
            name = symbols[i][1] if i >= 0 else name
        counts[name] = counts.get(name, 0) + int(line[1])
    rows = sorted(counts.items(), key=lambda item: (-item[1], item[0]))
    names = subprocess.run(["c++filt"], input="\n".join(name for name, _ in rows), text=True,
                           stdout=subprocess.PIPE, check=True).stdout.splitlines()
    for (_, count), name in zip(rows[:40], names):
        print(f"{count / n:12.2f} per {unit} {100 * count / insns:6.2f} %  {name}")


def profile_task(runner, binary, n, task, write):
    runner.fresh()
    make_card(n)
    lines = run_task(runner, binary, n, task, write, ",profile=on")
    insns = total(lines)[0]
    print(f"kestrom-cli {'--write ' if write else ''}{task} on {n} programs: {insns} instructions, "
          f"{insns / n:.0f} per program")
    print_profile(lines, insns, n, "program", binary)
    calls = [l for l in lines if l[0] == "syscall" and l[1] == "total"]
    print("system calls per program (number: calls, refused):")
    print("  " + ", ".join(f"{l[2]}: {int(l[3]) / n:.2f}, {int(l[4]) / n:.2f}" for l in calls))


def profile_pixels(runner, binary, pair, side):
    runner.fresh()
    done, lines = runner.run(binary, [pair, side], ",profile=on")
    drawn = done.stdout.decode().splitlines()
    if done.returncode != 0 or len(drawn) != 1:
        fail(f"no pair {pair!r} with the side {side!r}")
    pixels = int(drawn[0].split("\t")[3])
    insns = sections(lines)[1][0]
    print(f"{pair} ({side}): {insns} instructions, {insns / pixels:.3f} per pixel")
    print_profile(lines, insns, pixels, "pixel", binary)


def main(argv):
    options = {}
    while argv and argv[0].startswith("--"):
        options[argv[0][2:]] = argv[1]
        argv = argv[2:]
    if not argv:
        fail(__doc__)
    runner = Runner(options["plugin"], options["enosys"], options["refused"], options["qemu"],
                    options["work"])
    command, args = argv[0], argv[1:]
    if command == "pixels" and len(args) == 2:
        write_pixels(runner, args[0], args[1])
    elif command == "check" and len(args) == 1:
        check_pixels(runner, args[0])
    elif command == "tasks" and len(args) >= 2:
        count_tasks(runner, args[0], [int(n) for n in args[1:]])
    elif command == "pixel-profile" and len(args) == 3:
        profile_pixels(runner, args[0], args[1], args[2])
    elif command == "profile" and len(args) in (3, 4) and args[2] in TASKS:
        profile_task(runner, args[0], int(args[1]), args[2], args[3:] == ["--write"])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
