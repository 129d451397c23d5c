#!/usr/bin/env python3
"""Shredding speed, measured against a baseline in the same run.

Big file: the engine, the raw limit (the same bytes per pass in 1 MiB writes,
a flush per pass) and the one-write-per-chunk loop, each on a file whose pages
were dropped from the cache, alternating, several rounds; medians and ratios.
Small files: the engine's files per second beside `shred -n 3 -u` on the same
number of equal files.

    python3 bench/shred_bench.py [--build DIR] [--size BYTES] [--rounds N] [--small N] [--small-size BYTES]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def cold_file(path, size):
    """A file of size bytes written, synced and then dropped from the page cache."""
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
        f.flush()
        os.fsync(f.fileno())
    os.sync()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def pumps_per_file(size):
    """How often the engine pumps the message queue while shredding a file of size bytes."""
    total = 0
    for _ in range(3):
        n = size // 8091 + 1
        total += n // 10
        size = n * 8091
    return total


def run_bench(args, mode, target):
    exe = os.path.join(args.build, "bench", "zt_shred_bench.exe")
    prefix = os.path.join(args.build, "wineprefix")
    env = dict(os.environ)
    if args.display == "none":
        # Wine without any X server: its message pump no longer asks one for events.
        env.pop("DISPLAY", None)
        env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        cmd = ["wine", exe, mode, target if mode == "pump" else winpath(target)]
    else:
        # As the tests run: the runner starts a private Xvfb when no display is set.
        cmd = [os.path.join(ROOT, "scripts", "wine-run.sh"), "--prefix", prefix, exe, mode,
               target if mode == "pump" else winpath(target)]
    out = subprocess.run(cmd, capture_output=True, text=True, env=env)
    fields = out.stdout.split()
    if out.returncode != 0 or not fields:
        sys.exit(f"{mode} failed (exit {out.returncode}): {out.stdout} {out.stderr}")
    return [float(f) for f in fields]


def big(args, work):
    variants = ["engine", "baseline", "literal"]
    times = {v: [] for v in variants}
    for r in range(args.rounds):
        # Alternate the order too, so that a slow start does not fall on one side.
        order = variants if r % 2 == 0 else ["baseline", "engine", "literal"]
        for v in order:
            target = os.path.join(work, f"big-{v}.bin")
            cold_file(target, args.size)
            times[v].append(run_bench(args, v, target)[0])
            if os.path.exists(target):
                sys.exit(f"{v} left its file behind")
            print(f"  round {r + 1}: {v:8s} {times[v][-1]:8.3f} s", flush=True)
    med = {v: statistics.median(times[v]) for v in variants}
    mib = args.size / (1 << 20)
    print(f"cold file of {mib:.0f} MiB, 3 passes, a flush per pass, median of {args.rounds}:")
    for v in variants:
        print(f"  {v:8s} {med[v]:8.3f} s   engine-relative x{med[v] / med['engine']:.2f}")
    print(f"  ratio engine/baseline  = {med['engine'] / med['baseline']:.3f}   (target <= 1.15)")
    print(f"  ratio literal/baseline = {med['literal'] / med['baseline']:.3f}")
    # The engine pumps the queue every 10 chunks as the program must; under Wine
    # each pump is a round trip to its server (and to X). Shown apart, so that
    # the cost of the writing itself can be read off.
    count = 5000
    per_pump = run_bench(args, "pump", str(count))[0] / count
    pumps = pumps_per_file(args.size)
    print(f"  message pump, idle, no file written: {per_pump * 1e6:.1f} us each; the engine pumps {pumps} times "
          f"per file (between writes each pump costs more: it waits its turn at Wine's server)")


def small_set(folder, count, size):
    os.makedirs(folder, exist_ok=True)
    data = os.urandom(size)
    for i in range(count):
        with open(os.path.join(folder, f"f{i:05d}.dat"), "wb") as f:
            f.write(data)
    os.sync()


def small(args, work):
    if not shutil.which("shred"):
        print("small files: GNU shred is not installed; skipped")
        return
    engine_rates, gnu_rates = [], []
    for r in range(args.rounds):
        a = os.path.join(work, "small-engine")
        small_set(a, args.small, args.small_size)
        seconds, files = run_bench(args, "small", a)
        if files != args.small or os.listdir(a):
            sys.exit("the engine did not shred every small file")
        engine_rates.append(files / seconds)

        b = os.path.join(work, "small-gnu")
        small_set(b, args.small, args.small_size)
        names = sorted(os.path.join(b, n) for n in os.listdir(b))
        t0 = time.perf_counter()
        subprocess.run(["shred", "-n", "3", "-u", *names], check=True)
        gnu_rates.append(len(names) / (time.perf_counter() - t0))
        print(f"  round {r + 1}: engine {engine_rates[-1]:8.1f} files/s   shred -n 3 -u {gnu_rates[-1]:8.1f} files/s",
              flush=True)
    e, g = statistics.median(engine_rates), statistics.median(gnu_rates)
    print(f"{args.small} files of {args.small_size} bytes, median of {args.rounds}:")
    print(f"  engine         {e:8.1f} files/s")
    print(f"  shred -n 3 -u  {g:8.1f} files/s")
    print(f"  ratio engine/GNU shred = {e / g:.3f}   (target >= 1.0)")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.environ.get("ZT_BUILD_DIR", os.path.join(ROOT, "build")))
    p.add_argument("--size", type=int, default=1 << 30, help="bytes of the big file (default 1 GiB)")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--small", type=int, default=2000, help="number of small files (0: skip)")
    p.add_argument("--small-size", type=int, default=4096, help="bytes of each small file (default 4096)")
    p.add_argument("--display", choices=["x", "none"], default="x",
                   help="x: under an X display (DISPLAY, or a private Xvfb) as the program runs; "
                        "none: no X server at all, which takes Wine's X round trip out of every message pump")
    p.add_argument("--work", default=None, help="folder on the disk to measure (default: BUILD/bench-work)")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(args.build, "bench", "zt_shred_bench.exe")):
        sys.exit(f"build {args.build} has no bench/zt_shred_bench.exe: cmake --build {args.build}")
    work = os.path.abspath(args.work or os.path.join(args.build, "bench-work"))
    os.makedirs(work, exist_ok=True)
    print(f"display: {args.display}; build: {args.build}; work folder: {work}")
    try:
        if args.size > 0:
            big(args, work)
        if args.small > 0:
            small(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
