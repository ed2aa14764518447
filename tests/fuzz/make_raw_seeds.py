#!/usr/bin/env python3
"""Writes the seed files of fuzz_raw_open (and the RAW layouts of fuzz_road, with a camera
profile) into the two folders given:
    python3 tests/fuzz/make_raw_seeds.py tests/fuzz/seeds/raw_open tests/fuzz/seeds/road
Small synthetic RAW files, 96 x 64 samples, one of each layout LibRaw and the engine's own
loaders read: one strip and several strips of a 16-bit Bayer mosaic, lossless JPEG tiles in an
even grid and with edge tiles, a three-sample linear frame, a 6 x 6 pattern with a code 3, and
8-bit samples through levels (black levels by a 2 x 2 repeat, a white level, a linearisation
table). Each carries an embedded preview in its first directory (an 8-bit bitmap or a JPEG)
and its sensor data in a sub-directory. Then the damaged shapes that once crashed or hung the
engine or showed a black picture, each a byte edit away from a sound seed: a 6 x 6 pattern
stored in 4 bytes, a preview whose Compression tag is renamed, tile tags that disagree with the
tiles, tile offsets of 0, a white level below the black level, a MapPolynomial of NaN, and a
Phase One header without its calibration directory."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_road_seeds import (ASCII, BYTE, LONG, SHORT, SRATIONAL,  # noqa: E402
                             UNDEFINED, Tiff, lossless_jpeg, opcode_list, profile_entries)

W, H = 96, 64
HERE = os.path.dirname(os.path.abspath(__file__))


def mosaic(w, h, top=50000):
    """An RGGB mosaic of smooth ramps, below the white level: no highlight to rebuild."""
    out = []
    for y in range(h):
        for x in range(w):
            colour = (y % 2) * 2 + (x % 2)
            level = [0.45, 0.7, 0.7, 0.35][colour] * (0.3 + 0.7 * x / w) * (0.5 + 0.5 * y / h)
            out.append(int(level * top) + 600)
    return out


def camera_entries():
    return [(271, ASCII, "Lumaris"), (272, ASCII, "Fuzz Raw"), (50706, BYTE, [1, 4, 0, 0]),
            (50708, ASCII, "Lumaris Fuzz Raw"),
            (50721, SRATIONAL, [0.82, -0.2, -0.095, -0.36, 1.16, 0.22, -0.06, 0.15, 0.7]),
            (50778, SHORT, [21])]


def bitmap_preview(t, w=24, h=16):
    pixels = bytes(v for y in range(h) for x in range(w) for v in (40 + 8 * x, 60 + 8 * y, 90))
    at = t.block(pixels)
    return [(254, LONG, [1]), (256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [8, 8, 8]), (259, SHORT, [1]),
            (262, SHORT, [2]), (273, LONG, [at]), (277, SHORT, [3]), (278, LONG, [h]), (279, LONG, [len(pixels)])]


def jpeg_preview(t):
    data = open(os.path.join(HERE, "seeds", "jpeg_open", "baseline_24x16.jpg"), "rb").read()
    at = t.block(data)
    return [(254, LONG, [1]), (256, LONG, [24]), (257, LONG, [16]), (258, SHORT, [8, 8, 8]), (259, SHORT, [7]),
            (262, SHORT, [6]), (273, LONG, [at]), (277, SHORT, [3]), (278, LONG, [16]), (279, LONG, [len(data)])]


class Seed:
    """A DNG: first directory with the preview (and the profile), sensor data in a sub-directory.
    Remembers where each tag of the sensor directory and of the first one lies, for edits."""

    def __init__(self, preview=bitmap_preview, profile=False):
        self.t = Tiff()
        self.preview = preview
        self.profile = profile

    def write(self, raw_entries):
        t = self.t
        sub = t.directory(raw_entries)
        main = camera_entries() if not self.profile else profile_entries(2)
        main = [e for e in main if e[0] not in (271, 272)] + [(271, ASCII, "Lumaris"), (272, ASCII, "Fuzz Raw")]
        main += self.preview(t) + [(330, LONG, [sub])]
        first = t.directory(main)
        t.first(first)
        self.sub, self.first = sub, first
        return bytearray(t.data)

    @staticmethod
    def entry(data, directory, tag):
        """The offset of the directory entry of tag."""
        count = struct.unpack_from("<H", data, directory)[0]
        for i in range(count):
            at = directory + 2 + 12 * i
            if struct.unpack_from("<H", data, at)[0] == tag:
                return at
        raise KeyError(tag)

    def value_at(self, data, tag, directory=None):
        """Where the value (or the offset of the values) of tag lies."""
        return self.entry(data, self.sub if directory is None else directory, tag) + 8


def bayer_entries(w, h, offsets, counts, extra=()):
    return [(254, LONG, [0]), (256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [16]), (259, SHORT, [1]),
            (262, SHORT, [32803]), (277, SHORT, [1]), (284, SHORT, [1]),
            (273, LONG, offsets), (278, LONG, [h // len(offsets)]), (279, LONG, counts),
            (33421, SHORT, [2, 2]), (33422, BYTE, [0, 1, 1, 2]), (50710, BYTE, [0, 1, 2]),
            (50714, SHORT, [512]), (50717, LONG, [60000])] + list(extra)


def strip_bayer(seed, strips=1):
    samples = mosaic(W, H)
    rows = H // strips
    offsets, counts = [], []
    for s in range(strips):
        part = samples[s * rows * W:(s + 1) * rows * W]
        offsets.append(seed.t.block(struct.pack("<%dH" % len(part), *part)))
        counts.append(len(part) * 2)
    return seed.write(bayer_entries(W, H, offsets, counts))


def tiled_bayer(seed, tile_w, tile_h, extra=()):
    samples = mosaic(W, H)
    offsets, counts = [], []
    for ty in range(0, H, tile_h):
        for tx in range(0, W, tile_w):
            tile = [samples[min(y, H - 1) * W + min(x, W - 1)] for y in range(ty, ty + tile_h)
                    for x in range(tx, tx + tile_w)]
            payload = lossless_jpeg(tile, tile_w, tile_h)
            offsets.append(seed.t.block(payload))
            counts.append(len(payload))
    entries = [e for e in bayer_entries(W, H, [0], [0], extra) if e[0] not in (259, 273, 278, 279)]
    entries += [(259, SHORT, [7]), (322, SHORT, [tile_w]), (323, SHORT, [tile_h]), (324, LONG, offsets),
                (325, LONG, counts)]
    return seed.write(entries)


def linear(seed):
    pixels = []
    for y in range(H):
        for x in range(W):
            pixels += [int(30000 * (0.3 + 0.7 * x / W)), int(26000 * (0.4 + 0.6 * y / H)), 14000]
    at = seed.t.block(struct.pack("<%dH" % len(pixels), *pixels))
    return seed.write([(254, LONG, [0]), (256, LONG, [W]), (257, LONG, [H]), (258, SHORT, [16, 16, 16]),
                       (259, SHORT, [1]), (262, SHORT, [34892]), (273, LONG, [at]), (277, SHORT, [3]),
                       (278, LONG, [H]), (279, LONG, [len(pixels) * 2]), (284, SHORT, [1]),
                       (50717, LONG, [40000])])


# A 6 x 6 pattern of the kind of Fuji's sensors: 0 red, 1 and 3 green, 2 blue.
SIX_BY_SIX = [1, 3, 0, 1, 1, 2,
              0, 1, 1, 2, 3, 1,
              1, 2, 1, 1, 0, 1,
              1, 1, 2, 3, 1, 0,
              2, 1, 1, 0, 1, 1,
              1, 0, 3, 1, 2, 1]


def six_by_six(seed):
    samples = mosaic(W, H)
    at = seed.t.block(struct.pack("<%dH" % len(samples), *samples))
    entries = [e for e in bayer_entries(W, H, [at], [len(samples) * 2]) if e[0] not in (33421, 33422)]
    entries += [(33421, SHORT, [6, 6]), (33422, BYTE, SIX_BY_SIX)]
    return seed.write(entries)


def levels(seed):
    samples = [v >> 8 for v in mosaic(W, H, 52000)]
    at = seed.t.block(bytes(samples))
    curve = [int(65535 * (i / 255) ** 2.2) for i in range(256)]
    entries = [e for e in bayer_entries(W, H, [at], [len(samples)]) if e[0] not in (258, 50714, 50717)]
    entries += [(258, SHORT, [8]), (50712, SHORT, curve), (50713, SHORT, [2, 2]),
                (50714, SHORT, [40, 44, 46, 42]), (50717, LONG, [60000])]
    return seed.write(entries)


def map_polynomial(coefficient):
    # MapPolynomial (8): area, plane, planes, pitches, degree 1, then the coefficients.
    params = struct.pack(">IIIIIIIII", 0, 0, H, W, 0, 1, 1, 1, 1) + struct.pack(">dd", coefficient, 1.0)
    return (8, params)


def edited(data, edits):
    out = bytearray(data)
    for at, fmt, value in edits:
        struct.pack_into(fmt, out, at, value)
    return bytes(out)


def phase_one_without_calibration():
    """LibRaw reads the calibration's header at offset 0 and the "IIII" there as an offset."""
    head = b"II*\0" + b"\0" * 4 + b"IIIICwaR" + struct.pack("<III", 12, 0, 0)
    return head.ljust(128, b"\0")


