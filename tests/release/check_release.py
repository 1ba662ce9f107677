#!/usr/bin/env python3
"""Checks a release that scripts/release.sh made in dist/.

Usage: check_release.py --dist DIR --source DIR

- SHA256SUMS holds the zip and the package, and their sums hold;
- the Wiz's zip is the card's game/ folder and nothing else: kestrom.ini as
  the make task writes it, the program (a static ARM executable), its icon,
  and README.txt of this version, telling the Wiz owner the buttons, the
  safety switch, undo and where kestrom.log is;
- the package (dpkg-deb -c and -f): exactly the files it should hold, owned
  by root, with their modes; both programs stripped; its version and
  architecture; SDL 1.2 among its dependencies; lintian finds no error (its
  warnings are printed);
- in a clean Debian root (mmdebstrap), apt installs the package with its
  dependencies; both programs start; kestrom-cli runs a dry run (and
  status, where its help names one) that leaves a demo card as it was, a
  real run and then undo that gives the card back; the man pages hold what
  the installed programs' help names and render without a warning; the
  installed completion offers the tasks; apt remove takes away every file of
  the package, and the root, its dependencies purged too, is as it was.
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import docs  # noqa: E402

# What the Wiz owner's README.txt must tell, each as words it holds.
README_FACTS = [
    ("the tasks", "Make INI files"),
    ("the tasks", "Find missing icons"),
    ("the tasks", "Delete unused INI files"),
    ("the tasks", "Undo last run"),
    ("where to unzip it", "root of the SD card"),
    ("the buttons", "Up / Down"),
    ("the buttons", "L / R"),
    ("the buttons", "SELECT"),
    ("the buttons", "MENU"),
    ("the safety switch", "safety switch"),
    ("undo's folder", "kestrom-undo"),
    ("where the log is", "game/kestrom/kestrom.log"),
    ("what to send back", "send that kestrom.log back"),
]

# The package's files and folders, with their modes.
PACKAGE_FILES = {
    "usr/": 0o755,
    "usr/bin/": 0o755,
    "usr/bin/kestrom": 0o755,
    "usr/bin/kestrom-cli": 0o755,
    "usr/share/": 0o755,
    "usr/share/bash-completion/": 0o755,
    "usr/share/bash-completion/completions/": 0o755,
    "usr/share/bash-completion/completions/kestrom-cli": 0o644,
    "usr/share/doc/": 0o755,
    "usr/share/doc/kestrom/": 0o755,
    "usr/share/doc/kestrom/changelog.Debian.gz": 0o644,
    "usr/share/doc/kestrom/copyright": 0o644,
    "usr/share/man/": 0o755,
    "usr/share/man/man1/": 0o755,
    "usr/share/man/man1/kestrom-cli.1.gz": 0o644,
    "usr/share/man/man1/kestrom.1.gz": 0o644,
}

# What the root is compared by before the install and after the purge: every
# path but the package manager's own state, caches, logs and scratch space.
VOLATILE = ("proc", "sys", "dev", "run", "tmp", "var/lib/apt", "var/lib/dpkg", "var/cache",
            "var/log", "etc/ld.so.cache")


def fail(message):
    print(f"release: {message}", file=sys.stderr)
    sys.exit(1)


def run(command, **kwargs):
    """Runs a command; fails the check, with its output, when it fails."""
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        fail(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def version_of(source):
    with open(os.path.join(source, "tasks", "version.h"), encoding="utf-8") as f:
        match = re.search(r'KESTROM_VERSION\[\] = "([0-9.]+)"', f.read())
    if not match:
        fail("tasks/version.h names no version")
    return match.group(1)


def the_file(pattern):
    found = glob.glob(pattern)
    if len(found) != 1:
        fail(f"{pattern}: {len(found)} files, not one")
    return found[0]


def check_sums(dist, files):
    sums = {}
    with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            digest, name = line.split(None, 1)
            sums[name.strip()] = digest
    if sorted(sums) != sorted(os.path.basename(f) for f in files):
        fail(f"SHA256SUMS names {sorted(sums)}")
    for path in files:
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != sums[os.path.basename(path)]:
                fail(f"SHA256SUMS: the sum of {path} does not hold")
    print(f"release: SHA256SUMS holds {', '.join(sorted(sums))}")


def is_static_arm(data):
    """An ELF executable for 32-bit ARM without a program interpreter."""
    if data[:5] != b"\x7fELF\x01" or int.from_bytes(data[18:20], "little") != 40:
        return False
    count, size, offset = (int.from_bytes(data[44:46], "little"), int.from_bytes(data[42:44], "little"),
                           int.from_bytes(data[28:32], "little"))
    types = [int.from_bytes(data[offset + i * size:offset + i * size + 4], "little") for i in range(count)]
    return 3 not in types  # PT_INTERP


def check_zip(path, version):
    with zipfile.ZipFile(path) as archive:
        names = sorted(archive.namelist())
        wanted = ["game/", "game/kestrom.ini", "game/kestrom/", "game/kestrom/README.txt",
                  "game/kestrom/kestrom.gpe", "game/kestrom/kestrom.png"]
        if names != wanted:
            fail(f"{path} holds {names}, not {wanted}")
        ini = archive.read("game/kestrom.ini").decode()
        if ini != '[info]\nname="kestrom"\npath="/kestrom/kestrom.gpe"\nicon="/kestrom/kestrom.png"\n':
            fail(f"{path}: game/kestrom.ini reads {ini!r}")
        program = archive.getinfo("game/kestrom/kestrom.gpe")
        if (program.external_attr >> 16) & 0o111 == 0 or not is_static_arm(archive.read(program)):
            fail(f"{path}: game/kestrom/kestrom.gpe is no static ARM executable with its x bits")
        if archive.read("game/kestrom/kestrom.png")[:8] != b"\x89PNG\r\n\x1a\n":
            fail(f"{path}: game/kestrom/kestrom.png is no PNG")
        readme = archive.read("game/kestrom/README.txt").decode()
    title = f"Kestrom {version} for the GP2X Wiz"
    if not readme.startswith(title + "\n"):
        fail(f"{path}: README.txt does not open with {title!r}")
    missing = [f"{what} ({words!r})" for what, words in README_FACTS if words not in readme]
    if missing:
        fail(f"{path}: README.txt does not tell " + ", ".join(missing))
    print(f"release: {os.path.basename(path)}: the card's game/ folder, README.txt telling "
          f"{len(README_FACTS)} facts")


def package_listing(deb):
    """{path: (mode, owner)} of the package's data."""
    listing = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        fields = line.split()
        kind = fields[0][0]
        mode = int("".join("0" if c == "-" else "1" for c in fields[0][1:]), 2)
        path = fields[5]
        if not path.startswith("./") or kind not in "d-":
            fail(f"{deb}: {line}")
        listing[path[len("./"):]] = (mode, fields[1])
    return listing


