#!/usr/bin/env python3
"""Builds a small demo SD card and internal memory for trying Kestrom on a PC.

Usage: tools/demo_card.py DIR

DIR is a scratch folder (created; it must not exist yet or be empty). The
tool finds the device's folders under it when started with KESTROM_ROOT=DIR:
DIR/mnt/sd/game is the game folder, DIR/mnt/sd the card, DIR/mnt/nand the
internal memory. The tree holds programs in folders of their own and loose in
the game folder, with one icon, several images or none next to them, programs
elsewhere on the card and in the internal memory, and launcher INI files
that are good, stale (program gone), broken (no usable path), CRLF-ended,
without an icon line, and one whose last line has no line feed.
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngio  # noqa: E402

# A 16x16 icon in one colour per name, so every image is a valid, distinct PNG.
def icon_bytes(name):
    seed = zlib.crc32(name.encode())
    colour = (seed & 0xFF, (seed >> 8) & 0xFF, (seed >> 16) & 0xFF)
    return pngio.encode(16, 16, [colour] * 256)


def program_bytes(name):
    return f"#!/bin/sh\n# {name}: a stand-in for a GP2X program\necho {name}\n".encode()


# Every INI file of the game folder, byte for byte.
INI_FILES = {
    # Good: program and icon in a folder of their own.
    "blaster.ini": b'[info]\nname="Blaster"\npath="blaster/blaster.gpe"\nicon="blaster/blaster.png"\n',
    # Broken: no usable path (empty, then a single character).
    "broken.ini": b'[info]\nname="Broken"\npath=""\npath = "q"\nicon="broken.png"\n',
    # Good, CRLF-ended, without an icon line; the folder holds two images.
    "cavern.ini": b'[info]\r\nname="Cavern"\r\npath="cavern/cavern.gpe"\r\n',
    # Good: a program elsewhere on the card.
    "emu.ini": b'[info]\nname="Emu"\npath="/../apps/emu/emu.gpe"\nicon="/../apps/emu/emu.png"\n',
    # Stale: its first path names a program gone from the internal memory;
    # a later path names a program that exists.
    "ghost.ini": b'[info]\nname="Ghost"\npath="/../../nand/ghost/ghost.gpe"\npath="orbit/orbit.gpe"\n',
    # Good, without an icon line, and its last line has no line feed.
    "notes.ini": b'[info]\nname="Notes"\npath="notes/notes.gpe"',
    # Good: a loose program, an unquoted path and an icon that is gone.
    "puzzle.ini": b'[info]\nname="Puzzle"\npath=puzzle.gpe\nicon="puzzle-old.png"\n',
    # Stale: the program's folder is gone (another racer lives in arcade/).
    "racer.ini": b'[info]\nname="Racer"\npath="racer/racer.gpe"\nicon="racer/racer.png"\n',
    # Good: a program in the internal memory, without an icon line.
    "tetra.ini": b'[info]\nname="Tetra"\npath="/../../nand/tetra.gpe"\n',
    # Not an INI file for Find missing icons and Delete unused INI files on a
    # card that tells letter case apart: the ending is upper case (the
    # device, on FAT, reads it, and so does Make INI files on any card).
    "OLD.INI": b'[info]\npath="old/old.gpe"\n',
}

# Programs (.gpe) and images (.png), relative to DIR/mnt.
PROGRAMS = [
    "sd/game/blaster/blaster.gpe",
    "sd/game/cavern/cavern.gpe",
    "sd/game/drift/drift.gpe",
    "sd/game/notes/notes.gpe",
    "sd/game/orbit/orbit.gpe",
    "sd/game/arcade/racer.gpe",
    "sd/game/tools/hexview.gpe",
    "sd/game/puzzle.gpe",
    "sd/game/snake.gpe",
    "sd/game/.trash/old.gpe",
    "sd/game/.hidden.gpe",
    "sd/setup.gpe",
    "sd/apps/emu/emu.gpe",
    "sd/apps/drift/drift.gpe",
    "nand/tetra.gpe",
    "nand/demos/blaster.gpe",
    "nand/demos/wave/wave.gpe",
]
IMAGES = [
    "sd/game/blaster/blaster.png",
    "sd/game/cavern/title.png",
    "sd/game/cavern/icon.png",
    "sd/game/drift/drift.png",
    "sd/game/notes/notes.png",
    "sd/game/orbit/b.png",
    "sd/game/orbit/a.png",
    "sd/game/puzzle.png",
    "sd/apps/emu/emu.png",
    "nand/tetra.png",
    "nand/demos/wave/wave.png",
]
OTHER_FILES = {
    "sd/game/tools/HEXDUMP.GPE": program_bytes("hexdump"),
    "sd/game/readme.txt": b"Programs for the GP2X Wiz.\n",
    "sd/music/theme.ogg": b"OggS\0not really music\n",
}


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def build(root):
    mnt = os.path.join(root, "mnt")
    for rel in PROGRAMS:
        put(os.path.join(mnt, rel), program_bytes(os.path.basename(rel)[:-4]))
    for rel in IMAGES:
        put(os.path.join(mnt, rel), icon_bytes(rel))
    for rel, data in OTHER_FILES.items():
        put(os.path.join(mnt, rel), data)
    for name, data in INI_FILES.items():
        put(os.path.join(mnt, "sd/game", name), data)


def main(argv):
    if len(argv) != 2:
        print("usage: tools/demo_card.py DIR", file=sys.stderr)
        return 2
    root = argv[1]
    if os.path.exists(root) and (not os.path.isdir(root) or os.listdir(root)):
        print(f"demo_card: {root} exists and is not an empty folder; give a new one", file=sys.stderr)
        return 1
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if os.path.abspath(root).startswith(here + os.sep):
        print("demo_card: give a scratch folder outside the repository", file=sys.stderr)
        return 1
    os.makedirs(root, exist_ok=True)
    build(root)
    print(f"demo_card: card ready in {root} (start Kestrom with KESTROM_ROOT={root})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
