#!/usr/bin/env python3
"""The whole emulated Wiz: Kestrom started from the card on a real ARM kernel.

Usage: wizbox.py --box DIR --source DIR --kestrom BIN --cli BIN --cards TREE [--run NAME ...]

DIR (build-wizbox/, made by scripts/wizbox.sh) holds the guest's kernel
(kernel/), its initramfs (initrd.gz) and the board's device tree as source
(board.dts). The two card images are made there first (sd.img, nand.img:
FAT32, from TREE/sd and TREE/nand, a demo card's with the device's zip
unzipped at the SD card's root).

First the PC: the real program (BIN, the host build) in a window under a
private Xvfb on copies of the same two images (mounted by fusefat), walked
with its keys, every screen saved; and kestrom-cli --write make game on
other copies, the card to compare the device's with.

Then each run of RUNS boots qemu-system-arm as a Raspberry Pi Zero (an
ARM1176 like the Wiz's ARM926 family) with Debian's own kernel: a frame
buffer of the run's layout, a USB keyboard seen as event0, the SD card on
the SD controller and the internal memory on a USB disk, both mounted by
the kernel's vfat (scripts/wizbox/init). A shell on the serial console
takes this driver's commands. The firmware menu's stand-in
(/usr/gp2x/gp2xmenu, scripts/wizbox/gp2xmenu) starts kestrom.gpe from its
own folder as a session leader or as a plain child, with or without the
console terminal /dev/tty0, with the real /dev/mem (whose Wiz timer address
faults on this board) or an empty file. The program reads its buttons from
the emulator's keyboard (QMP input events: the event-device path) and,
where the run keeps it, from the stand-in /dev/GPIO file whose four bytes
this driver writes over the serial console (the GPIO path), both at once:
a run walks by keys (SELECT, which the keyboard lacks, by a GPIO mask) or
wholly by GPIO masks. Every screen on the walk is captured (QMP
screendump), checked like the PC's (tools/walk.py) and compared with the
PC's picture of the same screen, pixel by pixel but for what names the
buttons (the footer's key names, the offer's key). After the real Make INI
files the card's image is read back (mtools) and compared file by file with
kestrom-cli's card; at the end the hand-back to gp2xmenu is checked (its
folder, its argument zero, the environment the program was started with),
the card's file system checked (fsck.fat -n) and kestrom.log taken from it.

Every step has a time limit; the emulator runs in a session of its own,
ends with this driver (it is killed when its parent dies) and is killed on
any failure. Screens go to DIR/shots/<run>/, the runs' logs to DIR/runs/.
Exits 1 with a message on any failure.
"""
import argparse
import contextlib
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import expected  # noqa: E402
import fatcard  # noqa: E402
import screens  # noqa: E402
import walk  # noqa: E402
import xdrive  # noqa: E402

# The frame buffers the runs give the program: the emulator's display width,
# bits per pixel and pixel order (the emulator's "pixo": 1 shows RGB565 as
# the kernel lays it out, 0 shows x8r8g8b8 so), and what the kernel is told
# of the same memory (a simple frame buffer of 320x240 with this line length
# and format). "wiz" is the Wiz's own mode; "wide" has longer lines than the
# picture (the display's 80 columns past the picture stay black); "deep" has
# 32 bits a pixel.
FRAME_BUFFERS = {
    "wiz": (320, 16, 1, 640, "r5g6b5"),
    "wide": (400, 16, 1, 800, "r5g6b5"),
    "deep": (320, 32, 0, 1280, "x8r8g8b8"),
}
# Where the emulator's display memory starts: the top 64 MiB of the board's
# 512 MiB hold the video memory, and the frame buffer lies 1 MiB into it.
# The kernel is given only the memory below the video memory.
VIDEO_MEMORY, FRAME_BUFFER = 0x1C000000, 0x1C100000


class Run:
    """One boot of the emulated Wiz and one walk of the program."""

    def __init__(self, name, buttons, gpio_file, fb, leader, tty0, mem, route, idle=False):
        self.name = name
        self.buttons = buttons  # walked by "keys" (the keyboard) or by "gpio" masks
        self.gpio_file = gpio_file  # the stand-in /dev/GPIO is there (it gives SELECT)
        self.fb = fb  # a FRAME_BUFFERS name
        self.leader = leader  # the program leads a session of its own
        self.tty0 = tty0  # the console terminal /dev/tty0 is there
        self.mem = mem  # "real" /dev/mem, or "empty" (a regular file)
        self.route = route  # "full" or "short" (see walk_program)
        self.idle = idle  # measure the program's processor time at the task menu

    def describe(self):
        walked = "the keyboard" if self.buttons == "keys" else "GPIO masks"
        if self.buttons == "keys" and self.gpio_file:
            walked += " (SELECT by GPIO masks)"
        return (f"{self.name}: buttons by {walked}, {'with' if self.gpio_file else 'without'} /dev/GPIO, "
                f"{self.fb} frame buffer ({fb_text(self.fb)}), "
                f"{'session leader' if self.leader else 'plain child'}, "
                f"{'with' if self.tty0 else 'without'} /dev/tty0, {self.mem} /dev/mem, {self.route} walk")


