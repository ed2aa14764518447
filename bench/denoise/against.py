#!/usr/bin/python3
"""The denoiser's stages (bench_denoise_stages) of this build against another tree's, in turn.

    bench/denoise/against.py --old TREE [--build build] [--cpus 8-11] [--threads 4] [--rounds 3]
    bench/denoise/against.py --old TREE --cases [...]   the cases of bench_denoise instead

TREE is a worktree of another commit with a configured build in TREE/build (for example
`git worktree add ../old 226e344` and the usual cmake line there). The stage bench's source goes
into TREE/bench/denoise_stages (a folder of its own, which that tree's bench list picks up) and
is built there. Then both binaries run one after the other, the old one first, `rounds` times,
pinned to the same processors; each line gives the median processor seconds of both and their
ratio, new / old, of the matching and of the filtering, per picture and depth. The picture hash
says whether both builds give the same pixels. With --cases, the cases of bench_denoise that both
trees have run instead, one case a process, in turn: the median processor seconds of both and
their ratio. The first line names the processor; with VEXEL_NO_AVX512=1 in the environment both
take their paths without AVX-512.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

CMAKE = """add_executable(bench_denoise_stages DenoiseStages.cpp)
target_link_libraries(bench_denoise_stages PRIVATE vexel_filters vexel_raw vexel_parallel TBB::tbb)
target_compile_definitions(bench_denoise_stages PRIVATE VEXEL_TESTDATA_DIR="${VEXEL_TESTDATA_DIR}")
"""


def processor():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "?"


def build_old(tree):
    folder = os.path.join(tree, "bench", "denoise_stages")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(HERE, "DenoiseStages.cpp"), folder)
    with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
        f.write(CMAKE)
    timing = os.path.join(tree, "bench", "BenchTiming.h")
    if not os.path.exists(timing):
        shutil.copy(os.path.join(ROOT, "bench", "BenchTiming.h"), timing)
    subprocess.check_call(["cmake", "--build", os.path.join(tree, "build"), "-j6", "--target", "bench_denoise_stages"],
                          stdout=subprocess.DEVNULL)
    return os.path.join(tree, "build", "bin", "bench_denoise_stages")


def parse(text):
    """{(picture, depth): (match, filter, hash)}"""
    rows = {}
    for line in text.splitlines():
        if " depth " not in line:
            continue
        name, rest = line.split(" depth ", 1)
        f = rest.split()
        rows[(name.strip(), int(f[0]))] = (float(f[2]), float(f[5]), f[-1])
    return rows


CASES = ["block matching, 3 planes", "block matching fast, 3 planes", "Laplacian denoise (presets)",
         "Laplacian denoise, 12 MP as taken"]


def run_cases(args, old_tree, pin):
    exes = {"old": os.path.join(old_tree, "build", "bin", "bench_denoise"),
            "new": os.path.join(os.path.abspath(args.build), "bin", "bench_denoise")}
    print("%-34s %-24s %s" % ("case", "CPU-s old / new", "new / old"))
    for case in CASES:
        cpu = {"old": [], "new": []}
        for _ in range(args.rounds):
            for side, exe in exes.items():
                out = subprocess.run(pin + [exe, "--threads", str(args.threads), "--runs", "1", "--only", case],
                                     stdout=subprocess.PIPE, text=True, check=True).stdout
                for line in out.splitlines():
                    if line.startswith(case + " ") and "CPU-s" in line:
                        cpu[side].append(float(line.split(",")[-1].split()[0]))
        if cpu["old"] and cpu["new"]:
            o, n = statistics.median(cpu["old"]), statistics.median(cpu["new"])
            print("%-34s %6.2f / %-15.2f %.2f" % (case, o, n, n / o))
        sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", required=True, help="the other tree, built in TREE/build")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--cpus", default="", help="taskset list for both, e.g. 8-11")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--runs", type=int, default=2, help="runs inside each process")
    ap.add_argument("--cases", action="store_true", help="the cases of bench_denoise")
    args = ap.parse_args()
    pin = ["taskset", "-c", args.cpus] if args.cpus else []
    if args.cases:
        print("cpu %s; pinned to %s; %d threads; VEXEL_NO_AVX512=%s" %
              (processor(), args.cpus or "none", args.threads, os.environ.get("VEXEL_NO_AVX512", "")))
        run_cases(args, os.path.abspath(args.old), pin)
        return
    old = build_old(os.path.abspath(args.old))
    new = os.path.join(os.path.abspath(args.build), "bin", "bench_denoise_stages")
    if not os.path.exists(new):
        sys.exit("build it first: cmake --build %s --target bench_denoise_stages" % args.build)
    print("cpu %s; pinned to %s; %d threads; VEXEL_NO_AVX512=%s" %
          (processor(), args.cpus or "none", args.threads, os.environ.get("VEXEL_NO_AVX512", "")))
    results = {"old": [], "new": []}
    for _ in range(args.rounds):
        for side, exe in (("old", old), ("new", new)):
            out = subprocess.run(pin + [exe, "--threads", str(args.threads), "--runs", str(args.runs)],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout
            results[side].append(parse(out))
    print("%-28s %5s  %-22s %-22s %s" % ("picture", "depth", "match old/new CPU-s", "filter old/new CPU-s",
                                         "new/old match, filter"))
    for key in results["new"][0]:
        med = {side: [statistics.median(r[key][i] for r in results[side]) for i in (0, 1)] for side in results
               if key in results[side][0]}
        if "old" not in med:
            continue
        o, n = med["old"], med["new"]
        same = results["old"][0][key][2] == results["new"][0][key][2]
        print("%-28s %5d  %6.3f / %-13.3f %6.3f / %-13.3f %.2f, %.2f%s" %
              (key[0], key[1], o[0], n[0], o[1], n[1], n[0] / o[0], n[1] / o[1], "  (same pixels)" if same else ""))
    # Against the old 8-block form: the new 16-block one.
    for name in sorted({k[0] for k in results["new"][0]}):
        if (name, 8) not in results["old"][0] or (name, 16) not in results["new"][0]:
            continue
        o = [statistics.median(r[(name, 8)][i] for r in results["old"]) for i in (0, 1)]
        n = [statistics.median(r[(name, 16)][i] for r in results["new"]) for i in (0, 1)]
        print("%-28s new 16 / old 8 blocks: match %.2f, filter %.2f" % (name, n[0] / o[0], n[1] / o[1]))


if __name__ == "__main__":
    main()
