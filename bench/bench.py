#!/usr/bin/env python3
"""The engine beside the programs people use instead, on the same files, in one run.

  bench/bench.py [--build build] [--rounds 5] [--jobs raw,jpeg,batch] [--batch 10]

Every job runs as a process of its own. In each round every job of a file runs once, one after
the other (the engine's and its peer's alternate), and each line gives the medians over the
rounds of the wall time, of the user + system CPU time and of the page faults (the pages it
faulted in: a huge page counts once), and the largest peak resident memory:

  raw    the Blackmagic DNG of the test data and a 24 MP Bayer DNG made here:
         engine export (open, enhance, full-size JPEG q92) against
         `rawtherapee-cli -Y -q -j92 -c` (its export with its default profile), and the engine's
         1440-wide preview with start and open included, against the same rawtherapee export
  jpeg   a 12 MP photo enhanced and exported at full size (JPEG q92) against ImageMagick's
         decode + encode `convert in.jpg -quality 92 out.jpg`
  batch  ten exports of the 24 MP DNG through the controller (the program's own batch): each
         photo's time against the first one's

The first lines say what machine this is; the last of each pass, how much of its time the
hypervisor gave other guests meanwhile. On a processor with AVX-512 the whole bench runs a
second time with VEXEL_NO_AVX512=1, which makes the engine take the paths of a processor without.
Speed is not tested by CI; this is for people.
"""
import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.environ.get("VEXEL_TESTDATA_DIR", os.path.join(os.path.dirname(ROOT), "shared", "testdata"))
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")


def cpu_flags():
    with open("/proc/cpuinfo") as f:
        info = f.read()
    model = next((l.split(":", 1)[1].strip() for l in info.splitlines() if l.startswith("model name")), "?")
    flags = next((l.split(":", 1)[1].split() for l in info.splitlines() if l.startswith("flags")), [])
    return model, set(flags)


def machine_lines():
    model, flags = cpu_flags()
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            thp = f.read().strip()
    except OSError:
        thp = "?"
    commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h %cd", "--date=short"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    load = os.getloadavg()
    return [
        "date %s; engine at %s" % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), commit or "?"),
        "cpu %s; %s" % (model, " ".join("%s %s" % (f, "yes" if f in flags else "no")
                                         for f in ("avx2", "fma", "avx512f", "avx512vl"))),
        "cores %d; load %.1f %.1f %.1f" % (os.cpu_count(), load[0], load[1], load[2]),
        "transparent_hugepage %s" % thp,
    ]


def stolen_share():
    """A callable that gives the share of the machine's time the hypervisor took for other
    guests since this was called (the "steal" of /proc/stat): where it is large, every figure
    here is slower than the machine is."""
    def times():
        try:
            with open("/proc/stat") as f:
                fields = [int(v) for v in f.readline().split()[1:]]
        except (OSError, ValueError):
            return None
        return sum(fields[:8]), (fields[7] if len(fields) > 7 else 0)
    start = times()

    def share():
        end = times()
        if not start or not end or end[0] == start[0]:
            return 0.0
        return (end[1] - start[1]) / float(end[0] - start[0])
    return share


def timed(args, env=None):
    """(wall s, user + system CPU s, peak MiB, page faults) of one process, or None when it failed."""
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, usage.ru_minflt


def alternate(rounds, jobs):
    """Runs the jobs {name: argv or (argv, env)} in turn, one of each per round."""
    results = {name: [] for name in jobs}
    for _ in range(rounds):
        for name, job in jobs.items():
            argv, env = job if isinstance(job, tuple) else (job, None)
            r = timed(argv, env)
            if r:
                results[name].append(r)
    return results


def summary(values):
    if not values:
        return None
    return (statistics.median(v[0] for v in values), statistics.median(v[1] for v in values),
            max(v[2] for v in values), len(values), statistics.median(v[3] for v in values))


def print_line(label, job, s, rounds):
    if s is None:
        print("%-24s %-22s failed" % (label, job))
    else:
        note = "" if s[3] == rounds else " (%d of %d ran)" % (s[3], rounds)
        print("%-24s %-22s %7.2f s %7.2f CPU-s %6.0f MiB %7.0f faults%s" % (label, job, s[0], s[1], s[2], s[4], note))


def print_ratio(label, what, ours, theirs, target):
    if ours is None or theirs is None:
        return
    print("%-24s %-22s wall %.2f  CPU %.2f  memory %.2f   (target %s)" %
          (label, what, ours[0] / theirs[0], ours[1] / theirs[1], ours[2] / theirs[2], target))


