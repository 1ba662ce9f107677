"""Drives the real Kestrom program under an X server, as a person would.

Used by the scripted tour (tools/tour.py) and the end-to-end tests
(tests/e2e/). It owns a private Xvfb display, the program's process (its
standard output read through a raw pseudo-terminal, so every line arrives
when it is written), key presses sent with xdotool (key down, held for a few
frames, key up), the window's close button (the request a window manager
sends, sent by Xlib itself, as Xvfb runs none), window captures taken with
ImageMagick's import, and snapshots of a card's files for before/after
comparisons.
"""
import ctypes
import ctypes.util
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngio  # noqa: E402

# The tool's PC keys (X key names), by the device button they stand for;
# HOME and END have no button (holding L or R stands for them there).
KEYS = {"MENU": "Return", "UP": "Up", "DOWN": "Down", "B": "z", "X": "x", "SELECT": "c",
        "L": "Prior", "R": "Next", "HOME": "Home", "END": "End"}
FRAME = 1 / 30
WINDOW_CLASS = "Kestrom"


class DriveError(Exception):
    pass


def missing_tools(names=("Xvfb", "xdotool", "import")):
    return [n for n in names if shutil.which(n) is None]


class Display:
    """A private Xvfb server, without key auto-repeat: a key held while a slow
    program catches up must stay one press, as a button does on the device.

    Display numbers are picked from a high range, starting from one derived
    from the process id, rather than by Xvfb's own search from 0: servers
    started at the same moment by parallel tests would race for the same
    low number, and the loser fails."""

    FIRST, COUNT = 200, 800

    def __init__(self, size="640x480x24"):
        start = os.getpid() % self.COUNT
        for attempt in range(40):
            number = self.FIRST + (start + attempt * 7) % self.COUNT
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            if self._start(number, size):
                self.name = f":{number}"
                return
        raise DriveError("Xvfb did not start on any free display number")

    def _start(self, number, size):
        """Starts Xvfb on :number; False when it did not come up there."""
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", size,
             "-nolisten", "tcp", "-noreset", "-r"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + 20
        while not answer.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            answer += chunk
        os.close(read_end)
        if answer.strip() == str(number).encode():
            return True
        self.close()
        return False

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def run(self, *args):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise DriveError(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Driven:
    """What drives a program through its screen: presses of the device's
    buttons and waits for a picture. A subclass gives `slow` (the factor of
    every wait), capture_bytes() (the screen now, as the bytes of a PPM
    image), key_down(button) and key_up(button)."""

    # How long a press may hold its key at most, in frames of the program's
    # speed (None: until the screen shows it). A subclass whose key_up may be
    # called from another thread sets it below the auto-repeat's six frames.
    longest_hold = None

    def press(self, button, hold_frames=2, pause=0.25):
        """Presses a device button the way a person does: key down, held for a
        few frames, key up, a pause. The key is let go as soon as the screen
        shows the press was seen: a program slowed down (under valgrind or a
        busy machine) still gets the press however long its frames are. With
        `longest_hold`, a timer lets it go after that long whatever the
        captures take (a capture on a busy machine can outlast the menu's
        auto-repeat, six frames, and a held direction would move twice)."""
        before = self.capture_bytes()
        self.key_down(button)
        deadline = time.monotonic() + 10 * self.slow
        released = threading.Lock()
        up = []

        def release():
            with released:
                if not up:
                    up.append(True)
                    self.key_up(button)

        timer = None
        if self.longest_hold is not None:
            timer = threading.Timer(self.longest_hold * FRAME * self.slow, release)
            timer.start()
        time.sleep(hold_frames * FRAME)
        try:
            while self.capture_bytes() == before and time.monotonic() < deadline:
                if up:
                    time.sleep(0.02)
        except DriveError:
            pass  # the window is gone: the program is ending
        if timer is not None:
            timer.cancel()
        release()
        time.sleep(pause * self.slow)

    def capture(self):
        """The screen's picture now."""
        return parse_ppm(self.capture_bytes())

    def settled(self, check=None, timeout=20, quiet=0.3, what="a still picture"):
        """Waits until the screen shows the same picture for `quiet` seconds
        (and `check` accepts it, when given); returns that picture."""
        deadline = time.monotonic() + timeout * self.slow
        last = self.capture_bytes()
        since = time.monotonic()
        checked = None  # the still picture that `check` last looked at
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.capture_bytes()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet * self.slow and now != checked:
                image = parse_ppm(now)
                if check is None or check(image):
                    return image
                checked = now
        if checked is not None and checked == last:
            problem = f"showed something else than {what}"
        else:
            problem = f"kept changing while waiting for {what}"
        self.last_picture = parse_ppm(last)
        raise DriveError(f"the screen {problem} for {timeout * self.slow:.0f} s")


class Program(Driven):
    """One run of a program on a display, with its standard output as lines."""

    longest_hold = 4  # frames: xdotool may let the key go from the timer's thread

    def __init__(self, display, argv, root, workdir, slow=1.0):
        self.display = display
        self.slow = slow
        env = display.env()
        env.update(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                   SDL_VIDEO_X11_WMCLASS=WINDOW_CLASS)
        # No root: the card folders come from the program's own options.
        env.pop("KESTROM_ROOT", None)
        if root is not None:
            env["KESTROM_ROOT"] = root
        master, slave = pty.openpty()
        tty.setraw(slave)  # no line-feed translation: the bytes as written
        self.stderr_path = os.path.join(workdir, "stderr.txt")
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(argv, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                            stdout=slave, stderr=err, start_new_session=True)
        os.close(slave)
        self._master = master
        self._raw = b""
        self._closed = False  # the program's end of the terminal is closed
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.window = None
        self.last_picture = None  # what the screen showed when a wait failed

    def _read(self):
        """Collects the program's output until it closes its terminal."""
        while True:
            try:
                chunk = os.read(self._master, 4096)
            except OSError:
                chunk = b""
            with self._lock:
                if not chunk:
                    self._closed = True
                    self._lock.notify_all()
                    return
                self._raw += chunk
                self._lock.notify_all()

    def output(self):
        with self._lock:
            return self._raw.decode("utf-8", "replace")

    def lines(self):
        return self.output().split("\n")[:-1]

    def wait_line(self, text, timeout=30, after=0):
        """Waits until a whole line equal to text is written (from line index `after`)."""
        deadline = time.monotonic() + timeout * self.slow
        with self._lock:
            while True:
                done = self._raw.decode("utf-8", "replace").split("\n")[:-1]
                if text in done[after:]:
                    return done.index(text, after)
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise DriveError(f"no line {text!r} on standard output; got:\n" + "\n".join(done))
                self._lock.wait(left)

    def find_window(self, timeout=30):
        deadline = time.monotonic() + timeout * self.slow
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise DriveError("the program ended before its window appeared")
            # Only a mapped window can take the keyboard focus.
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", WINDOW_CLASS],
                                   env=self.display.env(), capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                focus = subprocess.run(["xdotool", "windowfocus", ids[0]], env=self.display.env(),
                                       capture_output=True)
                if focus.returncode == 0:
                    self.window = ids[0]
                    return self.window
            time.sleep(0.1)
        raise DriveError("the program's window did not appear")

    def key_down(self, button):
        self.display.run("xdotool", "keydown", KEYS[button])

    def key_up(self, button):
        self.display.run("xdotool", "keyup", KEYS[button])

    def hold(self, button, seconds):
        """Holds a device button down for a while (the program's own repeat
        acts meanwhile), then lets it go and pauses as press does."""
        key = KEYS[button]
        self.display.run("xdotool", "keydown", key)
        time.sleep(seconds)
        self.display.run("xdotool", "keyup", key)
        time.sleep(0.25 * self.slow)

    def title(self, timeout=10):
        """The window's title, as a window manager shows it. SDL maps the
        window before it names it, so an empty name is asked again until the
        timeout."""
        deadline = time.monotonic() + timeout * self.slow
        while True:
            name = self.display.run("xdotool", "getwindowname", self.window).rstrip("\n")
            if name or time.monotonic() >= deadline:
                return name
            time.sleep(0.1)

    def close_window(self):
        """Clicks the window's close button: sends the window the
        WM_DELETE_WINDOW request a window manager sends for it."""
        send_delete_window(self.display.name, int(self.window))

    def interrupt(self):
        """Ctrl-C in the program's terminal: SIGINT to the program."""
        self.process.send_signal(signal.SIGINT)

    def capture_bytes(self):
        """The window's picture now, as the bytes of a PPM image."""
        try:
            taken = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                                   env=self.display.env(), capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            raise DriveError("cannot capture the window: import did not finish")
        if taken.returncode != 0 or not taken.stdout:
            raise DriveError("cannot capture the window: " + taken.stderr.decode(errors="replace").strip())
        return taken.stdout

    def wait_exit(self, timeout=30):
        try:
            code = self.process.wait(timeout=timeout * self.slow)
        except subprocess.TimeoutExpired:
            raise DriveError("the program did not end")
        self._reader.join(timeout=5)
        return code

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        """Ends the run if it is still going (a quit request, then a kill)."""
        if self.process.poll() is None:
            for _ in range(20):
                self.process.send_signal(signal.SIGTERM)
                try:
                    self.process.wait(timeout=0.5 * self.slow)
                    break
                except subprocess.TimeoutExpired:
                    pass
            else:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self._reader.join(timeout=5)
        try:
            os.close(self._master)
        except OSError:
            pass


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    """Xlib's XEvent, as big as Xlib makes it."""
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    """Sends a window the WM_PROTOCOLS client message WM_DELETE_WINDOW, as a
    window manager does when its close button is clicked."""
    path = ctypes.util.find_library("X11")
    if path is None:
        raise DriveError("no libX11 to send the close request with")
    x11 = ctypes.CDLL(path)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise DriveError(f"cannot open display {display_name}")
    try:
        event = _Event()
        client_message = 33  # ClientMessage, X.h
        event.xclient.type = client_message
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise DriveError("the close request could not be sent")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def parse_ppm(data):
    """An Image from the bytes of a binary PPM (P6, 8-bit samples)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise DriveError("unexpected capture format")
    width, height = int(fields[1]), int(fields[2])
    body = data[pos + 1:pos + 1 + width * height * 3]
    pixels = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
    return pngio.Image(width, height, pixels)


# The folder of the undo journals on the SD card, the tool's own
# bookkeeping of real runs (compared apart, where a test is about undo).
UNDO_FOLDER = "kestrom-undo"


def snapshot(root, with_undo=False):
    """Every file under root: relative path -> bytes; the undo journals'
    folder is left out unless `with_undo`."""
    files = {}
    for folder, subfolders, names in os.walk(root):
        if not with_undo and UNDO_FOLDER in subfolders:
            subfolders.remove(UNDO_FOLDER)
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def card_changes(before, after):
    """What a run did to a card: (added, changed, removed), each sorted."""
    added = sorted(p for p in after if p not in before)
    changed = sorted(p for p in after if p in before and after[p] != before[p])
    removed = sorted(p for p in before if p not in after)
    return added, changed, removed


def describe_changes(before, after):
    """A readable account of the INI files a run wrote, changed and deleted."""
    added, changed, removed = card_changes(before, after)
    out = []

    def show(data):
        text = data.decode("utf-8", "replace").replace("\r", "\\r")
        body = "".join(f"      | {line}\n" for line in text.split("\n")[:-1])
        if not text.endswith("\n"):
            body += f"      | {text.split(chr(10))[-1]}   (no line feed at the end)\n"
        return body

    for path in added:
        out.append(f"  written  {path}\n" + show(after[path]))
    for path in changed:
        old, new = before[path], after[path]
        if new.startswith(old):
            tail = new[len(old):]
            note = ""
            if tail.startswith(b"\n"):
                tail, note = tail[1:], "; a line feed first, as its last line had none"
            out.append(f"  changed  {path} (appended{note})\n" + show(tail))
        else:
            out.append(f"  changed  {path}\n" + show(new))
    for path in removed:
        out.append(f"  deleted  {path}\n" + show(before[path]))
    if not out:
        return "  (no file was written, changed or deleted)\n"
    return "".join(out)
