#!/usr/bin/env python3
"""Writes the seed files of fuzz_road into the folder given as the only argument:
    python3 tests/fuzz/make_road_seeds.py tests/fuzz/seeds/road
Small synthetic DNGs that carry what the development reads: a camera profile with two
illuminants, hue/saturation maps, a look table and a tone curve; opcode lists; tiled and
stripped sensor data: a Bayer mosaic in lossless JPEG tiles and a three-channel linear one."""
import math
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL, FLOAT = 1, 2, 3, 4, 5, 7, 10, 11
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8, FLOAT: 4}


def packed(kind, values):
    if kind in (BYTE, UNDEFINED):
        return bytes(values)
    if kind == ASCII:
        return values.encode() + b"\0"
    if kind == SHORT:
        return struct.pack("<%dH" % len(values), *values)
    if kind == LONG:
        return struct.pack("<%dI" % len(values), *values)
    if kind == FLOAT:
        return struct.pack("<%df" % len(values), *values)
    out = b""
    for v in values:  # rationals of a fixed denominator
        den = 10000
        out += struct.pack("<iI" if kind == SRATIONAL else "<II", int(round(v * den)), den)
    return out


class Tiff:
    """A little-endian TIFF: directories laid out after the data blocks they point at."""

    def __init__(self):
        self.data = bytearray(b"II*\0\0\0\0\0")

    def block(self, payload):
        if len(self.data) % 2:
            self.data += b"\0"
        at = len(self.data)
        self.data += payload
        return at

    def directory(self, entries, next_offset=0):
        """entries: (tag, kind, values); returns the directory's offset."""
        entries = sorted(entries, key=lambda e: e[0])
        values = []
        for tag, kind, v in entries:
            raw = packed(kind, v)
            count = len(raw) // SIZES[kind]
            values.append((tag, kind, count, raw))
        for i, (tag, kind, count, raw) in enumerate(values):
            if len(raw) > 4:
                values[i] = (tag, kind, count, struct.pack("<I", self.block(raw)))
            else:
                values[i] = (tag, kind, count, raw.ljust(4, b"\0"))
        if len(self.data) % 2:
            self.data += b"\0"
        at = len(self.data)
        self.data += struct.pack("<H", len(values))
        for tag, kind, count, field in values:
            self.data += struct.pack("<HHI", tag, kind, count) + field
        self.data += struct.pack("<I", next_offset)
        return at

    def first(self, offset):
        self.data[4:8] = struct.pack("<I", offset)


def opcode_list(opcodes):
    """Opcode lists are big-endian: count, then id, version, flags, parameter bytes, parameters."""
    out = struct.pack(">I", len(opcodes))
    for ident, params in opcodes:
        out += struct.pack(">IIII", ident, 0x01030000, 1, len(params)) + params
    return list(out)


def fix_bad_pixels_constant():
    return (4, struct.pack(">II", 0, 0))


def scale_per_row(top, left, bottom, right, scales):
    # ScalePerRow (11): area, plane, planes, row pitch, column pitch, count, then the scales.
    params = struct.pack(">IIIIIIIII", top, left, bottom, right, 0, 3, 1, 1, len(scales))
    return (11, params + struct.pack(">%df" % len(scales), *scales))


def hue_sat_map(hues, sats, vals, turn):
    data = []
    for v in range(vals):
        for h in range(hues):
            for s in range(sats):
                data += [turn * math.sin(2 * math.pi * h / hues) * s / max(1, sats - 1),
                         1.0 + 0.1 * s / max(1, sats - 1) - 0.05 * v,
                         1.0 - 0.04 * v + 0.02 * h / hues]
    return data


def profile_entries(look_vals):
    return [
        (50706, BYTE, [1, 4, 0, 0]), (50707, BYTE, [1, 1, 0, 0]),
        (271, ASCII, "Lumaris"), (272, ASCII, "Fuzz Road"), (50708, ASCII, "Lumaris Fuzz Road"),
        (50778, SHORT, [17]), (50779, SHORT, [21]),
        (50721, SRATIONAL, [0.82, -0.2, -0.095, -0.36, 1.16, 0.22, -0.06, 0.15, 0.7]),
        (50722, SRATIONAL, [0.66, -0.1, -0.085, -0.42, 1.21, 0.235, -0.08, 0.19, 0.59]),
        (50964, SRATIONAL, [0.67, 0.19, 0.1, 0.25, 0.84, -0.09, 0.03, -0.16, 0.96]),
        (50965, SRATIONAL, [0.7, 0.16, 0.1, 0.27, 0.8, -0.07, 0.02, -0.12, 0.93]),
        (50728, RATIONAL, [0.5, 1.0, 0.7]),
        (50937, LONG, [6, 3, 1]),
        (50938, FLOAT, hue_sat_map(6, 3, 1, 8.0)),
        (50939, FLOAT, hue_sat_map(6, 3, 1, -5.0)),
        (50981, LONG, [4, 2, look_vals]),
        (50982, FLOAT, hue_sat_map(4, 2, look_vals, 3.0)),
        (50940, FLOAT, [0.0, 0.0, 0.25, 0.3, 0.5, 0.56, 0.75, 0.8, 1.0, 1.0]),
        (51107, LONG, [1]), (51108, LONG, [1]),
        (51109, SRATIONAL, [-0.25]),
    ]


