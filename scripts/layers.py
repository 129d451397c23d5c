#!/usr/bin/env python3
"""Lists the include edges between the program's units and proves the stack.

A unit is a .h with its .cpp (ui/toolkit/Forms.h and Forms.cpp are one unit);
a folder is the library its units build. Prints each unit's level (0: includes
no unit of ours; n: one more than the highest unit it includes) and every
cycle between units and between folders. Exits 1 when there is a cycle.

    python3 scripts/layers.py [--edges]
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["base", "fs", "ui/toolkit", "shred", "batch", "lang", "sys", "report", "ui"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(unit):
    return os.path.dirname(unit)


def read_units():
    edges = defaultdict(set)
    units = set()
    for folder in FOLDERS:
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
    return units, edges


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


def main():
    units, edges = read_units()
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
    folder_cycles = cycles(set(FOLDERS), folder_edges)
    level = levels(units, edges)
    for folder in FOLDERS:
        mine = [u for u in units if folder_of(u) == folder]
        print(f"{folder}:")
        by_level = defaultdict(list)
        for u in mine:
            by_level[level[u]].append(os.path.basename(u))
        for n in sorted(by_level):
            print(f"  {n:2}: {' '.join(sorted(by_level[n]))}")
    folder_level = levels(set(FOLDERS), folder_edges)
    print("folders:")
    for n in sorted(set(folder_level.values())):
        mine = [f for f in FOLDERS if folder_level[f] == n]
        print(f"  {n:2}: " + ", ".join(f"{f} (-> {' '.join(sorted(folder_edges[f])) or 'nothing of ours'})" for f in mine))
    for c in unit_cycles:
        print("unit cycle:", " ".join(c))
    for c in folder_cycles:
        print("folder cycle:", " ".join(c))
    if unit_cycles or folder_cycles:
        return 1
    print("no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