def check_package(deb, version):
    listing = package_listing(deb)
    if sorted(listing) != sorted(PACKAGE_FILES):
        fail(f"{deb} holds {sorted(listing)}, not {sorted(PACKAGE_FILES)}")
    wrong = [f"{p}: {oct(m)} {o}" for p, (m, o) in listing.items() if (m, o) != (PACKAGE_FILES[p], "root/root")]
    if wrong:
        fail(f"{deb}: modes or owners: {wrong}")
    fields = {f: run(["dpkg-deb", "-f", deb, f]).strip() for f in ("Package", "Version", "Architecture",
                                                                  "Depends")}
    architecture = run(["dpkg", "--print-architecture"]).strip()
    if (fields["Package"], fields["Version"], fields["Architecture"]) != ("kestrom", f"{version}-1", architecture):
        fail(f"{deb}: {fields}")
    if not re.search(r"(^|, )libsdl1\.2debian( |,|$)", fields["Depends"]):
        fail(f"{deb}: Depends {fields['Depends']!r} lacks SDL 1.2")
    with tempfile.TemporaryDirectory(prefix="kestrom_deb_") as unpacked:
        run(["dpkg-deb", "-x", deb, unpacked])
        for program in ("kestrom", "kestrom-cli"):
            sections = run(["readelf", "-S", "-W", os.path.join(unpacked, "usr/bin", program)])
            if ".symtab" in sections or ".debug_" in sections:
                fail(f"{deb}: usr/bin/{program} is not stripped")
    print(f"release: {os.path.basename(deb)}: {len(listing)} entries as they should be, both "
          f"programs stripped, Depends: {fields['Depends']}")
    lintian = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True, text=True)
    for line in (lintian.stdout + lintian.stderr).splitlines():
        if not line.startswith("running with root privileges"):
            print(f"release:   lintian: {line}")
    if lintian.returncode != 0:
        fail(f"lintian found errors in {deb} (status {lintian.returncode})")
    print("release: lintian: no errors")


def snapshot(root, top=""):
    """Every path below root (or its folder `top`) with its type and mode,
    and a regular file's bytes' hash; the volatile folders left out."""
    found = {}
    for folder, dirs, names in os.walk(os.path.join(root, top)):
        relative = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if os.path.normpath(os.path.join(relative, d)) not in VOLATILE)
        for name in dirs + names:
            path = os.path.join(folder, name)
            key = os.path.normpath(os.path.relpath(path, root))
            if key in VOLATILE:
                continue
            info = os.lstat(path)
            digest = ""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            found[key] = (info.st_mode, os.readlink(path) if os.path.islink(path) else digest)
    return found


def differences(before, after):
    return ([f"+ {p}" for p in sorted(set(after) - set(before))] +
            [f"- {p}" for p in sorted(set(before) - set(after))] +
            [f"~ {p}" for p in sorted(set(before) & set(after)) if before[p] != after[p]])


