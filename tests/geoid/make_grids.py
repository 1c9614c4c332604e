#!/usr/bin/env python3
"""Writes the small geoid grids of the command-line rows (tests/cli/geoid.txt)
in the GTX format: a 40-byte big-endian header (the latitude and longitude of
the south-western node and the spacing in latitude and longitude, in degrees,
as doubles; the rows and the columns as 32-bit integers), then a big-endian
float for each node, row after row from the south, each row from the west.

Run from this folder: python3 make_grids.py
"""

import struct

NO_DATA = -88.8888


def write(name, south, west, spacing, rows, columns, values):
    assert len(values) == rows * columns
    header = struct.pack(">4d2i", south, west, spacing, spacing, rows, columns)
    with open(name, "wb") as out:
        out.write(header + struct.pack(">%df" % len(values), *values))


# From 35 N 139 E, half a degree apart, three by three: the geoid's height is
# 30 + 4 (latitude - 35) + 2 (longitude - 139) metres, which the bilinear
# interpolation gives exactly everywhere inside.
tokyo = [30 + 4 * (row * 0.5) + 2 * (column * 0.5) for row in range(3) for column in range(3)]
write("tokyo.gtx", 35.0, 139.0, 0.5, 3, 3, tokyo)

# The same, but the four nodes of the south-western cell have no value: a
# position in that cell has no height, one in the north-eastern cell has.
holes = list(tokyo)
for row, column in [(0, 0), (0, 1), (1, 0), (1, 1)]:
    holes[row * 3 + column] = NO_DATA
write("tokyo_holes.gtx", 35.0, 139.0, 0.5, 3, 3, holes)

# The header of tokyo.gtx with only eight of its nine values.
with open("tokyo.gtx", "rb") as grid:
    whole = grid.read()
with open("tokyo_short.gtx", "wb") as out:
    out.write(whole[:-4])
