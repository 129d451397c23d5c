#!/usr/bin/env python3
"""Proves the stack: which folder may use which, and that no unit runs back up.

A unit is a .h with its .cpp (toolkit/Forms.h and Forms.cpp are one unit);
a folder is the library its units build. FOLDERS below is the stack itself:
each folder, what it is, and the folders it may include and link. The script
prints each unit's level (0: includes no unit of ours; n: one more than the
highest unit it includes) and each folder's level in the table, and exits 1
on a cycle between units or folders, on an include or a link of one of our
libraries that the table does not allow, or when the README's list of levels
is not the one printed here.

    python3 scripts/layers.py [--edges]   the check (--edges: every include too)
    python3 scripts/layers.py --readme    the README's list of levels
"""
import os
import re
import sys
import textwrap
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The stack, bottom-up: folder, what it holds, the folders it may use. A new
# edge is a design decision: add it here, where the review sees it.
FOLDERS = [
    ("base", "the non-visual base: owned handles, UTF-8, the exception type, string and path "
             "helpers, objects and components, streams, string lists, the pump pacer, the one "
             "seam of every modal interaction, the interface languages by name", []),
    ("fs", "the file-system edge: every call that names a file or folder, spelt literally "
           "inside; the one folder listing; folders held as themselves; the one walk over a tree; the link check; a volume's free space", ["base"]),
    ("toolkit", "the visual component and form layer on Win32 (its levels below)", ["base"]),
    ("shred", "the shredding engine; the free-space run", ["base", "fs"]),
    ("lang", "language packs and form translation", ["base", "toolkit"]),
    ("sys", "the registry settings store, the shell helpers, the command line's paths, the "
            "hand-over to the running window, the Recycle Bin's folders, the running program of a "
            "chosen file", ["base", "fs"]),
    ("batch", "the folder search, the batch runner and the progress sink it drives, the shred "
              "job (what a job does with each file and folder), the folder guard (what a job "
              "may take and remove), the record of a job",
     ["base", "fs", "shred", "sys"]),
    ("report", "the daily usage report", ["base", "fs", "sys"]),
    ("ui", "the windows: main window, progress window, drop watcher, form bases",
     ["base", "fs", "toolkit", "shred", "lang", "sys", "batch", "report"]),
]
NAMES = [f for f, _, _ in FOLDERS]
ALLOWED = {f: set(uses) for f, _, uses in FOLDERS}

# Our libraries and the folder that builds each one.
LIBRARIES = {
    "zt_base": "base", "zt_fs": "fs", "zt_toolkit": "toolkit", "zt_toolkit_units": "toolkit",
    "zt_shred": "shred", "zt_batch": "batch", "zt_lang": "lang", "zt_sys": "sys",
    "zt_report": "report", "zt_ui": "ui",
}
# Compiled-in resources (manifest, packs, pictures) hold no code and use no
# library: linking them places nothing in the stack.
RESOURCE_LIBRARY = re.compile(r"^zt_res_\w+$")

# The toolkit's units, each in a few words, for its own levels in the README.
TOOLKIT = "toolkit"
UNIT_NOTES = {
    "ObjectInstance": "per-object window procedures",
    "Graphics": "colours (system colours through a lookup the skin installs), fonts, canvas, bitmaps",
    "Controls": "TControl and TWinControl",
    "FormReader": "stored form descriptions and their reader",
    "StdCtrls": "label, button, edit",
    "ExtCtrls": "picture, bevel, timer",
    "ImgList": "image lists",
    "Forms": "forms, the application object",
    "ComCtrls": "progress bar and list view",
    "Dialogs": "the pickers",
    "Skin": "the skin",
}

README = os.path.join(ROOT, "README.md")
README_BEGIN = "<!-- levels: printed by python3 scripts/layers.py --readme; edit its table, not this -->"
README_END = "<!-- end of levels -->"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.I)
OUR_LIBRARY = re.compile(r"\bzt_\w+")


