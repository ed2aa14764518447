#!/usr/bin/env python3
"""The engine road against the programs people use instead, whole processes on the same files.

Each line runs the engine (bench_road_run, through the C interface only) and its peer on the
same file, alternating, and prints the median of the runs, the peak resident memory
(/usr/bin/time) and the ratio engine / peer:

  1. 12 MP JPEG enhanced and exported at full size, JPEG q92, against ImageMagick's plain
     `convert in.jpg -quality 92 out.jpg`;
  2. peak memory of the same export of a 24 MP JPEG (made from the 12 MP one);
  3. one 1440-wide preview of the opened 12 MP photo (the open is not timed) against
     ImageMagick's decode + encode of that file;
  4. Vexel_init alone;
  5. the effects' pixel loops on one worker and on all (the effect benchmarks' own lines).

  bench/road_vs_peers.py [--build build] [--runs 5] [--photo file.jpg] [--skip-effects]
                         [--only export,export24,preview,init,effects]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(cmd, env=None):
    """(wall seconds, peak RSS MiB, stdout) of one process."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        proc = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", t.name] + cmd, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env)
        if proc.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), proc.stderr[-2000:]))
        wall, kib = t.read().split()[-2:]
    return float(wall), int(kib) / 1024.0, proc.stdout


def stage_ms(stdout, stage):
    m = re.search(r"^%s ([0-9.]+) ms" % stage, stdout, re.M)
    if not m:
        sys.exit("no '%s' time in:\n%s" % (stage, stdout))
    return float(m.group(1)) / 1000.0


def alternate(runs, first, second):
    """Runs first() and second() in turn; the lists of their results."""
    a, b = [], []
    for _ in range(runs):
        a.append(first())
        b.append(second())
    return a, b


def med(values, i):
    return statistics.median(v[i] for v in values)


def row(work, ours, peer_name, theirs, target):
    ratio = ours[0] / theirs[0] if theirs[0] > 0 else float("inf")
    print("| %s | %.2f s, %.0f MiB | %s: %.2f s, %.0f MiB | %.2fx | %s |" %
          (work, ours[0], ours[1], peer_name, theirs[0], theirs[1], ratio, target))
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--photo", default=os.path.join(ROOT, "..", "shared", "testdata", "nofaces", "exiv2-bug2565.jpg"))
    ap.add_argument("--skip-effects", action="store_true")
    ap.add_argument("--only", default="export,export24,preview,init,effects",
                    help="comma-separated lines to run")
    args = ap.parse_args()
    only = set(args.only.split(","))
    if args.skip_effects:
        only.discard("effects")

    run = os.path.join(args.build, "bin", "bench_road_run")
    if not os.path.exists(run):
        sys.exit("build bench_road_run first: ninja -C %s bench_road_run" % args.build)
    convert = shutil.which("convert")
    if not convert:
        sys.exit("ImageMagick's convert is needed (Debian package imagemagick)")
    photo = os.path.abspath(args.photo)
    work = tempfile.mkdtemp(prefix="road_vs_peers_")
    try:
        big = os.path.join(work, "24mp.jpg")
        subprocess.run([convert, photo, "-resize", "6000x4500!", "-quality", "92", big], check=True)
        out = os.path.join(work, "out.jpg")
        load = os.getloadavg()
        print("photo %s; %d runs, medians; load average %.1f %.1f %.1f on %d cores" %
              (photo, args.runs, load[0], load[1], load[2], os.cpu_count()))
        print()
        print("| work | Vexel | the peer | ratio | target |")
        print("|---|---|---|---|---|")

        # 1. Full-size export of the 12 MP JPEG against ImageMagick's decode + encode.
        if "export" in only:
            ours, theirs = alternate(args.runs, lambda: timed([run, "export", photo, out, "92"]),
                                     lambda: timed([convert, photo, "-quality", "92", out]))
            peer = (med(theirs, 0), med(theirs, 1))
            row("12 MP JPEG -> enhanced full-size JPEG q92", (med(ours, 0), med(ours, 1)),
                "`convert in.jpg -quality 92 out.jpg`", peer, "<= 3x; <= 800 MB")

        # 2. Peak memory of a 24 MP export.
        if "export24" in only:
            ours, theirs = alternate(args.runs, lambda: timed([run, "export", big, out, "92"]),
                                     lambda: timed([convert, big, "-quality", "92", out]))
            row("24 MP JPEG -> enhanced full-size JPEG q92", (med(ours, 0), med(ours, 1)), "`convert`",
                (med(theirs, 0), med(theirs, 1)), "<= 1.5 GB")

        # 3. A 1440-wide preview of the opened 12 MP photo (the open is not timed).
        if "preview" in only:
            ours, theirs = alternate(args.runs, lambda: timed([run, "preview", photo, "1440"]),
                                     lambda: timed([convert, photo, "-quality", "92", out]))
            preview = statistics.median(stage_ms(o[2], "preview") for o in ours)
            row("1440-wide preview of the opened 12 MP photo", (preview, med(ours, 1)), "ImageMagick decode+encode",
                (med(theirs, 0), med(theirs, 1)), "<= 1x")

        # 4. Vexel_init alone.
        if "init" in only:
            inits = [timed([run, "init"]) for _ in range(args.runs)]
            init = statistics.median(stage_ms(o[2], "init") for o in inits)
            print("| Vexel_init | %.3f s (whole process %.2f s) | | | well under 1 s |" % (init, med(inits, 0)))
        print()

        # 5. The effects' pixel loops, one worker against all.
        if "effects" in only:
            for name in ("bench_effects_colour", "bench_effects_local", "bench_filters"):
                exe = os.path.join(args.build, "bin", name)
                if not os.path.exists(exe):
                    print("(%s not built)" % name)
                    continue
                print("%s:" % name)
                proc = subprocess.run([exe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                print(proc.stdout.rstrip())
                print()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
