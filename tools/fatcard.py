"""FAT32 file systems for trying Kestrom on cards like the device's.

The Wiz's SD card and internal memory are FAT file systems. This machine's
kernel may have no FAT driver, so a card is an image made by mkfs.vfat and
mounted in user space by fusefat, a process of our own: it runs in a session
of its own (signals meant for the caller's process group do not stop it
early) and is told to stop when its parent dies, however that happens.
Stopping it unmounts the card and writes the image. The mounts are made in
a mount namespace of the caller's own (private_mounts), so that no mount
outlives the test or tour that made it, even one killed before it could
unmount: the namespace goes with its last process.

    private_mounts()                # once, before any thread is started
    with FatCard(folder, image):    # folder now holds an empty FAT32 file system
        ...
    with FatCard(folder, image, make=False, keep=True):  # an image made before, kept after
        ...
"""
import ctypes
import os
import shutil
import signal
import subprocess
import time

PR_SET_PDEATHSIG = 1
CLONE_NEWNS = 0x00020000
MS_REC, MS_PRIVATE = 0x4000, 0x40000


def private_mounts():
    """Moves this process into a mount namespace of its own whose mounts
    reach no other: True when it could (as root, before any thread)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    return libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) == 0


def find_program(name):
    """The program on the PATH or in the system folders, or None."""
    return shutil.which(name, path=os.environ.get("PATH", "") + ":/sbin:/usr/sbin")


def missing():
    """Why FAT cards cannot be made here, or None when they can."""
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "no /dev/fuse (FUSE) on this machine"
    if find_program("fusefat") is None:
        return "fusefat is not installed (Debian: fusefat)"
    if find_program("mkfs.vfat") is None:
        return "mkfs.vfat is not installed (Debian: dosfstools)"
    return None


def _stop_with_parent():
    os.setsid()
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class FatCard:
    """A FAT32 image of `size` made at the path `image` and mounted at
    `folder` (which must exist); the image goes when the card is closed.
    Without `make`, the image is one made before, mounted as it is; with
    `keep`, it stays, written, when the card is closed."""

    def __init__(self, folder, image, size="64M", make=True, keep=False):
        self.folder = folder
        self.image = image
        self.keep = keep
        if make:
            subprocess.run(["truncate", "-s", size, self.image], check=True)
            subprocess.run([find_program("mkfs.vfat"), "-F", "32", self.image], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        before = os.stat(folder).st_dev
        self.process = subprocess.Popen(
            [find_program("fusefat"), "-f", "-o", "rw+", self.image, folder],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_stop_with_parent)
        deadline = time.monotonic() + 10
        while os.stat(folder).st_dev == before:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"fusefat did not mount {self.image} at {folder}")
            time.sleep(0.01)

    def close(self):
        """Unmounts the card (the driver writes the image as it stops)."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        # Should the driver have been unable to unmount, the mount goes anyway.
        subprocess.run(["umount", "-l", self.folder], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not self.keep and os.path.exists(self.image):
            os.unlink(self.image)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
