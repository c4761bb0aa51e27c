#!/usr/bin/env python3
"""Seed corpora for the model reader fuzzers: small pieces of the shared real models, the
malformed and sample files of an STL test-data folder, and binary triangle files of both
header forms built from those triangles.

usage: make_corpus.py OUT_DIR SHARED_MODELS_DIR [STL_DATA_DIR]"""
import os
import struct
import sys


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def binary_records(data):
    return [data[at:at + 50] for at in range(84, len(data) - 49, 50)]


def swapped(record):
    out = bytearray(record)
    for f in range(12):
        out[4 * f:4 * f + 4] = out[4 * f:4 * f + 4][::-1]
    out[48:50] = out[48:50][::-1]
    return bytes(out)


def triangles(records):
    for r in records:
        v = struct.unpack("<12f", r[:48])
        yield [v[3:6], v[6:9], v[9:12]]


def tri_header(version, count, groups=None):
    h = struct.pack("<f", version) + struct.pack("<15d", *([0.0] * 15))
    h += struct.pack("<16d", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)])
    h += struct.pack("<i", count)
    if groups is not None:
        h += struct.pack("<ii", 1300, 98)
        for g in range(7):
            value, name, allowance = groups[g] if g < len(groups) else (0, b"", 0.0)
            h += struct.pack("<i", value) + name.ljust(128, b"\0") + struct.pack("<dd", 0.0, allowance)
    return h


def tri_record(flags, corners):
    return struct.pack("<H", flags) + b"".join(struct.pack("<3d", *c) for c in corners)


def main():
    out, shared = sys.argv[1], sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 else None
    binary, ascii_, tri = (os.path.join(out, n) for n in ("stl_binary", "stl_ascii", "tri"))
    tris = []
    for name in ("mold_cavity_inch.stl", "robot_figure_188k.stl"):
        data = open(os.path.join(shared, name), "rb").read()
        records = binary_records(data)
        for k in (1, 3, 12):
            write(binary, "%s_%d" % (name, k), data[:84] + b"".join(records[:k]))
            write(binary, "%s_%d_swapped" % (name, k), data[:84] + b"".join(swapped(r) for r in records[:k]))
        tris += list(triangles(records[:40]))
    for name in ("lettered_pocket_box.stl", "shapes_on_plate_crlf.stl", "canyon_terrain_utm.stl"):
        lines = open(os.path.join(shared, name), "rb").read().splitlines(keepends=True)
        write(ascii_, name + "_head", b"".join(lines[:45]) + b"endsolid\n")
    if extra:
        for root, _, files in os.walk(extra):
            for f in files:
                if not f.endswith(".stl"):
                    continue
                data = open(os.path.join(root, f), "rb").read()
                if len(data) > 20000:
                    continue
                target = ascii_ if data.startswith(b"solid") and b"facet" in data[:1024] else binary
                write(target, os.path.basename(root) + "_" + f, data)
    # Binary triangle files: the 256-byte form, the 1300-byte form with groups, face flags.
    quads = [[t[0], t[1], t[2], t[2]] for t in tris]
    write(tri, "v1_triangles", tri_header(1.0, 10) + b"".join(tri_record(0, q) for q in quads[:10]))
    write(tri, "v1_faces", tri_header(1.0, 6) + b"".join(tri_record(8 if i % 3 == 0 else 0, q) for i, q in enumerate(quads[:6])))
    flat = [[(0, 0, 5), (1, 0, 5), (1, 1, 5), (0, 1, 5)], [(2, 0, 1), (3, 0, 1.5), (3, 1, 1.5), (2, 1, 1)]]
    write(tri, "v1_quads", tri_header(1.5, 2) + b"".join(tri_record(8, q) for q in flat))
    groups = [(3, b"%check", 0.25), (2, b"base", 0.5), (0, b"", 0.0), (1, b"walls", 0.0)]
    recs = [tri_record((i % 4) | (8 if i % 2 == 0 else 0), q) for i, q in enumerate(quads[:8])]
    recs.append(tri_record(7, quads[8]))
    write(tri, "v2_groups", tri_header(2.0, len(recs), groups) + b"".join(recs))
    write(tri, "v2_flat", tri_header(2.0, 2, [(2, b"base", 0.1)]) + b"".join(tri_record(8, q) for q in flat))


if __name__ == "__main__":
    main()
