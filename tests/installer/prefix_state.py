#!/usr/bin/env python3
"""What a Wine prefix holds, read from the Linux side while Wine is stopped.

  prefix_state.py snapshot PREFIX        every file (path, size, SHA-256) and every
                                         registry value, one sorted line each
  prefix_state.py value PREFIX KEY NAME  one registry value ("" for the default one),
                                         KEY as HKLM\\... or HKCU\\...
  prefix_state.py has PREFIX KEY         whether the registry holds KEY
  prefix_state.py link FILE.lnk          the target path a shell link holds

The registry is read from Wine's own files (system.reg, user.reg, userdef.reg)
without the times Wine stamps on every key it writes.
"""
import hashlib
import os
import re
import struct
import sys

HIVES = {"system.reg": "HKLM", "user.reg": "HKCU", "userdef.reg": "HKU\\.Default"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "n":
                out.append("\n")
            elif n == "t":
                out.append("\t")
            elif n == "0":
                out.append("\0")
            elif n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += len(m.group(0))
            else:
                out.append(n)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def quoted_end(line, start):
    """Index of the quote that closes the string opened at line[start]."""
    i = start + 1
    while i < len(line):
        if line[i] == "\\":
            i += 2
            continue
        if line[i] == '"':
            return i
        i += 1
    raise ValueError("unterminated string: " + line)


def registry(prefix):
    """Yields (key, name, value) for every value of the prefix's registry; a key
    without values yields one entry with the name None, so that keys count too."""
    for file, hive in HIVES.items():
        path = os.path.join(prefix, file)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().replace("\\\n", "").splitlines()
        key = None
        for line in lines:
            if line.startswith("["):
                # [name] followed by the time Wine wrote it
                m = re.match(r"^\[(.*)\](?:\s+\d+)?$", line)
                key = hive + "\\" + unescape(m.group(1)).lower()
                # Wine writes a key only when it has values or no subkeys: its
                # parents are there all the same.
                parts = key.split("\\")
                for n in range(2, len(parts) + 1):
                    yield "\\".join(parts[:n]), None, None
            elif key is None or not line or line[0] in ";#":
                continue
            elif line.startswith("@="):
                yield key, "", line[2:]
            elif line.startswith('"'):
                end = quoted_end(line, 0)
                yield key, unescape(line[1:end]).lower(), line[end + 2:]


def string_value(raw):
    m = re.match(r'^(?:str\(\d+\):)?"(.*)"$', raw)
    if m:
        return unescape(m.group(1))
    m = re.match(r"^dword:([0-9a-fA-F]{8})$", raw)
    if m:
        return str(int(m.group(1), 16))
    return raw


def snapshot(prefix):
    lines = []
    for top, dirs, files in os.walk(prefix):
        rel_top = os.path.relpath(top, prefix)
        # Wine's links to the drives' roots, the Linux file system among them.
        if rel_top == "dosdevices":
            dirs[:] = []
            continue
        for d in dirs:
            p = os.path.join(top, d)
            if os.path.islink(p):
                lines.append("link %s -> %s" % (os.path.relpath(p, prefix), os.readlink(p)))
            else:
                lines.append("dir  %s" % os.path.relpath(p, prefix))
        for name in files:
            p = os.path.join(top, name)
            rel = os.path.relpath(p, prefix)
            if rel_top == "." and name in HIVES:
                continue  # read below, value by value
            if os.path.islink(p):
                lines.append("link %s -> %s" % (rel, os.readlink(p)))
                continue
            with open(p, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            lines.append("file %s %d %s" % (rel, os.path.getsize(p), digest))
    for key, name, value in registry(prefix):
        lines.append("key  %s" % key if name is None else "reg  %s :: %s = %s" % (key, name, value))
    return sorted(set(lines))


def value(prefix, key, name):
    key = key.lower()
    name = name.lower()
    for k, n, v in registry(prefix):
        if k.lower() == key and n == name:
            return string_value(v)
    return None


def has_key(prefix, key):
    key = key.lower()
    return any(k.lower() == key for k, n, v in registry(prefix) if n is None)


def link_target(path):
    """The LinkInfo's local base path, or the first Unicode path in the string data."""
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # a target ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # link info
        info = at
        header = struct.unpack_from("<I", data, info + 4)[0]
        base = struct.unpack_from("<I", data, info + 16)[0]
        if header >= 0x24:
            wide = struct.unpack_from("<I", data, info + 28)[0]
            end = data.index(b"\0\0", info + wide)
            if (end - info - wide) % 2:
                end += 1
            return data[info + wide:end].decode("utf-16-le")
        end = data.index(b"\0", info + base)
        return data[info + base:end].decode("mbcs" if os.name == "nt" else "latin-1")
    return None


def main(argv):
    if len(argv) == 3 and argv[1] == "snapshot":
        text = "".join(line + "\n" for line in snapshot(argv[2]))
        sys.stdout.buffer.write(text.encode("utf-8", "backslashreplace"))
        return 0
    if len(argv) == 5 and argv[1] == "value":
        v = value(argv[2], argv[3], argv[4])
        if v is None:
            return 1
        sys.stdout.write(v)
        return 0
    if len(argv) == 4 and argv[1] == "has":
        return 0 if has_key(argv[2], argv[3]) else 1
    if len(argv) == 3 and argv[1] == "link":
        t = link_target(argv[2])
        if t is None:
            return 1
        sys.stdout.write(t)
        return 0
    sys.stderr.write(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
