"""FAT32 file systems for trying Kestrom on cards like the device's.

The Wiz's SD card and internal memory are FAT file systems. This machine's
kernel may have no FAT driver, so a card is an image made by mkfs.vfat and
mounted in user space by fusefat, a process of our own: it runs in a session
of its own (signals meant for the caller's process group do not stop it
early) and is told to stop when its parent dies, however that happens, so a
mount never outlives the test or tour that made it. Stopping it unmounts the
card and writes the image.

    with FatCard(folder, image):    # folder now holds an empty FAT32 file system
        ...
"""
import ctypes
import os
import shutil
import signal
import subprocess
import time

PR_SET_PDEATHSIG = 1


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
    `folder` (which must exist); the image goes when the card is closed."""

    def __init__(self, folder, image, size="64M"):
        self.folder = folder
        self.image = image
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
        if os.path.exists(self.image):
            os.unlink(self.image)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