def fb_text(name):
    width, bpp, _, stride, fmt = FRAME_BUFFERS[name]
    return f"320x240 {fmt}, {stride}-byte lines, on a {width}x240 display of {bpp} bits a pixel"


RUNS = [
    Run("keys", "keys", True, "wiz", leader=True, tty0=True, mem="empty", route="full", idle=True),
    Run("gpio", "gpio", True, "wiz", leader=False, tty0=False, mem="empty", route="full"),
    Run("wide", "gpio", True, "wide", leader=False, tty0=True, mem="real", route="short"),
    Run("deep", "keys", False, "deep", leader=True, tty0=False, mem="empty", route="short"),
]

# The emulator's keys for the Wiz's buttons (QMP key names; the program's
# event-device reader takes KEY_B for B, KEY_ENTER for MENU, ...). The
# keyboard has no key that gives SELECT: a run by keys gives it by a GPIO
# mask, which the program reads beside the keyboard.
QCODES = {"UP": "up", "DOWN": "down", "B": "b", "X": "x", "MENU": "ret", "L": "l", "R": "r"}
# The GPIO mask's bit of each button: its joystick number.
GPIO_BITS = {"UP": 0, "DOWN": 4, "MENU": 8, "SELECT": 9, "L": 10, "R": 11, "B": 13, "X": 14}
# The device's footer names its buttons; a dry run's offer names B.
DEVICE_FOOTER_KEYS = ["B", "X", "MENU", "SELECT"]
DEVICE_OFFER_LINE = "Press B to make these changes"

# Time limits, in seconds: the boot up to the serial shell, one shell
# command, the program's end after the last MENU, and the emulator's own
# end. The screens' waits are the walk's (tools/walk.py), SLOW times the
# PC's.
BOOT_LIMIT, COMMAND_LIMIT, END_LIMIT, QUIT_LIMIT = 120, 60, 60, 20
# Every wait of the screen walk is this many times the PC's.
SLOW = 4
# The program's processor time at the task menu is measured over this long.
IDLE_SECONDS = 10

# What the guest's launcher says on the serial console when everything it
# started has ended.
END_PATTERN = rb"wizbox: ended (\d+)\r?\n"
PR_SET_PDEATHSIG = 1
# The file of the card the program writes that no other side has: its
# start report, in its own folder.
REPORT = "game/kestrom/kestrom.log"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(f"wizbox: {message}", flush=True)


# ---------------------------------------------------------------- the guest

class Qmp:
    """The emulator's machine protocol on a Unix socket: commands and their
    answers (events are passed over)."""

    def __init__(self, path, deadline, process):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if process.poll() is not None:
                    raise Failure(f"the emulator ended at once (status {process.returncode})")
                if time.monotonic() > deadline:
                    raise Failure("the emulator's QMP socket did not open")
                time.sleep(0.05)
        self.sock.settimeout(COMMAND_LIMIT)
        self.file = self.sock.makefile("rw")
        self.file.readline()  # the greeting
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.file.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise Failure(f"the emulator closed QMP during {command}")
            answer = json.loads(line)
            if "error" in answer:
                raise Failure(f"QMP {command}: {answer['error']}")
            if "return" in answer:
                return answer["return"]

    def close(self):
        self.sock.close()


def _die_with_parent():
    os.setsid()
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Guest:
    """The emulator running one run's system: its serial console (a shell
    taking commands), its second serial port (the program's output, in a
    file of the run's folder), QMP, and the run's folder on the host (the
    serial console's log, the emulator's command line and errors)."""

    def __init__(self, argv, folder, sockets):
        self.folder = folder
        self.output = os.path.join(folder, "kestrom.out")
        self.serial_log = open(os.path.join(folder, "serial.log"), "wb")
        self.stderr = open(os.path.join(folder, "qemu.stderr"), "wb")
        qmp_path = os.path.join(sockets, "qmp.sock")
        argv = argv + ["-serial", f"file:{self.output}", "-qmp", f"unix:{qmp_path},server=on,wait=off"]
        with open(os.path.join(folder, "qemu.argv"), "w") as f:
            f.write(" ".join(argv) + "\n")
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr, preexec_fn=_die_with_parent)
        self._raw = b""
        self._lock = threading.Condition()
        self._ended = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.commands = 0
        self.qmp = Qmp(qmp_path, time.monotonic() + BOOT_LIMIT, self.process)

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            with self._lock:
                if not chunk:
                    self._ended = True
                    self._lock.notify_all()
                    return
                self._raw += chunk
                self.serial_log.write(chunk)
                self.serial_log.flush()
                self._lock.notify_all()

    def wait_serial(self, pattern, start, limit, what):
        """Waits for a match of the bytes pattern in the serial output from
        offset start; returns the match."""
        deadline = time.monotonic() + limit
        regex = re.compile(pattern)
        with self._lock:
            while True:
                found = regex.search(self._raw, start)
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0 or self._ended:
                    tail = self._raw[-2000:].decode("utf-8", "replace")
                    raise Failure(f"{what}: not seen in {limit} s on the serial console; "
                                  f"its last output:\n{tail}")
                self._lock.wait(min(left, 1))

    def find_serial(self, pattern, start):
        with self._lock:
            return re.search(pattern, self._raw[start:])

    def serial_mark(self):
        with self._lock:
            return len(self._raw)

    def boot(self):
        self.wait_serial(rb"wizbox: ready\r?\n", 0, BOOT_LIMIT, "the guest's shell")

    def sh(self, command, limit=COMMAND_LIMIT, may_fail=False):
        """Runs a shell command in the guest; returns its output (standard
        output and error) as text."""
        self.commands += 1
        tag = f"@@{self.commands}"
        start = self.serial_mark()
        self.process.stdin.write(f"{command}\necho \"{tag} $?\"\n".encode())
        self.process.stdin.flush()
        found = self.wait_serial(rf"{tag} (\d+)\r?\n".encode(), start, limit, f"the command {command!r}")
        output = self._raw[start:found.start()].decode("utf-8", "replace").replace("\r", "")
        if int(found.group(1)) != 0 and not may_fail:
            raise Failure(f"the guest's command {command!r} failed ({found.group(1)}):\n{output}")
        return output

    def quit(self):
        """Ends the emulator: asked first, killed when it does not go."""
        if self.process.poll() is None:
            with contextlib.suppress(Exception):
                self.qmp.execute("quit")
            try:
                self.process.wait(timeout=QUIT_LIMIT)
            except subprocess.TimeoutExpired:
                pass
        self.kill()

    def kill(self):
        if self.process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self._reader.join(timeout=5)
        with contextlib.suppress(Exception):
            self.qmp.close()
        self.serial_log.close()
        self.stderr.close()


