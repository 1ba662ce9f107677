#!/usr/bin/env python3
"""Lists the tests of ctest's last run that skipped, and why.

Reads BUILD/Testing/Temporary/LastTest.log, the log ctest writes of every
test's output, and prints each reason once with the number of tests that
skipped for it and their names: a GoogleTest case gives its GTEST_SKIP
message (the lines after "...: Skipped"), a script that exits with the skip
status its last line of output. Prints nothing when no test skipped.
  Usage: tools/ctest_skipped.py BUILD
"""
import re
import sys
from collections import OrderedDict

SKIP_TRAILERS = ("Skip regular expression found", "Test Skipped", "***Skipped")


def skipped_tests(log):
    """(name, reason) for each skipped test in the log's text."""
    blocks = re.split(r"^\d+/\d+ Testing: ", log, flags=re.M)[1:]
    for block in blocks:
        name = block.split("\n", 1)[0].strip()
        output, _, trailer = block.partition("<end of output>")
        if not any(mark in trailer for mark in SKIP_TRAILERS):
            continue
        lines = output.split("Output:\n", 1)[-1].splitlines()
        reason = ""
        for at, line in enumerate(lines):
            if re.search(r": Skipped$", line):
                message = []
                for follow in lines[at + 1:]:
                    if follow.startswith("[  SKIPPED ]"):
                        break
                    message.append(follow.strip())
                reason = " ".join(m for m in message if m)
                break
        if not reason:
            shown = [line.strip() for line in lines if line.strip() and not line.startswith("---")]
            reason = shown[-1] if shown else "no reason given"
        yield name, reason


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tools/ctest_skipped.py BUILD")
    try:
        with open(f"{sys.argv[1]}/Testing/Temporary/LastTest.log", errors="replace") as f:
            log = f.read()
    except OSError as error:
        sys.exit(f"ctest_skipped: {error}")
    reasons = OrderedDict()
    for name, reason in skipped_tests(log):
        reasons.setdefault(reason, []).append(name)
    for reason, names in reasons.items():
        shown = ", ".join(names[:3]) + (f" and {len(names) - 3} more" if len(names) > 3 else "")
        print(f"{len(names)} skipped: {reason} ({shown})")


if __name__ == "__main__":
    main()