def bench_raw(args, scratch, engine_env, rounds):
    run = os.path.join(args.build, "bin", "bench_raw_run")
    made = os.path.join(scratch, "bayer24.dng")
    files = [("Blackmagic 4128x2176", os.path.join(DATA, "raw", "imageio_Blackmagic.dng")), ("Bayer 6000x4000", made)]
    out = lambda name: os.path.join(scratch, name)
    for label, path in files:
        results = alternate(rounds, {
            "engine export": ([run, "export", path, out("engine.jpg")], engine_env),
            "rawtherapee-cli export": ["rawtherapee-cli", "-Y", "-q", "-j92", "-o", out("rt.jpg"), "-c", path],
            "engine preview 1440": ([run, "preview", path, "1440"], engine_env),
        })
        s = {job: summary(v) for job, v in results.items()}
        for job in results:
            print_line(label, job, s[job], rounds)
        rt = s["rawtherapee-cli export"]
        print_ratio(label, "export / rawtherapee", s["engine export"], rt, "wall 0.8, CPU 1, memory 1")
        print_ratio(label, "preview / rawtherapee", s["engine preview 1440"], rt, "wall 0.2")
        sys.stdout.flush()


def bench_jpeg(args, scratch, engine_env, rounds):
    run = os.path.join(args.build, "bin", "bench_road_run")
    out = os.path.join(scratch, "out.jpg")
    label = "JPEG %s" % os.path.basename(args.photo)
    results = alternate(rounds, {
        "engine export": ([run, "export", args.photo, out, "92"], engine_env),
        "convert -quality 92": [CONVERT, args.photo, "-quality", "92", out],
    })
    s = {job: summary(v) for job, v in results.items()}
    for job in results:
        print_line(label, job, s[job], rounds)
    print_ratio(label, "export / convert", s["engine export"], s["convert -quality 92"], "wall 3, 800 MiB")
    sys.stdout.flush()


def bench_batch(args, scratch, engine_env):
    run = os.path.join(args.build, "bin", "bench_batch_run")
    made = os.path.join(scratch, "bayer24.dng")
    folder = os.path.join(scratch, "batch")
    os.makedirs(folder, exist_ok=True)
    photos = []
    for i in range(args.batch):
        photo = os.path.join(folder, "photo%02d.dng" % i)
        os.link(made, photo)
        photos.append(photo)
    target = os.path.join(scratch, "batch-out")
    os.makedirs(target, exist_ok=True)
    start = time.perf_counter()
    proc = subprocess.run([run, target] + photos, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          env=engine_env)
    wall = time.perf_counter() - start
    times = [float(l.split()[2]) for l in proc.stdout.splitlines() if l.startswith("photo ")]
    label = "batch %d x 24 MP DNG" % args.batch
    if proc.returncode != 0 or len(times) != args.batch:
        print("%-24s failed (%d of %d photos)" % (label, len(times), args.batch))
        return
    print("%-24s %s s; whole batch %.1f s" % (label, " ".join("%.2f" % t for t in times), wall))
    later = times[1:] if len(times) > 1 else times
    print("%-24s %-22s %.2f   (target 1.0; median later / first %.2f)" %
          (label, "slowest later / first", max(later) / times[0], statistics.median(later) / times[0]))
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(target, ignore_errors=True)
    sys.stdout.flush()


def bench_all(args, scratch, engine_env):
    jobs = set(args.jobs.split(","))
    stolen = stolen_share()
    if "raw" in jobs:
        bench_raw(args, scratch, engine_env, args.rounds)
    if "jpeg" in jobs:
        bench_jpeg(args, scratch, engine_env, args.rounds)
    if "batch" in jobs:
        bench_batch(args, scratch, engine_env)
    print("steal %.0f %% of the machine's time went to other guests meanwhile" % (100 * stolen()))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--jobs", default="raw,jpeg,batch", help="comma-separated: raw, jpeg, batch")
    ap.add_argument("--batch", type=int, default=10, help="photos in the batch")
    ap.add_argument("--photo", default=os.path.join(DATA, "nofaces", "exiv2-bug2565.jpg"), help="the 12 MP JPEG")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.photo = os.path.abspath(args.photo)
    for exe in ("bench_raw_run", "bench_road_run", "bench_batch_run"):
        if not os.path.exists(os.path.join(args.build, "bin", exe)):
            sys.exit("build it first: ninja -C %s %s" % (args.build, exe))
    for peer in ("rawtherapee-cli", CONVERT):
        if not peer or not shutil.which(peer):
            sys.exit("peer missing: %s (Debian packages rawtherapee, imagemagick)" % peer)

    for line in machine_lines():
        print(line)
    print("%d rounds, medians; peak memory the largest of the rounds" % args.rounds)
    scratch = tempfile.mkdtemp(prefix="vexel-bench-")
    try:
        photo = os.path.join(DATA, "nofaces", "exiv2-bug2565.jpg")
        made = os.path.join(scratch, "bayer24.dng")
        if subprocess.call([os.path.join(args.build, "bin", "bench_raw_run"), "make-dng", photo, made, "6000", "4000"]) != 0:
            sys.exit("cannot make the 24 MP DNG")
        print()
        bench_all(args, scratch, None)
        if "avx512f" in cpu_flags()[1]:
            print()
            print("again with VEXEL_NO_AVX512=1 (the engine's paths on a processor without AVX-512)")
            bench_all(args, scratch, dict(os.environ, VEXEL_NO_AVX512="1"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)  # the 24 MP DNG is 48 MB


if __name__ == "__main__":
    main()