class BoxProgram(xdrive.Driven):
    """The program on the emulated Wiz as tools/walk.py drives it: its
    screen from the emulator's display (cut to the picture on a wide frame
    buffer), its buttons from the keyboard or GPIO masks (SELECT always by a
    mask), its standard
    output from the guest's second serial port."""

    # The guest's second serial port, and the line the guest writes there
    # before any output of the program.
    OUTPUT = "/dev/ttyS1"
    OUTPUT_MARK = "wizbox: program output\n"

    def __init__(self, guest, run, folder, started):
        self.guest = guest
        self.run = run
        self.started = started  # the serial console's offset at the start
        self.slow = SLOW
        self.dump = os.path.join(folder, "screen.ppm")
        self.output_file = guest.output
        self.last_picture = None

    def ended(self):
        """The status the program ended with (through gp2xmenu), or None."""
        found = self.guest.find_serial(END_PATTERN, self.started)
        return int(found.group(1)) if found else None

    def capture_bytes(self):
        status = self.ended()
        if status is not None:
            raise xdrive.DriveError(f"the program has ended (status {status})")
        self.guest.qmp.execute("screendump", filename=self.dump)
        with open(self.dump, "rb") as f:
            data = f.read()
        width = FRAME_BUFFERS[self.run.fb][0]
        if width == screens.WIDTH:
            return data
        return cut_picture(data, width)

    def key_down(self, button):
        self._button(button, True)

    def key_up(self, button):
        self._button(button, False)

    def _button(self, button, down):
        if self.run.buttons == "gpio" or (button not in QCODES and self.run.gpio_file):
            self.guest.sh(gpio_command(1 << GPIO_BITS[button] if down else 0))
            return
        if button not in QCODES:
            raise Failure(f"the emulator's keyboard has no key for {button}, and there is no /dev/GPIO")
        self.guest.qmp.execute("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": QCODES[button]}}}])

    def output(self):
        """The program's standard output so far."""
        with open(self.output_file, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return text.split(self.OUTPUT_MARK, 1)[-1] if self.OUTPUT_MARK in text else ""

    def lines(self):
        return self.output().split("\n")[:-1]

    def wait_line(self, text, timeout=30, after=0):
        deadline = time.monotonic() + timeout * self.slow
        while True:
            done = self.lines()
            if text in done[after:]:
                return done.index(text, after)
            if time.monotonic() > deadline or self.ended() is not None:
                raise xdrive.DriveError(f"no line {text!r} in the program's output; got:\n" + "\n".join(done))
            time.sleep(0.1)


def gpio_command(mask):
    """The guest's command that writes mask over the GPIO stand-in's four
    bytes (least significant first, as the ARM reads a 32-bit word), in
    place: the program reads the file from its start at every poll."""
    octal = "".join(f"\\{(mask >> shift) & 0xFF:03o}" for shift in (0, 8, 16, 24))
    return f"printf '{octal}' | dd of=/dev/GPIO bs=4 count=1 conv=notrunc 2>/dev/null"


def cut_picture(data, width):
    """The PPM of the left 320 columns of a wider screendump; the columns
    past them must be black (the program draws nothing there)."""
    image = xdrive.parse_ppm(data)
    extra = [image.at(x, y) for y in range(image.height) for x in range(screens.WIDTH, width)]
    if any(p != (0, 0, 0) for p in extra):
        raise Failure("the frame buffer's columns past the picture are not black")
    picture = image.crop(0, 0, screens.WIDTH, image.height)
    body = bytes(c for p in picture.pixels for c in p)
    return f"P6\n{screens.WIDTH} {image.height}\n255\n".encode() + body


def device_tree(box, fb, path):
    """Compiles the board's device tree for a frame buffer layout: the
    power block without the registers the emulator lacks (else its driver
    stops the boot), the kernel's memory below the video memory, a simple
    frame buffer on the emulator's display memory, the second serial port
    on (the program's output), and the I2C buses off (the emulator gives
    their clock no rate, and their drivers divide by it)."""
    _, _, _, stride, fmt = FRAME_BUFFERS[fb]
    size = stride * screens.HEIGHT
    with open(os.path.join(box, "board.dts")) as f:
        source = f.read()
    source += f"""
/ {{
	memory@0 {{
		reg = <0x0 {VIDEO_MEMORY:#x}>;
	}};
	framebuffer@{FRAME_BUFFER:x} {{
		compatible = "simple-framebuffer";
		reg = <{FRAME_BUFFER:#x} {size:#x}>;
		width = <{screens.WIDTH}>;
		height = <{screens.HEIGHT}>;
		stride = <{stride}>;
		format = "{fmt}";
	}};
}};
&{{/soc/watchdog@7e100000}} {{
	reg = <0x7e100000 0x114>;
	reg-names = "pm";
}};
&{{/soc/serial@7e215040}} {{
	status = "okay";
}};
&{{/soc/i2c@7e205000}} {{
	status = "disabled";
}};
&{{/soc/i2c@7e804000}} {{
	status = "disabled";
}};
&{{/soc/i2c@7e805000}} {{
	status = "disabled";
}};
"""
    subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", path, "-"], input=source.encode(),
                   check=True)


