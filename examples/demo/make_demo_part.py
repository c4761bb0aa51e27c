#!/usr/bin/env python3
"""Writes demo_part.stl: a 60 x 40 x 20 block with a 30 x 20 pocket 10 deep and a narrow
6 mm slot from the pocket to the right side. The pocket's sharp inner corners and the slot
hold material that a 10 mm reference tool leaves for a 4 mm cutter.

Run it from this folder to remake the shipped file: python3 make_demo_part.py
"""

W, D, H = 60.0, 40.0, 20.0          # block
PX0, PX1, PY0, PY1 = 15.0, 45.0, 10.0, 30.0  # pocket
PZ = 10.0                            # pocket floor
SY0, SY1 = 17.0, 23.0                # slot across, from the pocket to the block side
SZ = 14.0                            # slot floor


def quad(tris, a, b, c, d):
    tris.append((a, b, c))
    tris.append((a, c, d))


def main():
    t = []
    # Top face around the pocket and the slot, counter-clockwise seen from above.
    quad(t, (0, 0, H), (W, 0, H), (W, PY0, H), (0, PY0, H))
    quad(t, (0, PY1, H), (W, PY1, H), (W, D, H), (0, D, H))
    quad(t, (0, PY0, H), (PX0, PY0, H), (PX0, PY1, H), (0, PY1, H))
    quad(t, (PX1, PY0, H), (W, PY0, H), (W, SY0, H), (PX1, SY0, H))
    quad(t, (PX1, SY1, H), (W, SY1, H), (W, PY1, H), (PX1, PY1, H))
    # Pocket floor and walls.
    quad(t, (PX0, PY0, PZ), (PX1, PY0, PZ), (PX1, PY1, PZ), (PX0, PY1, PZ))
    quad(t, (PX0, PY0, PZ), (PX0, PY0, H), (PX1, PY0, H), (PX1, PY0, PZ))
    quad(t, (PX1, PY1, PZ), (PX1, PY1, H), (PX0, PY1, H), (PX0, PY1, PZ))
    quad(t, (PX0, PY1, PZ), (PX0, PY1, H), (PX0, PY0, H), (PX0, PY0, PZ))
    quad(t, (PX1, PY0, PZ), (PX1, PY0, H), (PX1, SY0, H), (PX1, SY0, PZ))
    quad(t, (PX1, SY1, PZ), (PX1, SY1, H), (PX1, PY1, H), (PX1, PY1, PZ))
    # The slot: floor, two side walls, and the step down from its floor to the pocket floor.
    quad(t, (PX1, SY0, SZ), (W, SY0, SZ), (W, SY1, SZ), (PX1, SY1, SZ))
    quad(t, (PX1, SY0, SZ), (PX1, SY0, H), (W, SY0, H), (W, SY0, SZ))
    quad(t, (W, SY1, SZ), (W, SY1, H), (PX1, SY1, H), (PX1, SY1, SZ))
    quad(t, (PX1, SY0, PZ), (PX1, SY0, SZ), (PX1, SY1, SZ), (PX1, SY1, PZ))
    # Outer sides.
    quad(t, (0, 0, 0), (W, 0, 0), (W, 0, H), (0, 0, H))
    quad(t, (W, D, 0), (0, D, 0), (0, D, H), (W, D, H))
    quad(t, (0, D, 0), (0, 0, 0), (0, 0, H), (0, D, H))
    quad(t, (W, 0, 0), (W, D, 0), (W, D, H), (W, 0, H))

    with open("demo_part.stl", "w", encoding="ascii", newline="\n") as f:
        f.write("solid demo_part\n")
        for a, b, c in t:
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
            ln = sum(x * x for x in n) ** 0.5 or 1.0
            f.write("  facet normal %g %g %g\n    outer loop\n" % tuple(x / ln for x in n))
            for p in (a, b, c):
                f.write("      vertex %g %g %g\n" % p)
            f.write("    endloop\n  endfacet\n")
        f.write("endsolid demo_part\n")


if __name__ == "__main__":
    main()
