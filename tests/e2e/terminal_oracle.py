#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The terminal mode against libvterm on real programs' coloured output.

Runs git (log, graph, diff with moved and changed lines, word diff, status,
blame, a clone's progress lines), grep, ls, diff and gcc / g++ with colours
forced in a temporary directory (ip too when installed), dumps each output
with `chromapane-render FILE --cells --mode terminal` and with vterm-cells (the
same document on a libvterm screen, same JSON format), and compares the two
line by line and cell by cell:
- lines: the share of lines whose text and cells (colours and flags) are equal;
- coloured cells: of the cells with a non-default foreground or background in
  either dump, the share whose colours and flags are equal in both.
Both must reach 99.5 % over all samples. libvterm does not report dim (SGR 2),
so the "d" flag is left out of the comparison.

The filter's colour and attribute queries (fg:red ... fg:cyan, bold, underline)
are checked the same way: the lines `chromapane-render --filter QUERY --cells`
keeps against the lines whose libvterm cells show that colour or attribute on
a visible cell (a colour name taking its nearest of the sixteen xterm colours);
the two must agree on 99.5 % of lines over all samples and queries.

Usage: terminal_oracle.py --renderer PATH --vterm-cells PATH [--keep DIR]
Exits 0 on success, 1 on a failure, 77 (skipped) when the renderer has no cell
dump or none of the programs is installed.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

REQUIRED_SHARE = 99.5
SHOWN_DIFFERENCES = 8
SKIPPED = 77
PROGRAM_TIMEOUT = 120

GIT_IDENTITY = {
    "GIT_AUTHOR_NAME": "Ada Tester", "GIT_AUTHOR_EMAIL": "ada@example.org",
    "GIT_COMMITTER_NAME": "Ada Tester", "GIT_COMMITTER_EMAIL": "ada@example.org",
}

C_WITH_DIAGNOSTICS = r"""#include <stdio.h>
#include <string.h>

struct point { int x, y; };

static int unused_helper(void) { return 1; }

int main(int argc, char **argv) {
	int unused;
	int tabbed = "tab-indented";
  struct point p = {1, 2};
  printf("%s and %d\n", p.x);
  undeclared_call(argc);
  int *q = argv;
  char c = 300;
  if (argc = 2) return p.z;
  strcpy(q, "text");
  return "done";
}
"""

CPP_WITH_DIAGNOSTICS = r"""#include <map>
#include <string>
#include <vector>

template <typename T> struct Box { T value; };

int main() {
  std::map<std::string, std::vector<Box<int>>> table;
  table.insert(42);
  Box<double> box{"text"};
  std::vector<int> numbers = table;
  return box.missing;
}
"""

RICH_LS_COLORS = ("di=1;38;5;33:ln=38;5;51;4:ex=1;38;2;80;250;123:*.txt=38;5;229:"
                  "*.tar=1;31:*.md=3;38;5;213:su=37;41:tw=30;42:ow=34;48;5;28:or=9;48;5;196")
RICH_GREP_COLORS = "ms=1;38;5;196;48;5;226:mc=4;31:fn=38;5;33:ln=1;32:bn=33:se=2;36"
RICH_DIFF_PALETTE = "ad=1;38;5;82:de=9;38;5;196:hd=1;4:ln=36;7"


def run(arguments, cwd, env, stderr=False):
    """The output of a program (its standard error when stderr is set), as bytes."""
    result = subprocess.run(arguments, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=PROGRAM_TIMEOUT)
    return result.stderr if stderr else result.stdout


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(path, mode)


def program_env(home):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LC_ALL": "C",
           "LANG": "C", "TZ": "UTC", "TERM": "xterm-256color", "GIT_CONFIG_NOSYSTEM": "1",
           "GIT_PAGER": "cat", "PAGER": "cat"}
    env.update(GIT_IDENTITY)
    return env


