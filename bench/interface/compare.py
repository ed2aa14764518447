#!/usr/bin/env python3
"""Start-up and thumbnail of two libVexel.so builds (and ImageMagick for the thumbnail), run
alternately in fresh processes; prints medians and the ratio new / old.

Usage: compare.py BENCH OLD_LIB NEW_LIB DATA_DIR SMALL_PHOTO PHOTO... [--runs N]
"""
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.split()
    return [float(v) for v in out]


def magick_thumbnail(photo):
    # ImageMagick's own thumbnail of the same size, decoded reduced as well.
    with tempfile.NamedTemporaryFile(suffix='.bmp') as out:
        start = time.monotonic()
        subprocess.run(['convert-im6.q16', '-define', 'jpeg:size=1440x1080', photo, '-auto-orient',
                        '-thumbnail', '1440x1080', out.name], check=True, capture_output=True)
        return time.monotonic() - start


def main():
    args = sys.argv[1:]
    runs = 5
    if '--runs' in args:
        i = args.index('--runs')
        runs = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 6:
        sys.exit(__doc__)
    bench, old, new, data, small, photos = args[0], args[1], args[2], args[3], args[4], args[5:]
    inits = {old: [], new: []}
    for _ in range(runs):
        for lib in (old, new):
            inits[lib].append(run([bench, 'init', lib, data, small]))
    print('| measure | old | new | new / old |')
    print('|---|---|---|---|')
    for k, name in ((0, 'Vexel_init returns (s)'), (1, 'init + first detection ready (s)')):
        o = statistics.median(r[k] for r in inits[old])
        n = statistics.median(r[k] for r in inits[new])
        print(f'| {name} | {o:.3f} | {n:.3f} | {n / o:.2f} |')
    for photo in photos:
        times = {old: [], new: [], 'magick': []}
        sizes = {}
        for _ in range(runs):
            for lib in (old, new):
                r = run([bench, 'thumb', lib, photo])
                times[lib].append(r[0])
                sizes[lib] = (int(r[1]), int(r[2]), r[3])
            times['magick'].append(magick_thumbnail(photo))
        name = photo.rsplit('/', 1)[-1]
        o, n, m = (statistics.median(times[k]) for k in (old, new, 'magick'))
        print(f'| {name}: thumbnail (s) | {o:.3f} | {n:.3f} | {n / o:.2f} (ImageMagick {m:.3f}) |')
        (ow, oh, ob), (nw, nh, nb) = sizes[old], sizes[new]
        print(f'| {name}: thumbnail size | {ow} x {oh}, {ob:.1f} MiB | {nw} x {nh}, {nb:.1f} MiB | {nb / ob:.3f} |')


if __name__ == '__main__':
    main()