def qemu_argv(box, run, dtb, sd, nand):
    width, bpp, order, _, _ = FRAME_BUFFERS[run.fb]
    boot = os.path.join(box, "kernel", "boot")
    kernel = os.path.join(boot, next(n for n in os.listdir(boot) if n.startswith("vmlinuz-")))
    return ["qemu-system-arm", "-M", "raspi0", "-kernel", kernel, "-dtb", dtb,
            "-initrd", os.path.join(box, "initrd.gz"),
            "-append", "console=ttyAMA0 rdinit=/init quiet usb-storage.delay_use=0",
            "-global", f"bcm2835-fb.xres={width}", "-global", f"bcm2835-fb.yres={screens.HEIGHT}",
            "-global", f"bcm2835-fb.bpp={bpp}", "-global", f"bcm2835-fb.pixo={order}",
            "-drive", f"if=sd,format=raw,file={sd}",
            "-drive", f"if=none,id=nand,format=raw,file={nand}", "-device", "usb-storage,drive=nand",
            "-device", "usb-kbd", "-display", "none", "-serial", "stdio", "-monitor", "none",
            "-no-reboot"]


# ---------------------------------------------------------------- the walk

def case():
    """Make INI files in the game folder on the demo card, as on FAT cards,
    with the package's own kestrom.ini among the good INI files."""
    make = expected.case_for("make_game", fat=True)
    found = {(expected.PROGRESS, "Found 6 good INI files"): (expected.PROGRESS, "Found 7 good INI files")}
    make["dry"] = [found.get(line, line) for line in make["dry"]]
    return make


def undo_dry_lines():
    """Undo last run under the safety switch, right after the make: its
    lines, then the line that nothing was changed and the offer to make its
    changes, as every dry run that found something to change ends."""
    undo = expected.undo_lines(case())
    return undo[:-1] + expected.DRY_ONLY + [undo[-1]]


def walk_program(walker, program, route, selectable, card_check=None, at_task_menu=None):
    """The walk, the same on the PC and on the device; returns the screens
    by name. "full": the splash, the task menu (then at_task_menu, when
    given), the location menu, a dry Make INI files in the game folder (its
    finished screen offers its changes), B to make them, MENU (then
    card_check, when given), "Undo last run" (a dry run too), B to undo,
    MENU; where SELECT can be given (`selectable`) the safety switch off and
    on again; MENU to leave. "short": the splash, the menus and the dry run,
    then MENU twice."""
    make = case()
    dry = make["dry"]
    # B on a dry run's finished screen gives the real run's lines without
    # the opening ones, which belong to the dry run.
    made = expected.real_lines(make)[2:]
    undo = expected.undo_lines(make)
    undo_dry = undo_dry_lines()
    shots = {"splash": [image for image, _ in walker.splash()]}
    shots["task-menu"] = walker.front(0)
    if at_task_menu is not None:
        at_task_menu()
    program.press("B")
    shots["location-menu"] = walker.locations(0)

    def console(name, lines):
        after = len(program.lines())
        program.press("B")
        shots[name] = walker.console(after, [font for font, _ in lines], name)
        done = program.lines()
        got = done[after:done.index(walk.FINISHED_LINE, after) + 1]
        want = [text for _, text in lines]
        if walk.OFFER_LINE in want:
            want[want.index(walk.OFFER_LINE)] = offer_line(program)
        check(got == want, f"{name}: the console's lines\n  got      {got}\n  expected {want}")

    console("dry-run", dry)
    if route == "full":
        console("real-run", made)
        program.press("MENU")
        walker.front(0, "task-menu-after-make")
        if card_check is not None:
            card_check()
        walker.move_to(expected.UNDO_TASK, walker.front)
        console("undo-dry-run", undo_dry)
        console("undo", undo[2:])
        program.press("MENU")
        walker.front(0, "task-menu-after-undo")
        if selectable:
            program.press("SELECT")
            shots["safety-off"] = walker.front(0, "task-menu-safety-off")
            program.press("SELECT")
            walker.front(0, "task-menu-safety-on")
    else:
        program.press("MENU")
        walker.front(0, "task-menu-after-dry-run")
    program.press("MENU")
    return shots