def make_git_repository(folder, env):
    """A repository with branches, a merge, tags, staged, unstaged and untracked work."""
    def git(*arguments, at=None):
        commit_env = dict(env)
        if at is not None:
            stamp = f"2024-01-{at:02d}T10:00:00+00:00"
            commit_env.update(GIT_AUTHOR_DATE=stamp, GIT_COMMITTER_DATE=stamp)
        subprocess.run(["git", *arguments], cwd=folder, env=commit_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=PROGRAM_TIMEOUT)

    os.makedirs(folder)
    git("init", "-q", "-b", "main")
    lines = [f"line {index}: the quick brown fox jumps over the lazy dog\n" for index in range(40)]
    write(os.path.join(folder, "story.txt"), "".join(lines))
    write(os.path.join(folder, "src", "app.c"), "int main(void) {\n  return 0;\n}\n")
    write(os.path.join(folder, "dos.txt"), "first\r\nsecond\r\nthird\r\n")
    git("add", ".")
    git("commit", "-q", "-m", "First draft of the story", at=1)
    git("tag", "v1.0")

    git("checkout", "-q", "-b", "feature")
    lines[5] = "line 5: the quick red fox leaps over the sleeping dog\n"
    write(os.path.join(folder, "story.txt"), "".join(lines))
    write(os.path.join(folder, "src", "util.c"), "int twice(int x) { return 2 * x; }\n")
    git("add", ".")
    git("commit", "-q", "-m", "A red fox and a helper", at=2)

    git("checkout", "-q", "main")
    moved = lines[20:26]
    lines = lines[:20] + lines[26:34] + moved + lines[34:]
    lines[1] = "line 1: changed on main\n"
    write(os.path.join(folder, "story.txt"), "".join(lines))
    git("commit", "-q", "-am", "Move a paragraph", at=3)
    git("merge", "-q", "--no-edit", "feature", at=4)
    git("tag", "-a", "v2.0", "-m", "Second release", at=5)
    git("checkout", "-q", "-b", "topic/colours")
    write(os.path.join(folder, "notes.md"), "# Notes\n\nColours everywhere.\n")
    git("add", "notes.md")
    git("commit", "-q", "-m", "Notes", at=6)
    git("checkout", "-q", "main")

    # Work in progress: moved and changed lines, trailing blanks, a deletion,
    # a staged file and an untracked one.
    lines = lines[10:16] + lines[:10] + lines[16:]
    lines[30] = "line 30: trailing blanks here   \n"
    lines[31] = "\tline 31: a tab and a space before it\n"
    write(os.path.join(folder, "story.txt"), "".join(lines))
    os.remove(os.path.join(folder, "src", "util.c"))
    write(os.path.join(folder, "dos.txt"), "first\r\nsecond, changed \r\nthird\r\nfourth\r\n")
    write(os.path.join(folder, "staged.txt"), "staged\n")
    git("add", "staged.txt")
    write(os.path.join(folder, "untracked.log"), "untracked\n")


def git_samples(root, env):
    repo = os.path.join(root, "repo")
    make_git_repository(repo, env)

    def git(*arguments):
        return run(["git", "-c", "color.ui=always", *arguments], repo, env)

    custom = ("%C(auto)%h %C(214)%an%C(reset) %C(#88aaff)%s%C(reset)"
              "%C(bold italic ul strike 202 blue)%d%C(reset) %C(dim)%ar%C(reset)")
    return {
        "git-log-graph": git("log", "--color=always", "--graph", "--decorate", "--all"),
        "git-log-oneline": git("log", "--color=always", "--graph", "--oneline", "--all"),
        "git-log-custom": git("log", "--color=always", "--all", f"--format={custom}"),
        "git-diff": git("diff", "--color=always"),
        "git-diff-moved": git("diff", "--color=always", "--color-moved=zebra"),
        "git-diff-dimmed": git("diff", "--color=always", "--color-moved=dimmed-zebra"),
        "git-diff-words": git("diff", "--color=always", "--word-diff=color"),
        "git-status": git("-c", "color.status=always", "status"),
        "git-status-short": git("-c", "color.status=always", "status", "-sb"),
        "git-log-color-words": git("log", "-p", "--color-words", "--all"),
        "git-show-stat": git("show", "--color=always", "--stat", "-p", "HEAD~1"),
        "git-branch": git("branch", "-a", "-vv", "--color=always"),
        "git-grep": git("grep", "--color=always", "-n", "-e", "fox", "-e", "main"),
        "git-log-stat-graph": git("log", "--color=always", "--stat", "--graph", "--all",
                                  "-c", "--decorate"),
        "git-blame-age": git("blame", "--color-by-age", "--color-lines", "story.txt"),
        # Progress lines redrawn after CR and cleared with CSI K.
        "git-clone-progress": run(["git", "clone", "--progress", "--no-local", "file://" + repo,
                                   os.path.join(root, "clone")], root, env, stderr=True),
    }


