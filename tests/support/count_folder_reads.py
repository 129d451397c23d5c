#!/usr/bin/env python3
"""Counts on the Linux side how often one folder's entries are read: each
listing, and each look-up under Wine of a name the folder does not hold,
since Wine then reads the whole folder for a name differing only in case.
A name that is there is found without reading the folder.

    count_folder_reads.py FOLDER CONTROL_DIR

Makes CONTROL_DIR/ready once the watch is set; when CONTROL_DIR/stop
appears, writes the count so far to CONTROL_DIR/count and ends."""
import ctypes
import os
import select
import struct
import sys

IN_ACCESS, IN_CLOSE_NOWRITE, IN_OPEN, IN_CREATE, IN_ISDIR = 0x1, 0x10, 0x20, 0x100, 0x40000000


def main():
    folder, control = sys.argv[1], sys.argv[2]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    # A read of a folder's entries (getdents) tells the folder's watch
    # IN_ACCESS; one read of it whole, several. The kernel merges an event
    # with the one before it when they are alike and unread, so a read counts
    # as the first IN_ACCESS after the folder's opening or closing: two reads
    # always have those between them.
    watched = libc.inotify_add_watch(fd, folder.encode(), IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)
    stop_watch = libc.inotify_add_watch(fd, control.encode(), IN_CREATE)
    if fd < 0 or watched < 0 or stop_watch < 0:
        sys.exit(f"no watch: errno {ctypes.get_errno()}")
    open(os.path.join(control, "ready"), "w").close()
    count, reading, stop = 0, False, False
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
            # The folder itself, not an entry of it.
            if wd == watched and mask & IN_ISDIR and not name:
                if mask & IN_ACCESS and not reading:
                    count += 1
                reading = bool(mask & IN_ACCESS)
            if wd == stop_watch and name == b"stop":
                stop = True
    with open(os.path.join(control, "count.part"), "w") as f:
        f.write(str(count))
    os.rename(os.path.join(control, "count.part"), os.path.join(control, "count"))


main()