def folder_of(unit):
    return os.path.dirname(unit)


def read_units():
    """Units and their include edges, each edge with the file and the line that makes it."""
    edges = defaultdict(set)
    where = {}
    units = set()
    for folder in NAMES:
        base = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(base)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            unit = f"{folder}/{stem}"
            units.add(unit)
            with open(os.path.join(base, name), encoding="utf-8") as f:
                for target in INCLUDE.findall(f.read()):
                    other = os.path.splitext(target)[0]
                    if other != unit:
                        edges[unit].add(other)
                        where.setdefault((unit, other), (f"{folder}/{name}", target))
    return units, edges, where


def read_links():
    """(file, target, library) for each of our libraries a folder's CMake files link.

    A link list must name our libraries literally: one behind a variable is
    reported, since this check could not see where it leads.
    """
    links, unreadable = [], []
    for folder in NAMES:
        base = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(base)):
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            path = f"{folder}/{name}"
            with open(os.path.join(base, name), encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for call in LINK.findall(text):
                words = call.split()
                if not words:
                    continue
                target, rest = words[0], " ".join(words[1:])
                if "${" in rest:
                    unreadable.append((path, target, call.strip()))
                for library in OUR_LIBRARY.findall(rest):
                    links.append((path, target, library))
    return links, unreadable


def cycles(nodes, edges):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def levels(nodes, edges):
    level = {}

    def of(v, seen=()):
        if v in level:
            return level[v]
        if v in seen:
            return 0
        deps = [of(w, seen + (v,)) for w in edges.get(v, ()) if w in nodes]
        level[v] = 1 + max(deps) if deps else 0
        return level[v]

    for v in nodes:
        of(v)
    return level


def table_problems():
    """The table itself must be a stack: every folder it names known, no cycle."""
    problems = []
    for folder, uses in ALLOWED.items():
        for other in sorted(uses - set(NAMES)):
            problems.append(f"table: {folder} may use {other}, which is no folder of the table")
    for c in cycles(set(NAMES), ALLOWED):
        problems.append("table: cycle " + " ".join(c))
    return problems


def include_problems(edges, where):
    problems = []
    for unit in sorted(edges):
        for other in sorted(edges[unit]):
            mine, theirs = folder_of(unit), folder_of(other)
            if mine == theirs:
                continue
            path, target = where[(unit, other)]
            if theirs not in ALLOWED:
                problems.append(f'{path}: #include "{target}": {theirs or "(no folder)"} is no '
                                f"folder of the stack")
            elif theirs not in ALLOWED[mine]:
                problems.append(f'{path}: #include "{target}": forbidden edge {mine} -> {theirs} '
                                f"({mine} may use: {' '.join(sorted(ALLOWED[mine])) or 'nothing'})")
    return problems


def link_problems(links, unreadable):
    problems = []
    for path, target, call in unreadable:
        problems.append(f"{path}: target_link_libraries({call}): names a library through a "
                        f"variable; name our libraries literally so this check can read them")
    for path, target, library in links:
        mine = folder_of(path)
        if RESOURCE_LIBRARY.match(library):
            continue
        theirs = LIBRARIES.get(library)
        if theirs is None:
            problems.append(f"{path}: {target} links {library}, which no folder of the table "
                            f"builds (add it to LIBRARIES in scripts/layers.py)")
        elif theirs != mine and theirs not in ALLOWED[mine]:
            problems.append(f"{path}: {target} links {library}: forbidden edge {mine} -> {theirs} "
                            f"({mine} may use: {' '.join(sorted(ALLOWED[mine])) or 'nothing'})")
    return problems


def column_block(rows):
    """rows: (left, text); text wrapped beside a column as wide as the widest left."""
    width = max(len(left) for left, _ in rows) + 3
    out = []
    for left, text in rows:
        lines = textwrap.wrap(text, 100 - 4 - width) or [""]
        out.append("    " + left.ljust(width) + lines[0])
        out.extend("    " + " " * width + line for line in lines[1:])
    return [line.rstrip() for line in out]


def readme_block(units, edges):
    folder_level = levels(set(NAMES), ALLOWED)
    rows = []
    for n in sorted(set(folder_level.values())):
        mine = [(f, what) for f, what, _ in FOLDERS if folder_level[f] == n]
        rows.append((" ".join(f + "/" for f, _ in mine), "; ".join(what for _, what in mine)))
    lines = ["The folders, bottom-up (one level a line):", ""] + column_block(rows)

    toolkit = {u for u in units if folder_of(u) == TOOLKIT}
    unit_level = levels(toolkit, edges)
    missing = sorted(os.path.basename(u) for u in toolkit if os.path.basename(u) not in UNIT_NOTES)
    if missing:
        raise SystemExit(f"scripts/layers.py: no line in UNIT_NOTES for {' '.join(missing)}")
    rows = []
    for n in sorted(set(unit_level.values())):
        mine = sorted(os.path.basename(u) for u in toolkit if unit_level[u] == n)
        rows.append((" ".join(mine), "; ".join(UNIT_NOTES[u] for u in mine)))
    lines += ["", "The toolkit, bottom-up (one level a line, its units first; a unit uses only the "
                  "lines above its own):", ""] + column_block(rows)
    return "\n".join(lines) + "\n"


def readme_problems(block):
    with open(README, encoding="utf-8") as f:
        text = f.read()
    if text.count(README_BEGIN) != 1 or text.count(README_END) != 1:
        return [f"README.md: the list of levels must stand once between the lines\n  {README_BEGIN}"
                f"\n  {README_END}"]
    held = text.split(README_BEGIN)[1].split(README_END)[0].strip("\n") + "\n"
    if held == block:
        return []
    return ["README.md: the list of levels is not the one the table gives; put the output of "
            "`python3 scripts/layers.py --readme` between its markers"]


def main():
    units, edges, where = read_units()
    if "--readme" in sys.argv:
        sys.stdout.write(readme_block(units, edges))
        return 0
    if "--edges" in sys.argv:
        for u in sorted(edges):
            for w in sorted(edges[u]):
                print(f"{u} -> {w}")
        print()
    folder_edges = defaultdict(set)
    for u, ws in edges.items():
        for w in ws:
            if folder_of(u) != folder_of(w):
                folder_edges[folder_of(u)].add(folder_of(w))
    unit_cycles = cycles(units, edges)
    folder_cycles = cycles(set(NAMES), folder_edges)
    level = levels(units, edges)
    for folder in NAMES:
        mine = [u for u in units if folder_of(u) == folder]
        print(f"{folder}:")
        by_level = defaultdict(list)
        for u in mine:
            by_level[level[u]].append(os.path.basename(u))
        for n in sorted(by_level):
            print(f"  {n:2}: {' '.join(sorted(by_level[n]))}")
    folder_level = levels(set(NAMES), ALLOWED)
    print("folders, from the table (may use; includes now):")
    for n in sorted(set(folder_level.values())):
        mine = [f for f in NAMES if folder_level[f] == n]
        print(f"  {n:2}: " + ", ".join(
            f"{f} ({' '.join(sorted(ALLOWED[f])) or '-'}; {' '.join(sorted(folder_edges[f])) or '-'})"
            for f in mine))

    problems = table_problems()
    problems += [f"unit cycle: {' '.join(c)}" for c in unit_cycles]
    problems += [f"folder cycle: {' '.join(c)}" for c in folder_cycles]
    problems += include_problems(edges, where)
    problems += link_problems(*read_links())
    problems += readme_problems(readme_block(units, edges))
    for p in problems:
        print(p)
    if problems:
        return 1
    print("no cycle, no include or link outside the table, README levels as printed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