def make_tree(root):
    """Files, folders, links, programs and special permissions to list and search."""
    tree = os.path.join(root, "tree")
    for name in ("docs", "bin", "shared", "sticky"):
        os.makedirs(os.path.join(tree, name))
    os.chmod(os.path.join(tree, "shared"), 0o777)
    os.chmod(os.path.join(tree, "sticky"), 0o1777)
    write(os.path.join(tree, "README.md"), "Read me first.\nThen the fox.\n")
    write(os.path.join(tree, "notes.txt"),
          "alpha fox\nbeta\ngamma FOX and fox again\ndelta\nepsilon foxes\n")
    write(os.path.join(tree, "docs", "guide.txt"), "a guide\nwith a fox in it\n\tand a tab\n")
    write(os.path.join(tree, "bin", "run.sh"), "#!/bin/sh\necho fox\n", 0o755)
    write(os.path.join(tree, "setuid-tool"), "binary\n", 0o4755)
    write(os.path.join(tree, "archive.tar"), "not really\n")
    # 8-bit text: code page 1251 letters, bytes 0x80-0x9F, and UTF-8 read as 8-bit.
    with open(os.path.join(tree, "cyrillic.txt"), "wb") as file:
        file.write("\u0440\u044b\u0436\u0430\u044f fox \u2116 5\n".encode("cp1251") +
                   b"\x80\x9b\x85 fox \x98\n" + "caf\u00e9 fox \u2500\u2500\n".encode("utf-8"))
    write(os.path.join(tree, "caf\u00e9-\u00fc.txt"), "named in UTF-8\n")
    os.symlink("notes.txt", os.path.join(tree, "link-to-notes"))
    os.symlink("docs", os.path.join(tree, "link-to-docs"))
    os.symlink("nowhere", os.path.join(tree, "broken-link"))
    stamp = 1700000000
    for folder, names, files in os.walk(tree):
        for name in names + files:
            os.utime(os.path.join(folder, name), (stamp, stamp), follow_symlinks=False)
    return tree


def file_samples(root, env):
    tree = make_tree(root)
    rich_ls = dict(env, LS_COLORS=RICH_LS_COLORS)
    rich_grep = dict(env, GREP_COLORS=RICH_GREP_COLORS)
    before = "".join(f"row {index} of the table\n" for index in range(30))
    after = before.replace("row 3 ", "ROW 3 ").replace("row 17 of the table\n", "")
    after += "a new last row\twith a tab\n"
    write(os.path.join(root, "before.txt"), before)
    write(os.path.join(root, "after.txt"), after)
    for side, words in (("old", ("one", "two", "three")), ("new", ("one", "2", "three", "four"))):
        write(os.path.join(root, side, "list.txt"), "\n".join(words) + "\n")
        write(os.path.join(root, side, f"only-{side}.txt"), side + "\n")
    return {
        "ls-long": run(["ls", "--color=always", "-l", tree], root, env),
        "ls-long-all-rich": run(["ls", "--color=always", "-la", "--time-style=long-iso", tree],
                                root, rich_ls),
        "ls-columns": run(["ls", "--color=always", "-C", "-w", "80", "-F", tree], root, env),
        "grep": run(["grep", "--color=always", "-n", "-i", "fox", "-r", tree], root, env),
        "grep-context": run(["grep", "--color=always", "-n", "-C", "1", "fox",
                             os.path.join(tree, "notes.txt"), os.path.join(tree, "README.md")],
                            root, env),
        "grep-rich": run(["grep", "--color=always", "-n", "-b", "-w", "-i", "fox", "-r", tree],
                         root, rich_grep),
        "diff": run(["diff", "--color=always", "-u", "before.txt", "after.txt"], root, env),
        "diff-palette": run(["diff", "--color=always", f"--palette={RICH_DIFF_PALETTE}", "-u",
                             "before.txt", "after.txt"], root, env),
        "diff-tree": run(["diff", "--color=always", "-ru", "old", "new"], root, env),
        "diff-side-by-side": run(["diff", "--color=always", "-y", "-W", "100", "before.txt",
                                  "after.txt"], root, env),
        "ls-raw-names": run(["ls", "--color=always", "-l", "--show-control-chars", tree], root,
                            env),
    }


