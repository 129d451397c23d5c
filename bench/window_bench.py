#!/usr/bin/env python3
"""The real program as a user runs it, under an X display, against baselines
measured in the same run. zentrill.exe is started under Wine and played by the
end-to-end driver (tests/e2e/zt_driver.cpp) from another process, through its
real pickers, Start, Stop and its result message:

  big     a cold 1 GiB file through the file picker, Start click to the result
          message, against the raw limit (the same bytes per pass in 1 MiB
          writes, a flush per pass: zt_shred_bench baseline) on an equal cold
          file, same display, same prefix            target <= 1.05
  folder  a folder of 2000 files of 4 KiB through the folder picker, timed the
          same way, against `shred -n 3 -u` on equal files: files per second
                                                     target >= 2.0
          and against a native loop doing the same work with the same bytes,
          one file at a time (each pass in 8091-byte chunks, the file growing,
          a flush each, a rename, a deletion)        target >= 1.0
  spread  8000 files of 4 KiB in one folder against the same files spread over
          80 folders of 100, both through the folder picker: files per second
          of the one folder over those of the 80     target >= 0.9
          each against `shred -n 3 -u` on equal files, the 80 folders
                                                     target >= 2.0
          --spread 32000 (or
          1000,100000 in a run of its own) in one folder: against GNU shred
                                                     target >= 0.8
          and the time a file takes in the largest folder over that in the
          smallest (at least 100 times as many files) target <= 1.5
  doc     a copy of /usr/share/doc (its plain files, in its folders) through the
          folder picker, against `shred -n 3 -u` on an equal copy
                                                     target >= 1.8
          and against the native loop on an equal copy target >= 1.0
  silence a cold 1 GiB file shredded while another process asks the window to
          answer a sent message again and again, Start to the result message:
          the longest wait                           target < 100 ms
  runner  the batch runner and its window against the engine alone
          (zt_batch_bench, 2000 files of 1 KiB)      target overhead <= 5 %
  stop    Stop during a 1 GiB file: click to the question box, median of 5;
          and the window's answer to a sent message during the job
                                                     target < 100 ms
  stopsmall  the same during a folder of 20000 files of 4 KiB, several in flight
                                                     target < 100 ms
  freespace  a free-space run of an ext4 loop image the bench makes (--image,
          2 GiB) inside the prefix's C: drive, through the folder picker,
          its OK to the result message, against dd with a flush writing the
          same free space on the same image (`dd if=/dev/zero bs=1M
          conv=fsync`, the file then removed) and the engine alone
          (zt_freespace_bench wipe), each side after the same pause
          (--settle): speeds, each round's ratio    target >= 0.95 of dd
          Needs root; never runs anywhere but on its own image.
  drop    5000 paths dropped at once, until the last row shows and the window
          answers                                    target < 2 s
          then the job over those 5000 entries, per entry

    python3 bench/window_bench.py [--build DIR] [--rounds N]
                                  [--only big,folder,spread,doc,runner,stop,stopsmall,silence,freespace,drop]
                                  [--program ZENTRILL_EXE] [--against EARLIER_EXE]

  --against measures an earlier build beside the program in every round of
  folder and doc, on equal files: program / earlier program in the summary.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from shred_bench import cold_file, small_set  # noqa: E402

GIB = 1 << 30


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = args.build
        self.prefix = os.path.join(self.build, "wineprefix-bench")
        self.run = os.path.join(ROOT, "scripts", "wine-run.sh")
        self.work = os.path.join(self.prefix, "drive_c", "zt-bench")
        self.win = "C:\\zt-bench"
        self.env = dict(os.environ)
        self.xvfb = None

    # ---- set-up -------------------------------------------------------------
    def start(self):
        if not self.env.get("DISPLAY"):
            # One display for the program and the driver: windows are found
            # through Wine's server, input and painting go through this X server.
            r, w = os.pipe()
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten",
                                          "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            self.env["DISPLAY"] = ":" + os.read(r, 64).decode().split()[0]
            os.close(r)
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "bin"))
        # A copy of its own, so that the driver tells its windows from any other copy's.
        shutil.copy(self.args.program, os.path.join(self.work, "bin", "zentrill.exe"))
        if self.args.against:
            os.makedirs(os.path.join(self.work, "bin-against"))
            shutil.copy(self.args.against, os.path.join(self.work, "bin-against", "zentrill.exe"))
        # The prefix's first start, before anything is timed.
        self.wine(self.exe("tests", "e2e", "zt_driver.exe"), "ready")

    def stop(self):
        shutil.rmtree(self.work, ignore_errors=True)
        subprocess.run(["wineserver", "-w"], env=self.env)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    def exe(self, *parts):
        return os.path.join(self.build, *parts)

    def wine(self, *cmd, timeout=3600):
        out = subprocess.run([self.run, "--prefix", self.prefix, "--unmanaged", *cmd], env=self.env,
                             capture_output=True, text=True, timeout=timeout)
        return out

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def winpath(self, *parts):
        return "\\".join([self.win, *parts])

    # ---- the program played by the driver --------------------------------
    def drive(self, *args, bin="bin"):
        """Starts zentrill.exe (the copy in BIN), runs the driver with ARGS, returns its MEASURE values."""
        program = self.winpath(bin, "zentrill.exe")
        log = open(self.path("zentrill.log"), "w")
        z = subprocess.Popen([self.run, "--prefix", self.prefix, "--unmanaged", self.path(bin, "zentrill.exe")],
                             env=self.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            d = self.wine(self.exe("tests", "e2e", "zt_driver.exe"), args[0], program, *args[1:])
            try:
                z.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        finally:
            if z.poll() is None:
                os.killpg(z.pid, signal.SIGTERM)
                z.wait()
            log.close()
        if d.returncode != 0:
            sys.exit(f"the driver failed ({args[0]}):\n{d.stdout}\n{d.stderr}")
        values = {}
        for line in d.stdout.splitlines():
            f = line.split()
            if len(f) == 3 and f[0] == "MEASURE":
                values.setdefault(f[1], []).append(float(f[2]))
        return values

    def raw_limit(self, target):
        out = self.wine(self.exe("bench", "zt_shred_bench.exe"), "baseline", self.winpath(*os.path.relpath(
            target, self.work).split(os.sep)))
        if out.returncode != 0 or os.path.exists(target):
            sys.exit(f"the raw limit failed: {out.stdout} {out.stderr}")
        return float(out.stdout.split()[0])

    def settle(self):
        """The same pause before every timed side of freespace.

        This machine's host takes back the memory the system frees (free page
        reporting), a few seconds after: the first write into such a page
        costs far more than into one freed a moment ago (the kernel clears
        each page it hands out, and the host backs it anew). A side that
        starts at once after another's data was dropped writes up to 3 times
        faster than one that starts after the program's pickers; after the
        same pause, every side starts with that memory given back. A big
        file's sides both write into the cache its cold file just left."""
        time.sleep(self.args.settle)

    # ---- the five figures -------------------------------------------------
    def big(self):
        folder = self.path("big")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "big.bin")
        prog, raw = [], []
        for r in range(self.args.rounds):
            for side in (["program", "raw"] if r % 2 == 0 else ["raw", "program"]):
                cold_file(target, self.args.size)
                if side == "program":
                    ms = self.drive("timefiles", self.winpath("big"), "big.bin")["start_to_result_ms"][0]
                    if os.path.exists(target):
                        sys.exit("the program left the big file behind")
                    prog.append(ms / 1000)
                else:
                    raw.append(self.raw_limit(target))
                print(f"  round {r + 1}: {side:8s} {(prog if side == 'program' else raw)[-1]:8.3f} s", flush=True)
        p, b = statistics.median(prog), statistics.median(raw)
        # Each round's program against the raw limit measured next to it: the
        # disk's pace drifts from minute to minute on a shared machine.
        paired = statistics.median(x / y for x, y in zip(prog, raw))
        mib = self.args.size / (1 << 20)
        print(f"big: a cold file of {mib:.0f} MiB, Start click to the result message, median of {self.args.rounds}:")
        print(f"  the program    {p:8.3f} s")
        print(f"  raw limit      {b:8.3f} s")
        print(f"  each round's program / raw limit, median {paired:.3f}")
        self.summary.append(("big file, program / raw limit", p / b, "<= 1.05", p / b <= 1.05))
        self.summary.append(("big file, the rounds' program / raw, median", paired, "<= 1.05", paired <= 1.05))

    def folder(self):
        n = self.args.small
        rates, gnu, native, earlier = [], [], [], []
        for r in range(self.args.rounds):
            anchor, tree = self.anchored("small", "tree")
            small_set(tree, n, 4096)
            ms = self.drive("timefolder", self.winpath("small", "anchor"), "anchor.txt",
                            self.winpath("small", "tree"))["start_to_result_ms"][0]
            if os.path.exists(tree) or not os.path.exists(os.path.join(anchor, "anchor.txt")):
                sys.exit("the program did not shred exactly the folder")
            rates.append(n / (ms / 1000))

            def make(tree):
                small_set(tree, n, 4096)
                return n
            gnu.append(self.gnu_rate(self.path("small", "gnu"), make))
            native.append(self.native_rate(self.path("small", "native"), make))
            earlier_text = self.against("earlier", make, earlier)
            print(f"  round {r + 1}: program {rates[-1]:8.1f} files/s   shred -n 3 -u {gnu[-1]:8.1f} files/s   "
                  f"native loop {native[-1]:8.1f} files/s{earlier_text}", flush=True)
        p, g, l = statistics.median(rates), statistics.median(gnu), statistics.median(native)
        print(f"folder: {n} files of 4 KiB through the folder picker, median of {self.args.rounds}:")
        print(f"  the program    {p:8.1f} files/s")
        print(f"  shred -n 3 -u  {g:8.1f} files/s")
        print(f"  native loop    {l:8.1f} files/s")
        self.summary.append(("folder, program / GNU shred (files/s)", p / g, ">= 2.0", p / g >= 2.0))
        self.summary.append(("folder, program / native loop (files/s)", p / l, ">= 1.0", p / l >= 1.0))
        self.summary_against("folder", p, earlier)

    def anchored(self, part, name):
        """A fresh folder PART holding the anchor folder, with a file that must stay, and the path of the tree
        NAME beside it, still to be made: the driver adds the anchor first so that the folder picker opens
        beside the tree."""
        anchor, tree = self.path(part, "anchor"), self.path(part, name)
        shutil.rmtree(self.path(part), ignore_errors=True)
        os.makedirs(anchor)
        with open(os.path.join(anchor, "anchor.txt"), "w") as f:
            f.write("stays")
        return anchor, tree

    def timed_tree(self, name, make, bin="bin"):
        """Files per second of the program (the copy in BIN) over the tree make() builds, chosen through the
        folder picker."""
        anchor, tree = self.anchored("spread", name)
        count = make(tree)
        ms = self.drive("timefolder", self.winpath("spread", "anchor"), "anchor.txt",
                        self.winpath("spread", name), bin=bin)["start_to_result_ms"][0]
        if os.path.exists(tree) or not os.path.exists(os.path.join(anchor, "anchor.txt")):
            sys.exit("the program did not shred exactly the folder")
        return count / (ms / 1000)

    def against(self, name, make, rates):
        """With --against: the earlier program over an equal tree, beside this round's figure; its ratio."""
        if not self.args.against:
            return ""
        rates.append(self.timed_tree(name, make, bin="bin-against"))
        return f"   earlier program {rates[-1]:8.1f} files/s"

    def summary_against(self, what, mine, earlier):
        if earlier:
            self.summary.append((f"{what}, program / earlier program", mine / statistics.median(earlier), "none", True))

    def native_rate(self, tree, make):
        """Files per second of a native loop over the fresh tree make() builds: the engine's work on each file,
        one file at a time, with the same bytes (a file under 4096 bytes written over in place first, then three
        passes of 8091-byte chunks from the start, the file growing to whole chunks, a flush after each; a rename
        to a fresh name in its folder and the deletion)."""
        count = make(tree)
        chunk = 8091
        zeros = bytes(chunk)
        ones = bytes(1 if i % 2 == 0 else 0 for i in range(chunk))
        names = sorted(os.path.join(d, x) for d, _, files in os.walk(tree) for x in files)
        t0 = time.perf_counter()
        for at, name in enumerate(names):
            fd = os.open(name, os.O_RDWR)
            size = os.fstat(fd).st_size
            if 0 < size < 4096:
                os.write(fd, zeros[:size])
                os.fsync(fd)
            for pattern in (zeros, ones, zeros):
                os.lseek(fd, 0, os.SEEK_SET)
                for _ in range(size // chunk + 1):
                    os.write(fd, pattern)
                os.fsync(fd)
            os.close(fd)
            temporary = os.path.join(os.path.dirname(name), f"1070E08F{at % 1000}")
            os.rename(name, temporary)
            os.unlink(temporary)
        rate = count / (time.perf_counter() - t0)
        shutil.rmtree(tree, ignore_errors=True)
        return rate

    def gnu_rate(self, tree, make):
        """Files per second of `shred -n 3 -u` over the fresh tree make() builds."""
        count = make(tree)
        names = sorted(os.path.join(d, x) for d, _, files in os.walk(tree) for x in files)
        t0 = time.perf_counter()
        # A few thousand names a call: a hundred thousand would pass the host's limit on arguments.
        for at in range(0, len(names), 4000):
            subprocess.run(["shred", "-n", "3", "-u", *names[at:at + 4000]], check=True)
        rate = count / (time.perf_counter() - t0)
        shutil.rmtree(tree, ignore_errors=True)
        return rate

    def spread(self):
        sizes, folders = sorted(int(x) for x in self.args.spread.split(",")), 80

        def one(n):
            def make(tree):
                small_set(tree, n, 4096)
                return n
            return make

        def many(n):
            def make(tree):
                for d in range(folders):
                    small_set(os.path.join(tree, f"d{d:02d}"), n // folders, 4096)
                return n // folders * folders
            return make

        # Each size in one folder, against GNU shred on equal files; a size of
        # up to 8000 also spread over 80 folders, both ways.
        sides = [(n, "one") for n in sizes] + [(n, "many") for n in sizes if n <= 8000 and n % folders == 0]
        rates = {}
        for r in range(self.args.rounds):
            # Alternating the order, so that no side always meets the disk after another.
            for n, shape in (sides if r % 2 == 0 else sides[::-1]):
                make = one(n) if shape == "one" else many(n)
                prog = self.timed_tree(f"{shape}{n}", make)
                gnu = self.gnu_rate(self.path("spread", f"gnu{n}"), make)
                rates.setdefault((n, shape), []).append((prog, gnu))
                where = "one folder" if shape == "one" else f"{folders} folders"
                print(f"  round {r + 1}: {n:6d} files in {where:10s} program {prog:8.1f} files/s   "
                      f"shred -n 3 -u {gnu:8.1f} files/s", flush=True)
        med = {k: (statistics.median(p for p, _ in v), statistics.median(g for _, g in v)) for k, v in rates.items()}
        print(f"spread: files of 4 KiB through the folder picker, median of {self.args.rounds}:")
        for (n, shape), (p, g) in sorted(med.items()):
            where = "one folder" if shape == "one" else f"{folders} folders of {n // folders}"
            print(f"  {n:6d} in {where:18s} {1000 / p:7.3f} ms a file   shred -n 3 -u {1000 / g:7.3f} ms a file   "
                  f"program / shred {p / g:6.3f}")
        for (n, shape), (p, g) in sorted(med.items()):
            where = "one folder" if shape == "one" else f"{folders} folders"
            target = ">= 0.8" if shape == "one" and n >= 32000 else ">= 2.0" if shape == "many" else "none"
            self.summary.append((f"{n} files in {where}, program / GNU shred", p / g, target,
                                 target == "none" or p / g >= float(target.split()[1])))
        for n in sizes:
            if (n, "many") in med:
                a, b = med[(n, "one")][0], med[(n, "many")][0]
                self.summary.append((f"{n} files, one folder / {folders} folders (files/s)", a / b, ">= 0.9",
                                     a / b >= 0.9))
        if len(sizes) > 1 and sizes[-1] >= 100 * sizes[0]:
            small, large = med[(sizes[0], "one")][0], med[(sizes[-1], "one")][0]
            self.summary.append((f"ms a file, {sizes[-1]} / {sizes[0]} in one folder", small / large, "<= 1.5",
                                 small / large <= 1.5))

    def doc(self):
        source = "/usr/share/doc"

        def make(tree):
            # Its plain files only, in its folders: GNU shred follows a link to what it leads to.
            count = 0
            for d, _, files in os.walk(source):
                into = os.path.join(tree, os.path.relpath(d, source))
                os.makedirs(into, exist_ok=True)
                for x in files:
                    if os.path.isfile(os.path.join(d, x)) and not os.path.islink(os.path.join(d, x)):
                        shutil.copyfile(os.path.join(d, x), os.path.join(into, x))
                        count += 1
            os.sync()
            return count

        rates, earlier = [], []
        for r in range(self.args.rounds):
            prog = self.timed_tree("doc", make)
            gnu = self.gnu_rate(self.path("spread", "gnu-doc"), make)
            native = self.native_rate(self.path("spread", "native-doc"), make)
            earlier_text = self.against("doc-earlier", make, earlier)
            rates.append((prog, gnu, native))
            print(f"  round {r + 1}: a copy of {source}: program {prog:8.1f} files/s   shred -n 3 -u {gnu:8.1f} files/s"
                  f"   native loop {native:8.1f} files/s{earlier_text}", flush=True)
        p, g, l = (statistics.median(x[i] for x in rates) for i in range(3))
        print(f"doc: a copy of {source} through the folder picker, median of {self.args.rounds}:")
        print(f"  the program {p:8.1f} files/s   shred -n 3 -u {g:8.1f} files/s   native loop {l:8.1f} files/s")
        self.summary.append(("a copy of /usr/share/doc, program / GNU shred", p / g, ">= 1.8", p / g >= 1.8))
        self.summary.append(("a copy of /usr/share/doc, program / native loop", p / l, ">= 1.0", p / l >= 1.0))
        self.summary_against("a copy of /usr/share/doc", p, earlier)

    def silence(self):
        folder = self.path("silence")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "big.bin")
        cold_file(target, self.args.size)
        v = self.drive("timesilence", self.winpath("silence"), "big.bin")
        if os.path.exists(target):
            sys.exit("the program left the big file behind")
        longest = v["silence_max_ms"][0]
        print(f"silence: a cold file of {self.args.size / (1 << 20):.0f} MiB, the window asked to answer throughout "
              f"({v['answers'][0]:.0f} answers in {v['job_ms'][0] / 1000:.3f} s): longest wait {longest:.1f} ms")
        for at, ms in zip(v.get("long_wait_asked_ms", []), v.get("long_wait_ms", [])):
            print(f"  a wait of {ms:.1f} ms, asked {at:.1f} ms after Start")
        self.summary.append(("longest silence during a big job (ms)", longest, "< 100", longest < 100))

    def runner(self):
        out = self.wine(self.exe("bench", "zt_batch_bench.exe"), "20", "100", "1024", str(max(3, self.args.rounds)))
        if out.returncode != 0:
            sys.exit(f"zt_batch_bench failed: {out.stdout} {out.stderr}")
        ratio = None
        for line in out.stdout.splitlines():
            if line.startswith("time ratio runner/engine"):
                ratio = float(line.split(":")[1].split()[0])
            if not line.startswith("  round"):
                print("  " + line)
        self.summary.append(("runner+window / engine alone", ratio, "<= 1.05", ratio is not None and ratio <= 1.05))

    def stop_click(self):
        folder = self.path("stop")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "big.bin")
        v = {}
        # A program of its own for each job: a picker opened again starts one
        # folder up, where the driver's typing does not lead.
        for _ in range(5):
            cold_file(target, self.args.size)
            for key, values in self.drive("timestop", self.winpath("stop", "big.bin"), "1").items():
                v.setdefault(key, []).extend(values)
            if not os.path.exists(target):
                sys.exit("the stopped file is gone")
        os.remove(target)
        med = statistics.median(v["stop_to_question_ms"])
        v["answer_max_ms"] = [max(v["answer_max_ms"])]
        v["answer_p95_ms"] = [max(v["answer_p95_ms"])]
        v["answer_median_ms"] = [statistics.median(v["answer_median_ms"])]
        print("stop: Stop clicked during a 1 GiB file, to the question box, 5 jobs:")
        print("  " + "  ".join(f"{x:.1f}" for x in v["stop_to_question_ms"]) + f"  ms; median {med:.1f} ms")
        print(f"  the window's answer to a sent message during the job: median {v['answer_median_ms'][0]:.1f} ms, "
              f"95 % within {v['answer_p95_ms'][0]:.1f} ms (the worst job), longest {v['answer_max_ms'][0]:.1f} ms")
        self.summary.append(("Stop click to question, median (ms)", med, "< 100", med < 100))
        self.summary.append(("answer during a job, longest (ms)", v["answer_max_ms"][0], "< 50",
                             v["answer_max_ms"][0] < 50))

    def stopsmall(self):
        """Stop during a job of many small files, several in flight: click to the question, one job a program."""
        v = {}
        for _ in range(5):
            anchor, tree = self.anchored("stopsmall", "tree")
            small_set(tree, 20000, 4096)
            for key, values in self.drive("timestopfolder", self.winpath("stopsmall", "anchor"), "anchor.txt",
                                          self.winpath("stopsmall", "tree")).items():
                v.setdefault(key, []).extend(values)
            if not os.path.exists(os.path.join(anchor, "anchor.txt")) or not os.listdir(tree):
                sys.exit("the stopped job went past its Stop")
        shutil.rmtree(self.path("stopsmall"), ignore_errors=True)
        med = statistics.median(v["stop_to_question_ms"])
        print("stopsmall: Stop clicked during a folder of 20000 files of 4 KiB, to the question box, 5 jobs:")
        print("  " + "  ".join(f"{x:.1f}" for x in v["stop_to_question_ms"]) + f"  ms; median {med:.1f} ms; "
              f"the window's longest answer before it {max(v['answer_max_ms']):.1f} ms")
        self.summary.append(("Stop click to question, small files (ms)", med, "< 100", med < 100))

    def freespace(self):
        if os.geteuid() != 0 or not shutil.which("mkfs.ext4") or not shutil.which("losetup"):
            print("freespace: skipped (it needs root, mkfs.ext4 and losetup for its loop image)")
            return
        name = "zt-fsimg"
        mnt = os.path.join(self.prefix, "drive_c", name)
        drive = f"C:\\{name}\\"
        if os.path.lexists(mnt):
            sys.exit(f"{mnt} is there already; nothing run")
        work = tempfile.mkdtemp(prefix="zt-freespace-window.")
        img = os.path.join(work, "disk.img")
        loop = None
        os.makedirs(mnt)
        try:
            subprocess.run(["truncate", "-s", self.args.image, img], check=True)
            subprocess.run(["mkfs.ext4", "-q", "-F", "-m", "0", "-E", "lazy_itable_init=0,lazy_journal_init=0", img],
                           check=True)
            loop = subprocess.run(["losetup", "--find", "--show", img], check=True, capture_output=True,
                                  text=True).stdout.strip()
            subprocess.run(["mount", "-t", "ext4", loop, mnt], check=True)

            def holds():
                # Nothing is filled unless the folder is the image's own mount, as scripts/disk-image.sh checks.
                def at(field):
                    return subprocess.run(["findmnt", "-n", "-o", field, "--target", mnt], capture_output=True,
                                          text=True).stdout.strip()
                if at("SOURCE") != loop or at("TARGET") != os.path.realpath(mnt):
                    sys.exit("freespace: the folder is not on the bench's image; nothing run")

            def avail():
                st = os.statvfs(mnt)
                return st.f_bavail * st.f_frsize

            def dd():
                target = os.path.join(mnt, "dd.bin")
                count = avail() >> 20
                t0 = time.perf_counter()
                subprocess.run(["dd", "if=/dev/zero", f"of={target}", "bs=1M", f"count={count}", "conv=fsync"],
                               check=True, capture_output=True)
                os.remove(target)
                return count << 20, time.perf_counter() - t0

            def engine():
                exe = self.exe("bench", "zt_freespace_bench.exe")
                out = self.wine(exe, "wipe", f"C:\\{name}", str(os.path.getsize(img)))
                v = dict(x.split("=", 1) for x in out.stdout.split() if "=" in x)
                if out.returncode != 0:
                    sys.exit(f"zt_freespace_bench failed: {out.stdout} {out.stderr}")
                return int(v["bytes"]), float(v["seconds"])

            def program():
                before = avail()
                v = self.drive("timefreespace", drive, name)
                left = [x for x in os.listdir(mnt) if x != "lost+found"]
                if left:
                    sys.exit(f"freespace: the run left {left}")
                self.fs_parts.append((v["start_to_answered_ms"][0], v["answered_to_progress_ms"][0]))
                return before, v["start_to_result_ms"][0] / 1000

            holds()
            # Once unmeasured: the first fill of a sparse image also allocates its file.
            dd()
            self.fs_parts = []
            speeds = {"program": [], "dd": [], "engine": []}
            sides = ["program", "dd", "engine"]
            for r in range(self.args.rounds):
                for side in sides[r % 3:] + sides[:r % 3]:
                    holds()
                    self.settle()
                    n, s = {"program": program, "dd": dd, "engine": engine}[side]()
                    speeds[side].append(n / s / (1 << 20))
                    print(f"  round {r + 1}: {side:8s} {n / (1 << 20):7.0f} MiB in {s:6.3f} s  "
                          f"{speeds[side][-1]:7.1f} MiB/s", flush=True)
            med = {k: statistics.median(v) for k, v in speeds.items()}
            # Each round's program against that round's dd and engine, on the same image.
            to_dd = statistics.median(p / d for p, d in zip(speeds["program"], speeds["dd"]))
            to_engine = statistics.median(p / e for p, e in zip(speeds["program"], speeds["engine"]))
            print(f"freespace: ext4 image of {self.args.image}, speeds, median of {self.args.rounds}:")
            print(f"  dd conv=fsync  {med['dd']:8.1f} MiB/s")
            print(f"  the engine     {med['engine']:8.1f} MiB/s")
            print(f"  the program    {med['program']:8.1f} MiB/s (picker's OK to the question answered "
                  f"{statistics.median(a for a, _ in self.fs_parts):.0f} ms, then to the progress window "
                  f"{statistics.median(b for _, b in self.fs_parts):.0f} ms)")
            self.summary.append(("free space, program / dd (speed)", to_dd, ">= 0.95", to_dd >= 0.95))
            self.summary.append(("free space, program / engine (speed)", to_engine, "none", True))
        finally:
            if loop:
                if os.path.ismount(mnt):
                    if subprocess.run(["umount", mnt]).returncode != 0:
                        subprocess.run(["umount", "-l", mnt])
                # Only the device this bench attached, and only while it still holds its image.
                if img in subprocess.run(["losetup", loop], capture_output=True, text=True).stdout:
                    subprocess.run(["losetup", "-d", loop])
            if not os.path.ismount(mnt):
                os.rmdir(mnt)
            shutil.rmtree(work, ignore_errors=True)

    def drop(self):
        n = self.args.drop
        folder = self.path("drop")
        shutil.rmtree(folder, ignore_errors=True)
        small_set(folder, n, 100)
        names = sorted(os.listdir(folder))
        listing = self.path("drop.txt")
        with open(listing, "w", encoding="utf-8") as f:
            for x in names:
                f.write(self.winpath("drop", x) + "\n")
        v = self.drive("timedrop", self.winpath("drop.txt"), "shred")
        if os.path.exists(folder) and os.listdir(folder):
            sys.exit("the job over the dropped entries left files behind")
        s = v["drop_answered_ms"][0] / 1000
        print(f"drop: {n} paths dropped at once: the last row after {v['drop_rows_ms'][0] / 1000:.3f} s, "
              f"the window answering after {s:.3f} s; longest wait for an answer meanwhile "
              f"{v['drop_longest_wait_ms'][0]:.1f} ms")
        job = v["drop_job_ms"][0] / 1000
        print(f"  then the job over the {n} entries, Start to the result message: {job:.3f} s, "
              f"{job * 1000 / n:.2f} ms per entry")
        self.summary.append((f"{n} paths dropped, listed and answering (s)", s, "< 2", s < 2))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.environ.get("ZT_BUILD_DIR", os.path.join(ROOT, "build")))
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--size", type=int, default=GIB, help="bytes of the big file (default 1 GiB)")
    p.add_argument("--small", type=int, default=2000, help="files of 4 KiB in the folder")
    p.add_argument("--spread", default="8000",
                   help="files in one folder, comma-separated sizes (up to 8000 also against 80 folders); "
                        "100000 best in a run of its own beside 1000")
    p.add_argument("--settle", type=float, default=10,
                   help="seconds of pause before every timed side of freespace (0: none)")
    p.add_argument("--image", default="2G", help="size of the free-space run's loop image (truncate's form)")
    p.add_argument("--drop", type=int, default=5000, help="paths dropped at once")
    p.add_argument("--only", default="big,folder,spread,doc,runner,stop,stopsmall,silence,drop",
                   help="parts to run, comma-separated; freespace (root only) runs only when named")
    p.add_argument("--program", default=None, help="another zentrill.exe to measure (default: the build's)")
    p.add_argument("--against", default=None,
                   help="an earlier zentrill.exe, measured beside the program in every round of folder and doc")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    args.program = os.path.abspath(args.program or os.path.join(args.build, "zentrill.exe"))
    args.against = os.path.abspath(args.against) if args.against else None
    for exe in ("zentrill.exe", "tests/e2e/zt_driver.exe", "bench/zt_shred_bench.exe", "bench/zt_batch_bench.exe",
                "bench/zt_freespace_bench.exe"):
        if not os.path.exists(os.path.join(args.build, exe)):
            sys.exit(f"build {args.build} has no {exe}: cmake --build {args.build}")
    if not shutil.which("shred"):
        sys.exit("GNU shred is not installed")
    b = Bench(args)
    b.summary = []
    b.start()
    try:
        for part in args.only.split(","):
            {"big": b.big, "folder": b.folder, "spread": b.spread, "doc": b.doc, "runner": b.runner,
             "stop": b.stop_click, "stopsmall": b.stopsmall, "silence": b.silence, "freespace": b.freespace,
             "drop": b.drop}[part]()
    finally:
        b.stop()
    print("summary:")
    for what, value, target, ok in b.summary:
        shown = "n/a" if value is None else f"{value:.3f}"
        print(f"  {what:44s} {shown:>9s}   target {target:8s} {'met' if ok else 'NOT met'}")


if __name__ == "__main__":
    main()