def lossless_jpeg(samples, w, h, bits=16):
    """One component, predictor 1 (left; the first column from above), as DNG tiles hold it."""
    lengths = [5] * 17  # one Huffman code of five bits for each difference category 0..16
    codes, code = [], 0
    for _ in lengths:
        codes.append(code)
        code += 1
    out = bytearray(b"\xff\xd8")
    out += b"\xff\xc3" + struct.pack(">HBHHB", 11, bits, h, w, 1) + bytes([1, 0x11, 0])
    counts = [0] * 16
    counts[4] = 17
    out += b"\xff\xc4" + struct.pack(">HB", 2 + 1 + 16 + 17, 0) + bytes(counts) + bytes(range(17))
    out += b"\xff\xda" + struct.pack(">HB", 8, 1) + bytes([1, 0x00, 1, 0, 0])
    acc, n, scan = 0, 0, bytearray()

    def put(value, length):
        nonlocal acc, n
        acc = (acc << length) | (value & ((1 << length) - 1))
        n += length
        while n >= 8:
            byte = (acc >> (n - 8)) & 0xFF
            scan.append(byte)
            if byte == 0xFF:
                scan.append(0)
            n -= 8

    for y in range(h):
        for x in range(w):
            if x > 0:
                pred = samples[y * w + x - 1]
            elif y > 0:
                pred = samples[(y - 1) * w]
            else:
                pred = 1 << (bits - 1)
            diff = samples[y * w + x] - pred
            if diff >= 32768:
                diff -= 65536
            elif diff < -32768:
                diff += 65536
            category = abs(diff).bit_length()
            put(codes[category], lengths[category])
            if 0 < category < 16:
                put(diff if diff >= 0 else diff - 1, category)
    if n:
        put((1 << (8 - n)) - 1, 8 - n)
    out += scan + b"\xff\xd9"
    return bytes(out)


def bayer(w, h):
    out = []
    for y in range(h):
        for x in range(w):
            colour = (y % 2) * 2 + (x % 2)  # RGGB: 0 red, 1 and 2 green, 3 blue
            level = [0.45, 0.7, 0.7, 0.35][colour] * (0.4 + 0.6 * x / w) * (0.5 + 0.5 * y / h)
            out.append(int(level * 60000))
    return out


def tiled_bayer_seed(path):
    w, h, tile = 64, 48, 32
    t = Tiff()
    mosaic = bayer(w, h)
    offsets, counts = [], []
    for ty in range(0, h, tile):
        for tx in range(0, w, tile):
            rows = []
            for y in range(ty, ty + tile):
                for x in range(tx, tx + tile):
                    rows.append(mosaic[min(y, h - 1) * w + min(x, w - 1)])
            payload = lossless_jpeg(rows, tile, tile)
            offsets.append(t.block(payload))
            counts.append(len(payload))
    raw = [
        (254, LONG, [0]), (256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [16]), (259, SHORT, [7]),
        (262, SHORT, [32803]), (277, SHORT, [1]), (284, SHORT, [1]),
        (322, SHORT, [tile]), (323, SHORT, [tile]), (324, LONG, offsets), (325, LONG, counts),
        (33421, SHORT, [2, 2]), (33422, BYTE, [0, 1, 1, 2]), (50710, BYTE, [0, 1, 2]),
        (50714, SHORT, [256]), (50717, LONG, [65535]),
        (50829, LONG, [2, 2, h - 2, w - 2]),
        (51008, UNDEFINED, opcode_list([fix_bad_pixels_constant()])),
        (51009, UNDEFINED, opcode_list([scale_per_row(0, 0, h, w, [1.0 + 0.002 * r for r in range(h)])])),
        (51022, UNDEFINED, opcode_list([fix_bad_pixels_constant()])),
    ]
    sub = t.directory(raw)
    # The first directory: a tiny 8-bit preview, the profile, and the raw data's sub-directory.
    preview = t.block(bytes([128, 120, 110] * 16 * 12))
    main = profile_entries(2) + [
        (254, LONG, [1]), (256, LONG, [16]), (257, LONG, [12]), (258, SHORT, [8, 8, 8]), (259, SHORT, [1]),
        (262, SHORT, [2]), (273, LONG, [preview]), (277, SHORT, [3]), (278, LONG, [12]), (279, LONG, [16 * 12 * 3]),
        (330, LONG, [sub]),
    ]
    t.first(t.directory(main))
    open(path, "wb").write(bytes(t.data))


def linear_strip_seed(path):
    w, h = 40, 30
    t = Tiff()
    pixels = []
    for y in range(h):
        for x in range(w):
            pixels += [int(30000 * (0.3 + 0.7 * x / w)), int(26000 * (0.4 + 0.6 * y / h)), int(22000 * 0.6)]
    strip = t.block(struct.pack("<%dH" % len(pixels), *pixels))
    main = profile_entries(3) + [
        (254, LONG, [0]), (256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [16, 16, 16]), (259, SHORT, [1]),
        (262, SHORT, [34892]), (273, LONG, [strip]), (277, SHORT, [3]), (278, LONG, [h]),
        (279, LONG, [len(pixels) * 2]), (284, SHORT, [1]), (50717, LONG, [65535]),
        (51009, UNDEFINED, opcode_list([scale_per_row(0, 0, h, w, [1.0] * h)])),
    ]
    t.first(t.directory(main))
    open(path, "wb").write(bytes(t.data))


if __name__ == "__main__":
    folder = sys.argv[1]
    tiled_bayer_seed(folder + "/tiled_bayer_profile_opcodes.dng")
    linear_strip_seed(folder + "/linear_profile_opcodes.dng")