def compiler_samples(root, env):
    write(os.path.join(root, "broken.c"), C_WITH_DIAGNOSTICS)
    write(os.path.join(root, "broken.cpp"), CPP_WITH_DIAGNOSTICS)
    warnings = ["-Wall", "-Wextra", "-fsyntax-only"]
    samples = {
        "gcc": run(["gcc", "-fdiagnostics-color=always", *warnings, "broken.c"], root, env,
                   stderr=True),
        "gcc-links": run(["gcc", "-fdiagnostics-color=always", "-fdiagnostics-urls=always",
                          *warnings, "broken.c"], root, env, stderr=True),
    }
    if shutil.which("g++"):
        samples["g++"] = run(["g++", "-fdiagnostics-color=always", *warnings, "broken.cpp"],
                             root, env, stderr=True)
    return samples


def other_samples(root, env):
    samples = {}
    if shutil.which("ip"):
        samples["ip-addr"] = run(["ip", "-color=always", "addr"], root, env)
    return samples


def make_samples(root):
    """Name -> output bytes of each program that is installed."""
    home = os.path.join(root, "home")
    os.makedirs(home)
    env = program_env(home)
    samples = {}
    for needed, maker in (("git", git_samples), ("grep", file_samples),
                          ("gcc", compiler_samples), (None, other_samples)):
        if needed and not shutil.which(needed):
            print(f"note: no {needed}, its samples are left out")
            continue
        samples.update(maker(root, env))
    return {name: output for name, output in samples.items() if output.strip()}


def run_dumper(arguments):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # the renderer picks offscreen by itself
    return subprocess.run(arguments, env=env, capture_output=True, timeout=PROGRAM_TIMEOUT)


def json_lines(output):
    return [json.loads(line) for line in output.decode("utf-8").split("\n") if line]


def dump(arguments, allowed=(0,)):
    """The JSON lines a dumping program writes, or an error message."""
    result = run_dumper(arguments)
    if result.returncode not in allowed:
        message = result.stderr.decode(errors="replace")
        return None, f"{arguments[0]} exited {result.returncode}: {message}"
    try:
        return json_lines(result.stdout), None
    except (ValueError, UnicodeDecodeError) as error:
        return None, f"{arguments[0]} wrote bad JSON: {error}"


def cells_of(line):
    """The (fg, bg, flags) of each cell of a dumped line, without the dim flag; None
    when the runs do not cover the text exactly."""
    cells = []
    for start, length, fg, bg, flags in line["runs"]:
        if start != len(cells) or length <= 0:
            return None
        look = (fg.lower(), bg.lower() if bg else None, flags.replace("d", ""))
        cells.extend([look] * length)
    return cells if len(cells) == len(line["text"]) else None


class Tally:
    def __init__(self):
        self.lines = 0
        self.equal_lines = 0
        self.coloured = 0
        self.equal_coloured = 0

    def add(self, other):
        for name in vars(self):
            setattr(self, name, getattr(self, name) + getattr(other, name))

    @staticmethod
    def share(part, whole):
        return 100.0 * part / whole if whole else 100.0

    def line_share(self):
        return self.share(self.equal_lines, self.lines)

    def cell_share(self):
        return self.share(self.equal_coloured, self.coloured)

    def __str__(self):
        return (f"lines {self.equal_lines}/{self.lines} = {self.line_share():.2f} %, "
                f"coloured cells {self.equal_coloured}/{self.coloured} = {self.cell_share():.2f} %")


