#!/usr/bin/env python3
"""Proves that fs/ is the program's one edge to the file system.

Fails (exit 1, naming file, line and call) when product code outside fs/
calls the system itself on a file or folder name instead of going through
fs/FileSystem.h, whose wrappers spell every path literally. Comments and
string literals are not code and are passed over.

    python3 scripts/fs_edge.py
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EDGE = "fs"
PRODUCT = ["base", "ui", "shred", "batch", "lang", "sys", "report"]
CALLS = [
    "CreateFile", "FindFirstFile", "FindFirstFileEx", "FindNextFile", "GetFileAttributes",
    "GetFileAttributesEx", "SetFileAttributes", "MoveFile", "MoveFileEx", "MoveFileWithProgress",
    "DeleteFile", "RemoveDirectory", "CreateDirectory", "CopyFile", "CopyFileEx", "ReplaceFile",
    "CreateHardLink", "CreateSymbolicLink",
]
CALL = re.compile(r"\b(" + "|".join(sorted(CALLS, key=len, reverse=True)) + r")[AW]?\s*\(")
CODE_ONLY = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(match):
    # Keeps the line count, so that reported lines stay true.
    return "\n" * match.group(0).count("\n")


def offences():
    found = []
    for folder in PRODUCT:
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            rel_base = os.path.relpath(base, ROOT).replace(os.sep, "/")
            if rel_base == EDGE or rel_base.startswith(EDGE + "/"):
                continue
            for name in sorted(names):
                if os.path.splitext(name)[1] not in (".h", ".cpp"):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    code = CODE_ONLY.sub(blank, f.read())
                for number, line in enumerate(code.split("\n"), 1):
                    for m in CALL.finditer(line):
                        found.append(f"{rel_base}/{name}:{number}: {m.group(0).rstrip('( ')} names a path "
                                     f"outside the file-system edge; call fs/FileSystem.h instead")
    return found


def main():
    found = offences()
    for line in found:
        print(line)
    if found:
        return 1
    print(f"no raw file-system call outside {EDGE}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
