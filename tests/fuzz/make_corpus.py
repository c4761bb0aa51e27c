#!/usr/bin/env python3
"""Seed corpora for the fuzzers. The model readers: small pieces of the shared real models, the
malformed and sample files of an STL test-data folder, and binary triangle files of both
header forms built from those triangles. Whole jobs (job): keyword jobs of rest machining,
pencil milling and the Z-level hand-off, alone or with a model and a boundary, and a
dictionary of the keywords (job.dict). The probe (probe): one input per command with small
polygon, boundary, exchange and model files.

usage: make_corpus.py OUT_DIR SHARED_MODELS_DIR [STL_DATA_DIR]"""
import os
import re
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


def ascii_stl(tris):
    out = ["solid s"]
    for t in tris:
        out.append("facet normal 0 0 1\nouter loop")
        out += ["vertex %r %r %r" % tuple(v) for v in t]
        out.append("endloop\nendfacet")
    out.append("endsolid s\n")
    return "\n".join(out).encode()


def pocket_block():
    """A 40 x 40 block 10 high with a square pocket [10, 30]^2 down to z 0."""
    tris = []

    def quad(a, b, c, d):
        tris.extend([(a, b, c), (a, c, d)])

    quad((0, 0, 10), (40, 0, 10), (40, 10, 10), (0, 10, 10))
    quad((0, 30, 10), (40, 30, 10), (40, 40, 10), (0, 40, 10))
    quad((0, 10, 10), (10, 10, 10), (10, 30, 10), (0, 30, 10))
    quad((30, 10, 10), (40, 10, 10), (40, 30, 10), (30, 30, 10))
    quad((10, 10, 0), (30, 10, 0), (30, 30, 0), (10, 30, 0))
    quad((10, 10, 0), (10, 30, 0), (10, 30, 10), (10, 10, 10))
    quad((30, 30, 0), (30, 10, 0), (30, 10, 10), (30, 30, 10))
    quad((30, 10, 0), (10, 10, 0), (10, 10, 10), (30, 10, 10))
    quad((10, 30, 0), (30, 30, 0), (30, 30, 10), (10, 30, 10))
    return tris


def job_seeds(out, source_dir):
    job = os.path.join(out, "job")
    block = ascii_stl(pocket_block())
    bnd = b"**BND 1\nX5 Y5 Z0\nX35 Y5 Z0\nX35 Y35 Z0\nX5 Y35 Z0\n**END\n"
    jobs = {
        "rest": "*METHOD 1\n*FRRADIUS 1\n*REF_RADIUS 5\n*ZCONDITION 0\n",
        "rest_parallel": "*METHOD 2\n*FRRADIUS 1\n*REF_RADIUS 4\n*ZCONDITION 2\n",
        "pencil": "*METHOD 0\n*FRRADIUS 2\n*REF_RADIUS 6\n",
        "zopt": "*METHOD 1\n*FRRADIUS 2\n*REF_RADIUS 8\n*ZOPT_MODE 1\n*HORIZUSTEL 1\n",
        "zpath": "*METHOD 1\n*FRRADIUS 2\n*REF_RADIUS 8\n*ZPATH 1\n",
        "torus": "*METHOD 2\n*FRTYP 3\n*FRRADIUS 2\n*FRBOGEN 0.5\n*REF_FRTYP 3\n*REF_RADIUS 5\n*REF_BOGEN 1\n",
        "inch": "*METHOD 1\n*INCH 1\n*FRRADIUS 0.0625\n*REF_RADIUS 0.25\n",
        # Fine steps: jobs long enough for the stop request to find the loops that do not hear it.
        "zopt_fine": "*METHOD 1\n*FRRADIUS 2\n*REF_RADIUS 8\n*ZOPT_MODE 3\n*HORIZUSTEL 0.001\n",
        "parallel_fine": "*METHOD 2\n*FRRADIUS 1\n*REF_RADIUS 4\n*HORIZUSTEL 0.0001\n",
    }
    for name, text in jobs.items():
        write(job, name, text.encode())
        write(job, name + "_block", text.encode() + b"#MODEL\n" + block)
        write(job, name + "_block_bnd", text.encode() + b"#MODEL\n" + block + b"#BND\n" + bnd)
    # The dictionary: every keyword of the keyword table.
    table = open(os.path.join(source_dir, "src/cycle/base/cfg_table.cpp")).read()
    keywords = sorted(set(re.findall(r'row\("(\*[A-Z0-9_]+)"', table)))
    with open(os.path.join(out, "job.dict"), "w") as f:
        for k in keywords + ["#MODEL", "#BND", "**BND 1", "**END", "nan", "inf", "1e308", "-1e-300"]:
            f.write('"%s"\n' % k.replace('"', '\\"'))


def probe_seeds(out):
    probe = os.path.join(out, "probe")
    square = b"0 0\n10 0\n10 10\n0 10\n"
    holed = square + b"\n2 2\n2 8\n8 8\n8 2\n"
    bnd = b"**BND 1\nX0 Y0 Z0\nX10 Y0 Z0\nX10 Y10 Z0\nX0 Y10 Z0\n**END\n**BND 2\nX2 Y2\nX8 Y2\nX8 Y8\nX2 Y8\n**END\n"
    kvx = b"kvx 1.0\noContour[c]( )   {\noM( x[/0] y[/0] )\noL( x[/10] y[/0] )\noL( x[/10] y[/10] )\noL( x[/0] y[/0] )\n}\n"
    model = ascii_stl(pocket_block())
    path = b"0 0 20\n5 5 20\n20 20 20\n"
    tri_pairs = b"0 0 0 1 0 0 0 1 0 0 0 -1 1 1 1 0.2 0.2 1\n"
    segments = b"0 0 10 10\n0 10 10 0\n"
    files = {
        0: (square, holed), 1: (holed, square), 2: (holed, b""), 3: (square, holed), 4: (holed, b""),
        5: (holed, b""), 6: (bnd, b""), 7: (bnd, b""), 8: (bnd, b""), 9: (kvx, b""), 10: (model, b""),
        11: (model, b""), 12: (model, b""), 13: (model, b""), 14: (model, b""), 15: (model, b""),
        16: (model, b""), 17: (square, b""), 18: (tri_pairs, b""), 19: (segments, segments),
        20: (model, b""), 21: (kvx, b""), 22: (model, path), 23: (model, b""),
    }
    numbers = {4: "0.5", 6: "0.1 0.5 1", 7: "-5 5 15 5 0", 8: "5 5", 12: "4 0 0 40 40",
               13: "4 1 20 20", 14: "4 0 20 40 20", 15: "0 0 5", 16: "4 20 20 15 0 0",
               19: "0.01", 20: "4 0 0 5 5", 21: "0.01", 22: "2"}
    for k, (a, b) in files.items():
        head = ("%d %s\n" % (k, numbers.get(k, "1"))).encode()
        write(probe, "command_%d" % k, head + a + (b"#FILE2\n" + b if b else b""))


if __name__ == "__main__":
    main()
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    job_seeds(sys.argv[1], source)
    probe_seeds(sys.argv[1])