def compare(ours, theirs, default_fg):
    """The tally of two dumps of one document and the numbers of the differing lines."""
    tally = Tally()
    differing = []
    blank = (default_fg, None, "")
    empty = {"text": "", "runs": []}
    for number in range(max(len(ours), len(theirs))):
        mine = ours[number] if number < len(ours) else empty
        other = theirs[number] if number < len(theirs) else empty
        my_cells, other_cells = cells_of(mine), cells_of(other)
        if my_cells is None or other_cells is None:
            raise ValueError(f"line {number + 1}: runs do not cover the text")
        tally.lines += 1
        same = mine["text"] == other["text"] and my_cells == other_cells
        tally.equal_lines += same
        if not same:
            differing.append(number)
        for column in range(max(len(my_cells), len(other_cells))):
            mine_look = my_cells[column] if column < len(my_cells) else blank
            other_look = other_cells[column] if column < len(other_cells) else blank
            coloured = any(look[0] != default_fg or look[1] is not None
                           for look in (mine_look, other_look))
            tally.coloured += coloured
            tally.equal_coloured += coloured and mine_look == other_look
    return tally, differing


# The xterm palette's sixteen colours, which both dumps resolve colours with,
# and the eight names a normal and a bright form share.
XTERM_SIXTEEN = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
                 "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]
COLOUR_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]
ORACLE_QUERIES = ["fg:red", "fg:green", "fg:yellow", "fg:blue", "fg:magenta", "fg:cyan", "bold",
                  "underline"]


def colour_name(hex_colour):
    """The name of the xterm colour nearest to #rrggbb."""
    rgb = [int(hex_colour[i:i + 2], 16) for i in (1, 3, 5)]
    distances = [sum((a - int(entry[i * 2:i * 2 + 2], 16)) ** 2 for i, a in enumerate(rgb))
                 for entry in XTERM_SIXTEEN]
    return COLOUR_NAMES[distances.index(min(distances)) % len(COLOUR_NAMES)]


def vterm_line_matches(line, query, default_fg):
    """Whether a libvterm-dumped line shows query's colour or attribute on a
    visible cell: a glyph for colours and bold, any cell for an underline."""
    cells = cells_of(line) or []
    for character, (fg, bg, flags) in zip(line["text"], cells):
        if query == "underline":
            if "u" in flags:
                return True
            continue
        if character == " ":
            continue
        if query == "bold":
            if "b" in flags:
                return True
            continue
        # Reverse video draws the glyph in the background colour.
        drawn = bg if "r" in flags else (fg if fg != default_fg else None)
        if drawn and colour_name(drawn) == query[len("fg:"):]:
            return True
    return False


def compare_filters(renderer, path, theirs, default_fg):
    """(lines agreeing, lines compared, lines kept, the first disagreements) of
    the renderer's filter against the libvterm cells, over the oracle's queries."""
    agreeing = compared = kept_lines = 0
    disagreements = []
    for query in ORACLE_QUERIES:
        kept, error = dump([renderer, path, "--mode", "terminal", "--palette", "xterm",
                            "--filter", query, "--cells"], allowed=(0, 1))
        if error:
            raise ValueError(error)
        ours = {line["line"] - 1 for line in kept if "line" in line}
        kept_lines += len(ours)
        for number, line in enumerate(theirs):
            same = (number in ours) == vterm_line_matches(line, query, default_fg)
            agreeing += same
            compared += 1
            if not same and len(disagreements) < SHOWN_DIFFERENCES:
                disagreements.append(f"{query} line {number + 1}: "
                                     f"{'kept' if number in ours else 'not kept'} by the filter")
    return agreeing, compared, kept_lines, disagreements


