#!/usr/bin/env python3
"""The man pages and kestrom-cli's bash completion, held against the
programs' own --help, so that neither falls behind the programs.

Usage: docs.py --cli BIN --kestrom BIN --man DIR --completion FILE

- kestrom-cli(1) has every task and location of kestrom-cli's usage in its
  TASKS section, every option its help names in OPTIONS, every exit status
  in EXIT STATUS; kestrom(1) has every option of kestrom's help in OPTIONS
  and every button and key of its keys table in KEYS;
- both pages render without a warning (man --warnings);
- the completion offers the tasks and options first, the locations after
  make, only options after a task that takes none, and folders after --sd
  and --nand (--sd DIR, --sd=DIR split at "=" or not), every option of the
  help among them.

The release check (check_release.py) runs the same checks on the pages and
the completion the package installs. Exits 77 (skipped) without man.
"""
import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

# An option as the help texts write them: -h, --write, --sd (in --sd=DIR
# too), never the "-C" of "Ctrl-C" nor a hyphen inside a word.
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def fail(message):
    print(f"docs: {message}", file=sys.stderr)
    sys.exit(1)


def help_text(program):
    """A program's --help; `program` is its path, or a command that runs it
    (["chroot", ROOT, "kestrom-cli"])."""
    command = [program] if isinstance(program, str) else list(program)
    return subprocess.run(command + ["--help"], capture_output=True, text=True, check=True).stdout


def cli_words(text):
    """kestrom-cli's help: its tasks in order, the locations of those that
    take one ({task: [location, ...]}), its options and its exit statuses."""
    tasks = {}
    for match in re.finditer(r"kestrom-cli (?:\[[^\]]*\](?:\.\.\.)? )*([a-z]+)(?: \[([a-z|]+)\])?$",
                             text, re.M):
        tasks[match.group(1)] = match.group(2).split("|") if match.group(2) else []
    status = re.search(r"^Exit status:(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    # Each clause starts with its statuses: "2 the ...", "130, 143 or 129 a ...".
    clauses = re.findall(r"(?:^|[:;]) *(\d+(?:, \d+)*(?: or \d+)?) ",
                         status.group(1).replace("\n", " ")) if status else []
    statuses = [n for clause in clauses for n in re.findall(r"\d+", clause)]
    if not tasks or not statuses:
        fail("kestrom-cli --help names no tasks or no exit statuses in the form this check reads")
    return tasks, sorted(set(OPTION.findall(text))), statuses


def kestrom_words(text):
    """kestrom's help: its options, and the keys table's device buttons and
    PC keys ("(none)" left out)."""
    keys = text.split("\nKeys:", 1)
    if len(keys) != 2:
        fail("kestrom --help has no keys table")
    names = set()
    for line in keys[1].splitlines():
        match = re.match(r"^  (\S+)\s+(\S+)\s{2,}\S", line)
        if match:
            names.update(n for n in match.groups() if n != "(none)")
    if not names:
        fail("kestrom --help's keys table names no key")
    return sorted(set(OPTION.findall(text))), sorted(names)


def page_sections(path):
    """A man page's sections as plain words: {"OPTIONS": text, ...}, the
    macros, font changes and escaped minus signs taken out."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        source = f.read()
    sections, name = {}, ""
    for line in source.splitlines():
        if line.startswith('.\\"'):
            continue
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = ""
            continue
        line = re.sub(r"^\.[A-Za-z]+ ?", "", line)
        line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace("\\(mu", "x")
        sections[name] = sections.get(name, "") + " " + line
    return sections


def has_word(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


def check_pages(cli, kestrom, man_dir):
    """Every word of the programs' help in its section of their pages."""
    tasks, options, statuses = cli_words(help_text(cli))
    page = page_sections(find_page(man_dir, "kestrom-cli"))
    wanted = [("TASKS", w) for t, locations in tasks.items() for w in [t] + locations]
    wanted += [("OPTIONS", o) for o in options] + [("EXIT STATUS", s) for s in statuses]
    missing = [f"{w} (in {s})" for s, w in wanted if not has_word(page.get(s, ""), w)]
    kestrom_options, keys = kestrom_words(help_text(kestrom))
    page = page_sections(find_page(man_dir, "kestrom"))
    wanted = [("OPTIONS", o) for o in kestrom_options] + [("KEYS", k) for k in keys]
    missing += [f"{w} (in kestrom(1)'s {s})" for s, w in wanted if not has_word(page.get(s, ""), w)]
    if missing:
        fail("the man pages lack what the programs' help names: " + ", ".join(missing))
    print(f"docs: kestrom-cli(1) has its {len(tasks)} tasks, {len(options)} options and "
          f"{len(statuses)} exit statuses; kestrom(1) its {len(kestrom_options)} options and "
          f"{len(keys)} keys")


def find_page(man_dir, name):
    for candidate in (f"{name}.1", f"{name}.1.gz"):
        path = os.path.join(man_dir, candidate)
        if os.path.exists(path):
            return path
    fail(f"no man page {name}.1 in {man_dir}")


def check_rendering(man_dir):
    """man --warnings renders each page with nothing on standard error."""
    if shutil.which("man") is None:
        print("docs: SKIPPED: man is not installed")
        sys.exit(77)
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    for name in ("kestrom", "kestrom-cli"):
        path = find_page(man_dir, name)
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path], capture_output=True,
                             text=True, env=env)
        if run.returncode != 0 or run.stderr.strip() or not run.stdout.strip():
            fail(f"man --warnings -l {path}: status {run.returncode}: {run.stderr.strip()}")
    print("docs: both man pages render without a warning")


