#!/usr/bin/env python3
"""numpy_powerspec.py INPUT OUTPUT: powerspec's job done with numpy, the peer of
the large-image comparison in compare_tools.sh.

Reads raw (P5) and plain (P2) PGM, maxval 1 to 65535 (two bytes a sample, most
significant first, above 255), any width and height, samples used as read;
writes the spectrum image in powerspec's layout: numpy.fft.fft2 (one thread),
fftshift (the zero frequency at (W/2, H/2)), abs() ** 2, then
((p - min) / (max - min)) * 255 truncated. Benchmark-only.
"""
import sys

import numpy


def header_fields(data, count):
    """The first `count` fields of a PGM header and the offset after the last."""
    fields = []
    at = 0
    while len(fields) < count:
        while data[at:at + 1].isspace() or data[at:at + 1] == b"#":
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
            at += 1
        start = at
        while at < len(data) and not data[at:at + 1].isspace() and data[at:at + 1] != b"#":
            at += 1
        fields.append(data[start:at])
    return fields, at


def read_pgm(name):
    with open(name, "rb") as file:
        data = file.read()
    fields, at = header_fields(data, 4)
    kind, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if kind == b"P2":
        values = numpy.array(data[at:].split()[:width * height], dtype=numpy.float64)
    elif kind == b"P5":
        dtype = numpy.dtype(">u2") if maxval > 255 else numpy.uint8
        values = numpy.frombuffer(data, dtype=dtype, count=width * height, offset=at + 1)
    else:
        sys.exit("not a PGM file")
    return values.reshape(height, width)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: numpy_powerspec.py INPUT OUTPUT")
    image = read_pgm(sys.argv[1])
    height, width = image.shape
    power = numpy.abs(numpy.fft.fftshift(numpy.fft.fft2(image))) ** 2
    low, high = power.min(), power.max()
    if high == low:
        grey = numpy.zeros(power.shape, dtype=numpy.uint8)
    else:
        grey = (((power - low) / (high - low)) * 255.0).astype(numpy.int32).astype(numpy.uint8)
    with open(sys.argv[2], "wb") as out:
        out.write(b"P5\n# Created by Image Processing\n%d %d\n255\n" % (width, height))
        out.write(grey.tobytes())


if __name__ == "__main__":
    main()