def show_line(label, dumped, number):
    line = dumped[number] if number < len(dumped) else None
    print(f"    {label}: {json.dumps(line, ensure_ascii=False)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--vterm-cells", required=True)
    parser.add_argument("--keep", help="write the samples and dumps into this folder")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        # The default foreground as the view prints it: the colour of a plain "x".
        probe = os.path.join(scratch, "probe.txt")
        with open(probe, "wb") as file:
            file.write(b"x\n")
        result = run_dumper([options.renderer, probe, "--cells", "--mode", "terminal"])
        if result.returncode == 2 and b"cells" in result.stderr.lower() + result.stdout.lower():
            print("the renderer has no --cells dump yet: skipped")
            return SKIPPED
        if result.returncode != 0:
            message = result.stderr.decode(errors="replace")
            print(f"renderer probe exited {result.returncode}: {message}", file=sys.stderr)
            return 1
        default_fg = json_lines(result.stdout)[0]["runs"][0][2].lower()

        samples = make_samples(os.path.join(scratch, "work"))
        if not samples:
            print("no program to take samples from: skipped")
            return SKIPPED
        keep = options.keep or os.path.join(scratch, "dumps")
        os.makedirs(keep, exist_ok=True)

        total = Tally()
        filter_agreeing = filter_compared = filter_kept = 0
        failures = []
        shown = 0
        for name, output in samples.items():
            path = os.path.join(keep, name + ".txt")
            with open(path, "wb") as file:
                file.write(output)
            ours, error = dump([options.renderer, path, "--cells", "--mode", "terminal"])
            theirs, other_error = dump([options.vterm_cells, path, "--default-fg", default_fg])
            if error or other_error:
                failures.append(f"{name}: {error or other_error}")
                continue
            for suffix, dumped in ((".render.jsonl", ours), (".vterm.jsonl", theirs)):
                with open(os.path.join(keep, name + suffix), "w", encoding="utf-8") as file:
                    file.writelines(json.dumps(line, ensure_ascii=False) + "\n" for line in dumped)
            try:
                tally, differing = compare(ours, theirs, default_fg)
            except ValueError as problem:
                failures.append(f"{name}: {problem}")
                continue
            total.add(tally)
            print(f"{name:22} {tally}")
            try:
                agreeing, compared, kept, disagreements = compare_filters(options.renderer, path, theirs,
                                                                    default_fg)
            except ValueError as problem:
                failures.append(f"{name} filter: {problem}")
                continue
            filter_agreeing += agreeing
            filter_compared += compared
            filter_kept += kept
            for disagreement in disagreements[:2]:
                print(f"  {name} filter {disagreement}")
            if len(ours) != len(theirs):
                print(f"    {len(ours)} lines rendered, {len(theirs)} on libvterm")
            source = output.split(b"\n")
            for number in differing[:max(0, SHOWN_DIFFERENCES - shown)]:
                print(f"  {name} line {number + 1}: "
                      f"{source[number] if number < len(source) else b''!r}")
                show_line("render", ours, number)
                show_line("vterm ", theirs, number)
                shown += 1

    print(f"{'all samples':22} {total}")
    filter_share = Tally.share(filter_agreeing, filter_compared)
    print(f"{'filter queries':22} lines agreeing {filter_agreeing}/{filter_compared} = "
          f"{filter_share:.2f} % ({filter_kept} kept)")
    if filter_kept == 0:
        failures.append("no filter query kept a line: colours were not forced")
    if filter_share < REQUIRED_SHARE:
        failures.append(f"filter lines agreeing {filter_share:.2f} % < {REQUIRED_SHARE} %")
    if total.coloured == 0:
        failures.append("no coloured cell in any sample: colours were not forced")
    if total.line_share() < REQUIRED_SHARE:
        failures.append(f"equal lines {total.line_share():.2f} % < {REQUIRED_SHARE} %")
    if total.cell_share() < REQUIRED_SHARE:
        failures.append(f"equal coloured cells {total.cell_share():.2f} % < {REQUIRED_SHARE} %")
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