def main(raw_folder, road_folder):
    seeds = {}
    s = Seed()
    seeds["strip_bayer.dng"] = strip_bayer(s)
    strip = s
    seeds["strips_bayer.dng"] = strip_bayer(Seed(preview=jpeg_preview), strips=4)
    even = Seed()
    seeds["tiles_even.dng"] = tiled_bayer(even, 48, 32)
    seeds["tiles_edges.dng"] = tiled_bayer(Seed(preview=jpeg_preview), 64, 48)
    seeds["linear.dng"] = linear(Seed())
    six = Seed()
    seeds["six_by_six.dng"] = six_by_six(six)
    lv = Seed()
    seeds["levels.dng"] = levels(lv)
    polynomial = Seed()
    seeds["polynomial.dng"] = tiled_bayer(polynomial, 48, 32,
                                          [(51009, UNDEFINED, opcode_list([map_polynomial(0.0)]))])
    # The damaged shapes, each from its sound seed.
    tiles = seeds["tiles_even.dng"]
    data = seeds["six_by_six.dng"]
    pattern = six.entry(data, six.sub, 33422)
    seeds["damaged_pattern_in_4_bytes.dng"] = edited(data, [(pattern + 4, "<I", 4)])
    data = seeds["strip_bayer.dng"]
    compression = strip.entry(data, strip.first, 259)
    byte_count = strip.value_at(data, 279, strip.first)
    seeds["damaged_preview_compression_renamed.dng"] = edited(data, [(compression + 1, "<B", 0x25)])
    seeds["damaged_preview_layers.dng"] = edited(data, [(compression + 1, "<B", 0x25),
                                                        (byte_count, "<I", 3 * 24 * 16 * 3)])
    seeds["damaged_tile_length_1.dng"] = edited(tiles, [(even.value_at(tiles, 323), "<H", 1)])
    offsets = struct.unpack_from("<I", tiles, even.value_at(tiles, 324))[0]
    seeds["damaged_tile_offsets_0.dng"] = edited(tiles, [(offsets + 4 * i, "<I", 0) for i in range(4)])
    data = seeds["levels.dng"]
    seeds["damaged_white_below_black.dng"] = edited(data, [(lv.value_at(data, 50717), "<I", 30)])
    data = seeds["polynomial.dng"]
    opcodes = struct.unpack_from("<I", data, polynomial.value_at(data, 51009))[0]
    seeds["damaged_polynomial_nan.dng"] = edited(data, [(opcodes + 4 + 16 + 36, ">d", float("nan"))])
    seeds["damaged_phase_one_calibration.iiq"] = phase_one_without_calibration()
    for name, data in seeds.items():
        open(os.path.join(raw_folder, name), "wb").write(bytes(data))
    # The whole road: the layouts with a camera profile of two illuminants.
    road = {"strip_bayer_profile.dng": strip_bayer(Seed(profile=True)),
            "tiles_edges_profile.dng": tiled_bayer(Seed(preview=jpeg_preview, profile=True), 64, 48),
            "six_by_six_profile.dng": six_by_six(Seed(profile=True)),
            "levels_profile.dng": levels(Seed(profile=True))}
    for name, data in road.items():
        open(os.path.join(road_folder, name), "wb").write(bytes(data))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