# The rows that name the buttons, which the device and the PC name apart:
# the menus' footer text, and on a dry run's finished screen the offer.
FOOTER_ROWS = range(screens.FOOTER_TEXT_Y, screens.FOOTER_TEXT_Y + screens.TEXT_ROWS)


def offer_rows(lines):
    """The rows of a console's offer among its lines, and its line's index
    (None without one)."""
    for i, (_, text) in enumerate(lines):
        if text == walk.OFFER_LINE:
            top = screens.CONTENT_Y + screens.CONSOLE_STEP * i
            return range(top, top + screens.TEXT_ROWS), i
    return range(0), None


def offer_line(program):
    """The offer to make a dry run's changes, naming B as the program's
    platform names it."""
    return DEVICE_OFFER_LINE if isinstance(program, BoxProgram) else walk.OFFER_LINE


def compare(device, pc, name, art, what):
    """Checks the device's screen `name` against the PC's picture of it:
    equal pixel for pixel but in the rows that name the buttons, and a dry
    run's offer naming B as the device does."""
    lines = {"dry-run": case()["dry"], "undo-dry-run": undo_dry_lines()}.get(name)
    skip, offer = offer_rows(lines) if lines else (range(0), None)
    if screens.screen_kind(device, art) == "menu":
        skip = FOOTER_ROWS  # its device key names are checked by the walk
    if offer is not None:
        font = screens.console_row_font(device, art, offer, DEVICE_OFFER_LINE)
        check(font == expected.HINT, f"{what}: the offer does not read {DEVICE_OFFER_LINE!r}")
    differ = [(x, y) for y in range(screens.HEIGHT) if y not in skip for x in range(screens.WIDTH)
              if device.rgb565(x, y) != pc.rgb565(x, y)]
    check(not differ, f"{what}: {len(differ)} pixels differ from the PC's, the first at {differ[:5]}")


def compare_splash(device_frames, pc_frames):
    """At least one picture of the device's splash equals one of the PC's
    (not a black one): the captures fall on different frames, but the
    still ones (the badge fully shown, the credit before it shakes) last
    long enough to be caught on both."""
    def key(image):
        return bytes(c for p in image.pixels for c in p)
    pc = {key(image) for image in pc_frames}
    common = [image for image in device_frames if key(image) in pc and walk.nonblack_box(image)]
    check(common, f"none of the device's {len(device_frames)} splash captures equals one of the "
                  f"PC's {len(pc_frames)}")
    return len(common)


# ---------------------------------------------------------------- the cards

