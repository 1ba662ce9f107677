#!/usr/bin/env python3
"""Prints the files that differ between two copies of a card.

Usage: tools/card_diff.py BEFORE AFTER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402

if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: tools/card_diff.py BEFORE AFTER", file=sys.stderr)
        sys.exit(2)
    sys.stdout.write(xdrive.describe_changes(xdrive.snapshot(sys.argv[1]), xdrive.snapshot(sys.argv[2])))
