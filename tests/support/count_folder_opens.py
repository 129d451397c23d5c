#!/usr/bin/env python3
"""Counts on the Linux side how often one folder is opened as a folder: each
listing, and each look-up under Wine of a name the folder does not hold,
since Wine then reads the whole folder for a name differing only in case.

    count_folder_opens.py FOLDER CONTROL_DIR

Makes CONTROL_DIR/ready once the watch is set; when CONTROL_DIR/stop
appears, writes the count so far to CONTROL_DIR/count and ends."""
import ctypes
import os
import select
import struct
import sys

IN_OPEN, IN_CREATE, IN_ISDIR = 0x20, 0x100, 0x40000000


def main():
    folder, control = sys.argv[1], sys.argv[2]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    watched = libc.inotify_add_watch(fd, folder.encode(), IN_OPEN)
    stop_watch = libc.inotify_add_watch(fd, control.encode(), IN_CREATE)
    if fd < 0 or watched < 0 or stop_watch < 0:
        sys.exit(f"no watch: errno {ctypes.get_errno()}")
    open(os.path.join(control, "ready"), "w").close()
    count, stop = 0, False
    while not stop:
        # Never outlives a test that forgot it by much.
        if not select.select([fd], [], [], 600)[0]:
            break
        events = os.read(fd, 1 << 16)
        at = 0
        while at < len(events):
            wd, mask, _cookie, length = struct.unpack_from("iIII", events, at)
            name = events[at + 16:at + 16 + length].rstrip(b"\0")
            at += 16 + length
            # The folder itself opened, not an entry of it.
            if wd == watched and mask & IN_OPEN and mask & IN_ISDIR and not name:
                count += 1
            if wd == stop_watch and name == b"stop":
                stop = True
    with open(os.path.join(control, "count.part"), "w") as f:
        f.write(str(count))
    os.rename(os.path.join(control, "count.part"), os.path.join(control, "count"))


main()