def in_root(root, deb, source):
    """The clean root's part, run by mmdebstrap's customize hook on the
    root it made."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
    chroot = ["chroot", root]
    shutil.copy(deb, os.path.join(root, "tmp"))
    run([sys.executable, os.path.join(source, "tools", "demo_card.py"), os.path.join(root, "tmp/card")])
    card = "tmp/card"
    before = snapshot(root)
    installed = run(chroot + ["apt-get", "install", "-y", "-q", "/tmp/" + os.path.basename(deb)], env=env)
    set_up = re.findall(r"^Setting up (\S+) ", installed, re.M)
    missing = [p for p in PACKAGE_FILES if not os.path.exists(os.path.join(root, p))]
    if missing or "kestrom" not in set_up or not any(p.startswith("libsdl1.2debian") for p in set_up):
        fail(f"apt install left out {missing} or set up no SDL 1.2: {set_up}")
    print(f"release: the clean root: apt installed the package and {len(set_up) - 1} packages it needs, "
          f"{', '.join(p for p in set_up if p.startswith('libsdl'))} among them")

    cli, kestrom = chroot + ["kestrom-cli"], chroot + ["kestrom"]
    # kestrom answers --version before SDL starts, but only once the loader
    # has found its SDL libraries.
    for program in (cli, kestrom):
        print(f"release:   {program[-1]} --version: {run(program + ['--version']).strip()}")
    cards = ["--sd", f"/{card}/mnt/sd", "--nand", f"/{card}/mnt/nand"]
    tasks, _, _ = docs.cli_words(docs.help_text(cli))
    untouched = snapshot(root, card)
    reads = [["make", "sd"]] + ([["status"]] if "status" in tasks else [])
    for task in reads:
        lines = run(cli + cards + task, env=env).splitlines()
        if not lines or snapshot(root, card) != untouched:
            fail(f"kestrom-cli {' '.join(task)} printed {len(lines)} lines or changed the card")
        print(f"release:   kestrom-cli {' '.join(task)}: {len(lines)} lines, the card as it was")
    written = run(cli + cards + ["--write", "make", "sd"], env=env).splitlines()
    changed = differences(untouched, snapshot(root, card))
    run(cli + cards + ["--write", "undo"], env=env)
    after_undo = {p: v for p, v in snapshot(root, card).items() if "kestrom-undo" not in p}
    if not changed or differences(untouched, after_undo):
        fail(f"--write make sd changed {len(changed)} paths; undo left {differences(untouched, after_undo)}")
    print(f"release:   kestrom-cli --write make sd: {len(written)} lines, {len(changed)} paths changed;"
          " --write undo gave the card back")

    man = os.path.join(root, "usr/share/man/man1")
    docs.check_pages(cli, kestrom, man)
    docs.check_rendering(man)
    docs.check_completion(cli, "/usr/share/bash-completion/completions/kestrom-cli",
                          bash=chroot + ["bash"], root=root)

    shutil.rmtree(os.path.join(root, card))
    run(chroot + ["apt-get", "remove", "-y", "-q", "kestrom"], env=env)
    ours = [p for p in PACKAGE_FILES if not p.endswith("/")] + ["usr/share/doc/kestrom/"]
    left = [p for p in ours if os.path.exists(os.path.join(root, p))]
    status = subprocess.run(chroot + ["dpkg-query", "-W", "-f", "${Status}", "kestrom"],
                            capture_output=True, text=True).stdout
    if left or status.endswith(" installed") or status.endswith(" config-files"):
        fail(f"apt remove left {left}, dpkg's status {status!r}")
    print(f"release: apt remove took every file of the package away (dpkg: {status or 'not known'})")
    run(chroot + ["apt-get", "autoremove", "--purge", "-y", "-q"], env=env)
    changed = differences(before, snapshot(root))
    if changed:
        fail("after apt autoremove --purge the root is not as it was:\n  " + "\n  ".join(changed[:40]))
    print("release: with its dependencies purged too, the root is as it was before the install")


def check_clean_root(deb, source):
    """Bootstraps a minimal Debian 12 root with mmdebstrap and runs the
    in-root checks from its customize hook (mmdebstrap mounts and unmounts
    what the root needs, and throws it away at the end)."""
    codename = run(["sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME"]).strip() or "bookworm"
    hook = " ".join([sys.executable, os.path.abspath(__file__), "--in-root", '"$1"', "--deb",
                     os.path.abspath(deb), "--source", os.path.abspath(source)])
    done = subprocess.run(["mmdebstrap", "--variant=apt", "--mode=root", "--quiet",
                           f"--customize-hook={hook}", codename, "/dev/null"])
    if done.returncode != 0:
        fail(f"the clean root's checks failed (mmdebstrap: status {done.returncode})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist")
    parser.add_argument("--source", required=True)
    parser.add_argument("--in-root", help=argparse.SUPPRESS)
    parser.add_argument("--deb", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.in_root:
        in_root(args.in_root, args.deb, args.source)
        return
    version = version_of(args.source)
    zip_path = the_file(os.path.join(args.dist, f"kestrom-wiz-{version}.zip"))
    deb = the_file(os.path.join(args.dist, f"kestrom_{version}-1_*.deb"))
    check_sums(args.dist, [zip_path, deb])
    check_zip(zip_path, version)
    check_package(deb, version)
    check_clean_root(deb, args.source)
    print(f"release: dist/ checked (Kestrom {version})")


if __name__ == "__main__":
    main()