def extract(image, folder):
    """Every file of a FAT image, copied out with mtools into folder."""
    os.makedirs(folder)
    listing = subprocess.run(["mdir", "-i", image, "-b", "-/", "::/"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    for path in listing:
        if not path or path.endswith("/"):
            continue
        rel = path[len("::/"):]
        target = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run(["mcopy", "-n", "-i", image, path, target], check=True, capture_output=True)
    return folder


def compare_cards(device, pc, what, leave_out=(), with_undo=True):
    """The two folders hold the same files with the same bytes, but for
    those left out (and the undo journals' folder, unless `with_undo`)."""
    got, want = ({p: b for p, b in xdrive.snapshot(folder, with_undo).items() if p not in leave_out}
                 for folder in (device, pc))
    added, changed, removed = xdrive.card_changes(want, got)
    check(not (added or changed or removed),
          f"{what}: the device's card differs: more files {added}, other bytes {changed}, "
          f"fewer files {removed}")


@contextlib.contextmanager
def mounted(images, folder):
    """The images (sd, nand) mounted by fusefat under folder/mnt/."""
    with contextlib.ExitStack() as stack:
        for part, image in images.items():
            mount = os.path.join(folder, "mnt", part)
            os.makedirs(mount)
            stack.enter_context(fatcard.FatCard(mount, image, make=False, keep=True))
        yield os.path.join(folder, "mnt")


def make_cards(box, tree):
    """The two card images of the box, FAT32, holding the folders sd and
    nand of tree. They are filled through fusefat, which gives every name
    that is not all capitals a long name, as the kernel's vfat does: mtools
    would keep a small-letter 8.3 name in the short name with its case bits,
    which fusefat does not read (it shows SNAKE.GPE for snake.gpe), and the
    PC's picture of the card would not be the device's."""
    with tempfile.TemporaryDirectory(prefix="kestrom-wizbox-fill.") as scratch:
        for part in ("sd", "nand"):
            mount = os.path.join(scratch, part)
            os.makedirs(mount)
            image = os.path.join(box, f"{part}.img")
            with contextlib.suppress(FileNotFoundError):
                os.unlink(image)
            # A power of two: the emulator's SD card takes no other size.
            with fatcard.FatCard(mount, image, size="64M", keep=True):
                # Names and bytes only: fusefat keeps no modes or times.
                source = os.path.join(tree, part)
                for folder, subfolders, names in os.walk(source):
                    subfolders.sort()
                    target = os.path.join(mount, os.path.relpath(folder, source))
                    os.makedirs(target, exist_ok=True)
                    for name in sorted(names):
                        shutil.copyfile(os.path.join(folder, name), os.path.join(target, name))


def copy_images(box, folder):
    images = {}
    for part in ("sd", "nand"):
        images[part] = os.path.join(folder, f"{part}.img")
        subprocess.run(["cp", "--sparse=always", os.path.join(box, f"{part}.img"), images[part]], check=True)
    return images


def fsck(image, what):
    result = subprocess.run([fatcard.find_program("fsck.fat"), "-n", image], capture_output=True, text=True)
    check(result.returncode == 0, f"{what}: fsck.fat -n finds faults:\n{result.stdout}{result.stderr}")


# ---------------------------------------------------------------- the PC

def pc_side(args, scratch, art):
    """The PC's screens of the walk and kestrom-cli's card after Make INI
    files in the game folder."""
    folder = os.path.join(scratch, "pc")
    os.makedirs(folder)
    images = copy_images(args.box, folder)
    with mounted(images, folder) as mnt:
        argv = [args.kestrom, "--sd", os.path.join(mnt, "sd"), "--nand", os.path.join(mnt, "nand")]
        with xdrive.Display() as display, xdrive.Program(display, argv, None, folder) as program:
            program.find_window()
            walker = walk.Walker(program, art, os.path.join(args.box, "shots", "pc"),
                                 walk.read_menus(args.cli))
            shots = walk_program(walker, program, "full", selectable=True)
            check(program.wait_exit() == 0, "the PC's program did not end with status 0")
    cli = os.path.join(scratch, "cli")
    os.makedirs(cli)
    images = copy_images(args.box, cli)
    with mounted(images, cli) as mnt:
        result = subprocess.run([args.cli, "--sd", os.path.join(mnt, "sd"), "--nand",
                                 os.path.join(mnt, "nand"), "--write", "make", "game"],
                                capture_output=True, text=True)
        check(result.returncode == 0,
              f"kestrom-cli --write make game failed:\n{result.stdout}{result.stderr}")
    return shots, extract(images["sd"], os.path.join(cli, "after-make"))


# ---------------------------------------------------------------- the device

def start_command(run):
    """The guest's commands that lay out /dev as the run has it and start the
    firmware menu's stand-in, which starts the program; the program's
    output goes to BoxProgram.OUTPUT and, when everything has ended, its
    status to the serial console."""
    setup = []
    if not run.gpio_file:
        setup.append("rm -f /dev/GPIO")
    if not run.tty0:
        setup.append("rm -f /dev/tty0")
    if run.mem == "empty":
        setup.append("rm -f /dev/mem && : >/dev/mem")
    launcher = "setsid /usr/gp2x/gp2xmenu" if run.leader else "/usr/gp2x/gp2xmenu"
    start = (f"( {launcher} </dev/null >{BoxProgram.OUTPUT} 2>&1; "
             f"echo \"wizbox: ended $?\" >/dev/ttyAMA0 ) &")
    return setup, start


def idle_ticks(guest):
    """The program's processor time (user and system clock ticks of
    /proc/PID/stat, 100 a second) over IDLE_SECONDS at the task menu."""
    command = ("p=$(pidof kestrom.gpe); a=$(cut -d' ' -f14,15 /proc/$p/stat); "
               f"sleep {IDLE_SECONDS}; b=$(cut -d' ' -f14,15 /proc/$p/stat); echo $a $b")
    a_user, a_sys, b_user, b_sys = map(int, guest.sh(command, limit=COMMAND_LIMIT + IDLE_SECONDS).split())
    return b_user - a_user, b_sys - a_sys


ENVIRONMENT_OWN = {"PWD", "OLDPWD", "SHLVL", "_"}


def environment(text):
    """The variables of an `env | sort` listing, less the shell's own."""
    pairs = [line.split("=", 1) for line in text.split("\n") if "=" in line]
    return {k: v for k, v in pairs if k not in ENVIRONMENT_OWN}


def device_side(args, run, scratch, art, pc_shots, pc_card):
    """One run on the emulated Wiz, checked against the PC's screens and
    card; returns notes of what it saw (texts by subject) and the path of
    the kestrom.log taken from its card."""
    folder = os.path.join(args.box, "runs", run.name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    work = os.path.join(scratch, run.name)
    os.makedirs(work)
    images = copy_images(args.box, work)
    dtb = os.path.join(folder, "board.dtb")
    device_tree(args.box, run.fb, dtb)
    started = time.monotonic()
    guest = Guest(qemu_argv(args.box, run, dtb, images["sd"], images["nand"]), folder, scratch)
    notes = {}
    try:
        guest.boot()
        notes["boot"] = f"{time.monotonic() - started:.0f} s to the shell"
        guest.sh("cd /")
        setup, start = start_command(run)
        for command in setup:
            guest.sh(command)
        end_mark = guest.serial_mark()
        guest.sh(start)
        launched = time.monotonic()
        program = BoxProgram(guest, run, folder, end_mark)
        walker = walk.Walker(program, art, os.path.join(args.box, "shots", run.name),
                             walk.read_menus(args.cli), footer_keys=DEVICE_FOOTER_KEYS)

        def card_check():
            guest.sh("sync")
            snap = os.path.join(work, "after-make.img")
            subprocess.run(["cp", "--sparse=always", images["sd"], snap], check=True)
            compare_cards(extract(snap, os.path.join(work, "after-make")), pc_card,
                          f"{run.name}: the card after Make INI files (against kestrom-cli's)",
                          leave_out={REPORT})
            notes["card after Make INI files"] = "the same files as kestrom-cli's, byte for byte"

        def at_task_menu():
            notes["task menu"] = f"{time.monotonic() - launched:.0f} s after the start"
            if run.idle:
                user, system = idle_ticks(guest)
                notes["idle"] = (f"{user} + {system} ticks of 10 ms (user + system) in {IDLE_SECONDS} s, "
                                 f"{(user + system) / IDLE_SECONDS:.0f} % of the processor")

        try:
            shots = walk_program(walker, program, run.route, selectable=run.gpio_file,
                                 card_check=card_check, at_task_menu=at_task_menu)
        except BaseException:
            if program.last_picture is not None:
                print(f"the screen then: {walker.save(program.last_picture, 'failed-wait')}", file=sys.stderr)
            print("the program's output so far:\n" + program.output(), file=sys.stderr)
            raise
        ended = guest.wait_serial(END_PATTERN, end_mark, END_LIMIT, "the program's end")
        output = program.output()
        check(ended.group(1) == b"0", f"the program ended with status {ended.group(1).decode()}; "
                                      f"its output:\n{output}")
        check_lines(output.split("\n")[:-1], run.name)
        back = guest.sh("cat /tmp/gp2xmenu.back", may_fail=True)
        check(back.startswith("argument zero: gp2xmenu\nfolder: /usr/gp2x\n"),
              f"no hand-back to gp2xmenu recorded as the firmware sees it:\n{back}")
        first = environment(guest.sh("cat /tmp/gp2xmenu.started"))
        given = environment(back)
        check(given == first, "gp2xmenu was handed another environment than the program was started with: "
                              f"{sorted(set(given.items()) ^ set(first.items()))}")
        notes["hand-back"] = "recorded, in /usr/gp2x with the starting environment"
        guest.sh("umount /mnt/sd && umount /mnt/nand")
    finally:
        guest.quit()
    notes["time"] = time.monotonic() - started
    fsck(images["sd"], f"{run.name}: the SD card")
    fsck(images["nand"], f"{run.name}: the internal memory")
    report = os.path.join(folder, "kestrom.log")
    subprocess.run(["mcopy", "-n", "-i", images["sd"], "::/" + REPORT, report], check=True)
    notes["kestrom.log"] = button_sources(report, run)
    for name, image in shots.items():
        if name == "splash":
            common = compare_splash(image, pc_shots["splash"])
            notes["splash"] = f"{common} of {len(image)} captures equal to one of the PC's"
        else:
            compare(image, pc_shots[name], name, art, f"{run.name}: {name}")
    notes["screens"] = f"{', '.join(n for n in shots if n != 'splash')} equal to the PC's"
    if run.route == "full":
        after = extract(images["sd"], os.path.join(work, "after-run"))
        compare_cards(after, extract(os.path.join(args.box, "sd.img"), os.path.join(work, "before")),
                      f"{run.name}: the card after the undo (against the card before)", leave_out={REPORT},
                      with_undo=False)
    return notes, report


def button_sources(report, run):
    """kestrom.log's line of the buttons' sources, checked to name every
    source the run gives, in the program's order: the stand-in /dev/GPIO
    where the run keeps it, then the keyboard's event0."""
    with open(report, errors="replace") as f:
        line = next((text.rstrip("\n") for text in f if text.startswith("buttons: ")), "")
    gpio = "/dev/GPIO, a regular file read at offset 0 each poll, and " if run.gpio_file else ""
    want = f"buttons: read from {gpio}event0 ("
    check(line.startswith(want), f"{run.name}: kestrom.log's buttons line is {line!r}, "
                                 f"not {want!r}...")
    return line


# Long names and deep folders on the kernel's vfat: two programs whose
# names are as long as a FAT name can be with ".ini" (the second one's
# "-1.ini" is longer than a name may be) and one 500 folders down. On the
# guest it takes seconds; on the PC's fusefat minutes.
LONG_BASE = "x" * 251
DEEP = "deep" + "/d" * 500


def long_name_lines(found, writes, written):
    """kestrom-cli's lines for Make INI files in the game folder."""
    return (["Reading current INI files", f"Found {found} good INI files"] + writes +
            ["Done!", f"Wrote {written} INI files"])


def long_names(args, scratch):
    """kestrom-cli (the device build's, in the initramfs) runs Make INI files
    twice on a fresh SD card holding the long names and the deep folder:
    the first run writes the longer name's INI file and the deepest one's,
    the second finds them good, and both say the name that cannot be."""
    folder = os.path.join(args.box, "runs", "long-names")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    work = os.path.join(scratch, "long-names")
    os.makedirs(work)
    images = {}
    for part in ("sd", "nand"):
        images[part] = os.path.join(work, f"{part}.img")
        subprocess.run(["truncate", "-s", "64M", images[part]], check=True)
        subprocess.run([fatcard.find_program("mkfs.fat"), "-F", "32", images[part]], check=True,
                       capture_output=True)
    dtb = os.path.join(folder, "board.dtb")
    device_tree(args.box, "wiz", dtb)
    started = time.monotonic()
    guest = Guest(qemu_argv(args.box, RUNS[0], dtb, images["sd"], images["nand"]), folder, scratch)
    game = "/mnt/sd/game"
    cannot = f"Can't write {game}/{LONG_BASE}-1.ini: a FAT card cannot hold that name"
    try:
        guest.boot()
        guest.sh(f"mkdir -p {game}/long1 {game}/long2 {game}/{DEEP} && "
                 f"for p in long1/{LONG_BASE} long2/{LONG_BASE} {DEEP}/bottom; do "
                 f"echo program >{game}/$p.gpe; done")
        for found, writes, written in [
                (0, [f"Wrote {game}/{LONG_BASE}.ini", cannot, f"Wrote {game}/bottom.ini"], 2),
                (2, [cannot], 0)]:
            got = guest.sh("kestrom-cli --write make game").split("\n")[:-1]
            want = long_name_lines(found, writes, written)
            check(got == want,
                  f"long names: kestrom-cli on the kernel's vfat\n  got      {got}\n  expected {want}")
        guest.sh("umount /mnt/sd")
    finally:
        guest.quit()
    fsck(images["sd"], "long names: the SD card")
    made = extract(images["sd"], os.path.join(work, "after"))
    for name, path in [(LONG_BASE, f"/long2/{LONG_BASE}"), ("bottom", f"/{DEEP}/bottom")]:
        with open(os.path.join(made, "game", f"{name}.ini"), "rb") as f:
            check(f.read() == expected.ini(name, path + ".gpe", path + ".png"),
                  f"long names: {name}.ini does not hold its program's lines")
    return time.monotonic() - started


def check_lines(lines, what):
    """The framework's lines of a normal run, from the opening to the
    hand-off, in order."""
    check(lines and re.fullmatch(expected.OPENING, lines[0]), f"{what}: no opening line: {lines[:1]}")
    want = expected.start_lines() + expected.end_lines()
    framework = [line for line in lines if line in want]
    check(framework == want, f"{what}: the framework's lines are not those of a normal run:\n" +
          "\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--box", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--kestrom", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--cards", required=True)
    parser.add_argument("--run", action="append", choices=[r.name for r in RUNS] + ["long-names"])
    parser.add_argument("--limit", type=int, default=900, help="seconds the whole run may take")
    args = parser.parse_args()
    # Whatever ends this driver ends the emulator (it dies with its parent):
    # its own time limit, a TERM, or the end of the script that started it.
    def stop(signum, frame):
        if signum == signal.SIGALRM:
            raise Failure(f"the run took longer than {args.limit} s")
        raise Failure(f"stopped by signal {signum}")
    signal.signal(signal.SIGALRM, stop)
    signal.signal(signal.SIGTERM, stop)
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() == 1:
        return 1  # the script has already ended
    signal.alarm(args.limit)
    args.box, args.kestrom, args.cli = (os.path.abspath(p) for p in (args.box, args.kestrom, args.cli))
    if not fatcard.private_mounts():
        print("wizbox: cannot make a private mount namespace for the PC's cards", file=sys.stderr)
        return 1
    art = screens.Artwork(os.path.join(args.source, "assets", "ini.png"))
    scratch = tempfile.mkdtemp(prefix="kestrom-wizbox.")
    try:
        started = time.monotonic()
        make_cards(args.box, args.cards)
        pc_shots, pc_card = pc_side(args, scratch, art)
        log(f"the PC's walk and kestrom-cli's card in {time.monotonic() - started:.0f} s")
        for run in RUNS:
            if args.run and run.name not in args.run:
                continue
            log(f"run {run.describe()}")
            notes, report = device_side(args, run, scratch, art, pc_shots, pc_card)
            took = notes.pop("time")
            log(f"run {run.name} passed in {took:.0f} s: " + "; ".join(f"{k}: {v}" for k, v in notes.items()))
            log(f"kestrom.log of run {run.name} ({os.path.relpath(report)}):")
            with open(report, errors="replace") as f:
                for line in f:
                    print(f"wizbox:   {line.rstrip()}")
        if not args.run or "long-names" in args.run:
            took = long_names(args, scratch)
            log(f"long names and deep folders on the kernel's vfat: passed in {took:.0f} s")
        return 0
    except (Failure, xdrive.DriveError, subprocess.CalledProcessError) as problem:
        print(f"wizbox: FAILED: {problem}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
