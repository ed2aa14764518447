#!/usr/bin/env python3
"""RAW speed and memory of the engine beside rawtherapee-cli and dcraw_emu, on the same files in
one run, alternating: the Blackmagic DNG of the test data and a 24 MP Bayer DNG made here.

  bench/raw/raw_bench.py [build dir, default build] [rounds, default 3]

Jobs (each in a process of its own, wall time and peak memory of that process):
  engine export     open, enhance, full-size JPEG (bench_raw_run export)
  engine preview    start, open and one 1440-wide enhanced preview
  engine develop    open and the complete RAW development alone (no enhancement)
  engine thumbnail  the list thumbnail
  rawtherapee       rawtherapee-cli -Y -q -j92 -o out.jpg -c in.dng
  dcraw_emu         dcraw_emu -w -o 1 -T (LibRaw's own full development)
Ratios are medians over the rounds; targets: export <= 0.6 x rawtherapee, preview <= 0.2 x
rawtherapee, thumbnail <= 0.05 x the engine's full development (export), peak memory <= 1.5 GB
at 24 MP.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
RUN = os.path.join(BUILD, "bin", "bench_raw_run")
DATA = os.environ.get("VEXEL_TESTDATA_DIR", os.path.join(os.path.dirname(ROOT), "shared", "testdata"))


def timed(args):
    """Wall seconds and peak resident megabytes of one process; None when it failed."""
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return seconds, usage.ru_maxrss / 1024.0


def main():
    scratch = tempfile.mkdtemp(prefix="rawbench")
    try:
        run(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)  # 124 MB a run: the 24 MP DNG and the outputs


def run(scratch):
    made = os.path.join(scratch, "bayer24.dng")
    photo = os.path.join(DATA, "nofaces", "exiv2-bug2565.jpg")
    if subprocess.call([RUN, "make-dng", photo, made, "6000", "4000"]) != 0:
        sys.exit("cannot make the 24 MP DNG")
    files = [("Blackmagic 4128x2176", os.path.join(DATA, "raw", "imageio_Blackmagic.dng")), ("Bayer 6000x4000", made)]
    out = lambda name: os.path.join(scratch, name)
    jobs = {
        "engine export": lambda f: [RUN, "export", f, out("engine.jpg")],
        "engine preview": lambda f: [RUN, "preview", f, "1440"],
        "engine develop": lambda f: [RUN, "develop", f],
        "engine thumbnail": lambda f: [RUN, "thumbnail", f],
        "rawtherapee": lambda f: ["rawtherapee-cli", "-Y", "-q", "-j92", "-o", out("rt.jpg"), "-c", f],
        "dcraw_emu": lambda f: ["dcraw_emu", "-w", "-o", "1", "-T", "-Z", out("dcraw.tiff"), f],
    }
    print(f"{'file':22} {'job':17} {'seconds':>8} {'peak MB':>8}")
    for label, path in files:
        results = {job: [] for job in jobs}
        for _ in range(ROUNDS):
            for job, args in jobs.items():  # alternating: one of each per round
                r = timed(args(path))
                if r:
                    results[job].append(r)
        med = {}
        for job, values in results.items():
            if not values:
                print(f"{label:22} {job:17} {'failed':>8}")
                continue
            med[job] = (statistics.median(v[0] for v in values), max(v[1] for v in values))
            print(f"{label:22} {job:17} {med[job][0]:8.2f} {med[job][1]:8.0f}")
        if "rawtherapee" in med and "engine export" in med:
            rt = med["rawtherapee"][0]
            print(f"{label:22} export / rawtherapee    {med['engine export'][0] / rt:.2f} (target 0.6)")
            if "engine preview" in med:
                print(f"{label:22} preview / rawtherapee   {med['engine preview'][0] / rt:.2f} (target 0.2)")
        if "engine thumbnail" in med and "engine export" in med:
            print(f"{label:22} thumbnail / export      {med['engine thumbnail'][0] / med['engine export'][0]:.3f} (target 0.05)")
        print(f"{label:22} load {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
