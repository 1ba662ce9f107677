#!/usr/bin/env python3
"""The checks scripts/device.sh makes on the device build's runs, and its zip.

Usage:
  device_check.py list NEWER [STATUS]
      the calls of the newer-calls file (scripts/device/newer-syscalls.txt),
      one a line; with STATUS (refused, answered) only those.
  device_check.py syscalls NEWER UNISTD LOG...
      every system call in the qemu-arm -strace logs must be in the ARM EABI
      table of UNISTD (asm/unistd-eabi.h) up to 352, 2.6.24's last, or be
      listed in NEWER; prints the newer calls seen and where.
  device_check.py probe NEWER PLAIN REFUSED
      tools/syscall_probe's output without the ENOSYS check (PLAIN: every
      listed call answered) and with it (REFUSED: the "refused" ones answer
      ENOSYS, the "answered" ones do not).
  device_check.py startup OUTPUT
      the program's standard output holds the framework's start-up lines,
      the device clock's line about the hardware timer, and its shut-down
      lines, in order (tests/e2e/expected.py has the lines).
  device_check.py zip ROOT MEMBER ZIP
      ZIP holds ROOT/MEMBER and everything below it, named from MEMBER on,
      with fixed dates, so that the same files give the same bytes.
Prints what is wrong and exits 1 when a check fails.
"""
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import expected  # noqa: E402

# 2.6.24's ARM EABI table ends here (fallocate); the next call came later.
LAST_CALL = ("fallocate", 352)
FIRST_LATER = ("timerfd_settime", 353)
STATUSES = ("refused", "answered")


def fail(message):
    print(f"device_check: {message}", file=sys.stderr)
    sys.exit(1)


def read_newer(path):
    """The newer-calls file: name -> status, in file order."""
    calls = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 2 or words[1] not in STATUSES:
                fail(f"{path}:{number}: expected 'CALL refused' or 'CALL answered', got {line.strip()!r}")
            calls[words[0]] = words[1]
    return calls


def read_unistd(path):
    """The ARM EABI call numbers: name -> number."""
    pattern = re.compile(r"#define __NR_(\w+)\s+\(__NR_SYSCALL_BASE\s*\+\s*(\d+)\)")
    with open(path, encoding="utf-8") as f:
        table = {m.group(1): int(m.group(2)) for m in pattern.finditer(f.read())}
    for name, number in (LAST_CALL, FIRST_LATER):
        if table.get(name) != number:
            fail(f"{path} gives {name} {table.get(name)}, not {number}: not the ARM EABI table")
    return table


def check_syscalls(newer_path, unistd_path, logs):
    newer = read_newer(newer_path)
    table = read_unistd(unistd_path)
    for name in newer:
        if table.get(name, 0) <= LAST_CALL[1]:
            fail(f"{newer_path} lists {name}, which is not newer than 2.6.24")
    # "PID name(arguments) = result", or "PID Unknown syscall N".
    call_line = re.compile(r"^\d+ (\w+)\(")
    unknown_line = re.compile(r"^\d+ Unknown syscall (\d+)")
    seen = {}
    problems = []
    for log in logs:
        with open(log, encoding="utf-8", errors="replace") as f:
            for line in f:
                match = call_line.match(line)
                if match:
                    name = match.group(1)
                    number = table.get(name)
                    if number is None:
                        problems.append(f"{log}: a call the table does not name: {line.strip()}")
                        continue
                else:
                    match = unknown_line.match(line)
                    if not match:
                        continue
                    number = int(match.group(1))
                    name = f"call {number}"
                if number > LAST_CALL[1]:
                    seen.setdefault(name, set()).add(os.path.basename(log))
                    if name not in newer:
                        problems.append(f"{log}: {name} ({number}) came after 2.6.24: {line.strip()}")
    for name in sorted(seen):
        what = newer.get(name, "NOT LISTED")
        print(f"  {name} ({table.get(name, '?')}, {what}) in {len(seen[name])} of {len(logs)} runs")
    if problems:
        for problem in sorted(set(problems))[:20]:
            print(f"device_check: {problem}", file=sys.stderr)
        fail(f"{len(problems)} calls that 2.6.24 lacks and that are no listed first try")


def read_probe(path):
    """syscall_probe's output: name -> 'enosys' or 'answered'."""
    results = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2:
                results[words[0]] = words[1]
    return results


def check_probe(newer_path, plain_path, refused_path):
    newer = read_newer(newer_path)
    plain = read_probe(plain_path)
    refused = read_probe(refused_path)
    problems = []
    for name, status in newer.items():
        if plain.get(name) != "answered":
            problems.append(f"{name}: the emulator itself answers {plain.get(name)} without the check")
        want = "enosys" if status == "refused" else "answered"
        if refused.get(name) != want:
            problems.append(f"{name} is listed {status}, but under the check it is {refused.get(name)}")
        print(f"  {name}: {refused.get(name)} under the check (listed {status})")
    if problems:
        fail("; ".join(problems))


def check_startup(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\n") for line in f]
    if not lines or not re.fullmatch(expected.OPENING, lines[0]):
        fail(f"{path}: the first line is not the opening line: {lines[:1]}")
    wanted = expected.start_lines() + expected.end_lines()
    at = 0
    for line in lines:
        if at < len(wanted) and line == wanted[at]:
            at += 1
    if at < len(wanted):
        fail(f"{path}: no line {wanted[at]!r} where it belongs (after {wanted[at - 1] if at else 'the start'!r})")
    if not any(line.startswith("zel: no hardware timer") for line in lines):
        fail(f"{path}: no line says the hardware timer is out of reach (the device clock's)")
    print(f"  {len(wanted)} framework lines in order, the device clock's timer line among them")


def make_zip(root, member, path):
    entries = []
    for folder, dirs, names in os.walk(os.path.join(root, member)):
        dirs.sort()
        entries.append(folder)
        entries.extend(os.path.join(folder, name) for name in sorted(names))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            name = os.path.relpath(entry, root)
            is_dir = os.path.isdir(entry)
            info = zipfile.ZipInfo(name + "/" if is_dir else name, date_time=(2000, 1, 1, 0, 0, 0))
            info.external_attr = (0o40755 if is_dir else os.stat(entry).st_mode & 0o100755) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            if is_dir:
                archive.writestr(info, b"")
            else:
                with open(entry, "rb") as f:
                    archive.writestr(info, f.read())


def main(argv):
    if len(argv) >= 3 and argv[1] == "list" and len(argv) <= 4:
        for name, status in read_newer(argv[2]).items():
            if len(argv) == 3 or status == argv[3]:
                print(name)
    elif len(argv) >= 5 and argv[1] == "syscalls":
        check_syscalls(argv[2], argv[3], argv[4:])
    elif len(argv) == 5 and argv[1] == "probe":
        check_probe(argv[2], argv[3], argv[4])
    elif len(argv) == 3 and argv[1] == "startup":
        check_startup(argv[2])
    elif len(argv) == 5 and argv[1] == "zip":
        make_zip(argv[2], argv[3], argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