# The completion's cases: the words of the command line (the last is the one
# being completed), whether bash splits words at "=", and what it must offer.
# "TASKS", "OPTIONS", "LOCATIONS" stand for the help's; "DIRS" for the
# fixture's folders card/ and cards/ (not the file notes.txt beside them).
COMPLETION_CASES = [
    (["kestrom-cli", ""], True, "TASKS OPTIONS"),
    (["kestrom-cli", "-"], True, "OPTIONS"),
    (["kestrom-cli", "--write", ""], True, "TASKS OPTIONS"),
    (["kestrom-cli", "make", ""], True, "LOCATIONS OPTIONS"),
    (["kestrom-cli", "--write", "make", "-"], True, "OPTIONS"),
    (["kestrom-cli", "make", "sd", ""], True, "OPTIONS"),
    (["kestrom-cli", "icons", ""], True, "OPTIONS"),
    (["kestrom-cli", "--sd", ""], True, "card/ cards/"),
    (["kestrom-cli", "--nand", "cards"], True, "cards/"),
    (["kestrom-cli", "--sd", "=", ""], True, "card/ cards/"),
    (["kestrom-cli", "--sd", "=", "card"], True, "card/ cards/"),
    (["kestrom-cli", "--sd=card"], False, "--sd=card/ --sd=cards/"),
    (["kestrom-cli", "--sd", "card", ""], True, "TASKS OPTIONS"),
    (["kestrom-cli", "--sd", "=", "card", "make", ""], True, "LOCATIONS OPTIONS"),
    # After "--" only the task and its location, whatever they look like.
    (["kestrom-cli", "--write", "--", ""], True, "TASKS"),
    (["kestrom-cli", "--", "make", ""], True, "LOCATIONS"),
]

COMPLETE_ONE = r"""
cd "$1"; shift
. "$COMPLETION" || exit 3
registered=$(complete -p kestrom-cli) || exit 4
function=${registered#*-F }; function=${function%% *}
split=$1; shift
[ "$split" = yes ] || COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
"$function" kestrom-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for reply in "${COMPREPLY[@]}"; do
  [ -d "$reply" ] || [ -d "${reply#*=}" ] && reply=$reply/
  printf '%s\n' "$reply"
done
"""


def check_completion(cli, completion, bash=("bash",), root=""):
    """Each case's offer, the completion loaded into `bash` (a command that
    may enter another root: then `completion` and the fixture's folder are
    paths inside `root`)."""
    tasks, options, _ = cli_words(help_text(cli))
    locations = sorted({w for words in tasks.values() for w in words})
    standing = {"TASKS": list(tasks), "OPTIONS": options, "LOCATIONS": locations}
    fixture = tempfile.mkdtemp(prefix="kestrom_completion_", dir=(root or None) and f"{root}/tmp")
    try:
        for name in ("card", "cards"):
            os.mkdir(os.path.join(fixture, name))
        open(os.path.join(fixture, "notes.txt"), "w").close()
        inside = fixture[len(root):] if root else fixture
        failures = []
        for words, split, expected in COMPLETION_CASES:
            want = sorted(w for part in expected.split() for w in standing.get(part, [part]))
            run = subprocess.run(list(bash) + ["-c", COMPLETE_ONE, "complete", inside,
                                               "yes" if split else "no"] + words,
                                 capture_output=True, text=True,
                                 env=dict(os.environ, COMPLETION=completion))
            got = sorted(run.stdout.split())
            if run.returncode != 0 or got != want:
                failures.append(f"{' '.join(words)!r} (split at '=': {split}): offered {got}, "
                                f"wanted {want} (status {run.returncode} {run.stderr.strip()})")
        if failures:
            fail("the completion offers the wrong words:\n  " + "\n  ".join(failures))
    finally:
        shutil.rmtree(fixture)
    print(f"docs: the completion offers the {len(tasks)} tasks, the locations, the "
          f"{len(options)} options and folders in {len(COMPLETION_CASES)} cases")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--kestrom", required=True)
    parser.add_argument("--man", required=True, help="the folder of the man pages (.1 or .1.gz)")
    parser.add_argument("--completion", required=True)
    args = parser.parse_args()
    args.completion = os.path.abspath(args.completion)
    check_pages(args.cli, args.kestrom, args.man)
    check_completion(args.cli, args.completion)
    check_rendering(args.man)


if __name__ == "__main__":
    main()
