#!/usr/bin/env python3
"""Writes the input images of tools/compare_platforms.sh into DIRECTORY.

Every image is fixed (fixed seeds, no dependence on the platform):
  pixel1, pixel8, pixel256   one bright pixel on black (sides 1, 8, 256)
  dots13 ... dots60          a few bright dots whose scaled powers land on or
                             near whole numbers, where a last-bit difference
                             changes the truncated grey level
  dots16, dots32, dots64     two dots at power-of-two sides (the exact radix-2
                             transform): a butterfly whose operations are
                             grouped otherwise changes 15 to 52 of their pixels
  noise512, photo512, photo1024, noise1024
                             uniform noise; smooth shapes, edges and grain
  photo640x480, noise37x20, noise1000x64, noise64x1000, line1x9
                             rectangles (for --any-image): both sides any
                             length, one side a power of two, a single column
  noise2048x1536, noise3000x7
                             sides above 1280 (for --any-image): both sides
                             powers of two; one side of factors 2, 3 and 5
                             and the other a prime
  photo16bit300x200          two-byte samples (maxval 65535), many near 65535
  ramp12bit96x64             maxval 4095: a ramp with a stripe pattern
  plain80x60                 plain PGM (P2, maxval 1000) with comments between
                             the header's fields
  oneline4x4                 a raw header on one line, "P5 4 4 255 "
  wide                       6 x 5, not square (refused)
  cut                        a raster cut short (refused)
"""
import math
import random
import sys

# (x, y, grey) of the dots, found by a search over random dot sets for the most
# scaled powers within 1e-9 of a whole number (side 13, a prime, has none: its
# nearest is 3.6e-6 away).
DOTS = {
    13: [(11, 1, 255), (4, 3, 100), (8, 11, 192), (2, 10, 128)],
    15: [(11, 0, 100), (11, 2, 100), (1, 3, 100)],
    30: [(0, 19, 64), (17, 10, 64), (20, 23, 128), (21, 21, 128)],
    45: [(29, 2, 64), (12, 20, 64), (23, 6, 64)],
    60: [(29, 13, 64), (15, 38, 64), (48, 49, 192)],
}
# Found by a search over random pairs of dots for the most pixels changed by either regrouping
# of a radix-2 butterfly output, cos*odd + (even + sin*other) or (cos*odd + sin*other) + even.
DOTS.update({
    16: [(4, 4, 192), (13, 7, 192)],
    32: [(14, 22, 64), (4, 18, 64)],
    64: [(58, 36, 255), (4, 55, 100)],
})


def write_pgm(path, width, height, raster):
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (width, height))
        out.write(bytes(raster))


def write_pgm16(path, width, height, raster, maxval=65535):
    # Two bytes a sample, most significant first, as netpbm writes maxval > 255.
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n%d\n" % (width, height, maxval))
        out.write(b"".join(value.to_bytes(2, "big") for value in raster))


def write_plain_pgm(path, width, height, raster, maxval):
    # P2 with a comment between every two fields of the header, and at most 12
    # values a line.
    with open(path, "wb") as out:
        out.write(b"P2\n# plain\n%d # width\n%d\n# maxval next\n%d\n" % (width, height, maxval))
        for start in range(0, len(raster), 12):
            out.write(b" ".join(b"%d" % value for value in raster[start:start + 12]) + b"\n")


def single_pixel(side, x, y, grey):
    raster = bytearray(side * side)
    raster[y * side + x] = grey
    return raster


def noise(side, seed, height=None):
    generator = random.Random(seed)
    return bytearray(generator.randrange(256) for _ in range(side * (height or side)))


def noise_bytes(width, height, seed):
    return random.Random(seed).randbytes(width * height)


def photo(side, seed, height=None):
    # A lit gradient, two soft blobs, a hard-edged disc and fine grain.
    height = height or side
    generator = random.Random(seed)
    raster = bytearray(side * height)
    s = float(side)
    for y in range(height):
        for x in range(side):
            u, v = x / s, y / s
            value = 70 + 60 * u + 25 * math.sin(7.0 * u + 3.0 * v)
            value += 80 * math.exp(-((u - 0.3) ** 2 + (v - 0.35) ** 2) / 0.01)
            value -= 50 * math.exp(-((u - 0.7) ** 2 + (v - 0.6) ** 2) / 0.03)
            if (u - 0.62) ** 2 + (v - 0.25) ** 2 < 0.012:
                value += 60
            value += generator.uniform(-12, 12)
            raster[y * side + x] = max(0, min(255, int(value)))
    return raster


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: platform_images.py DIRECTORY")
    directory = sys.argv[1]
    write_pgm(f"{directory}/pixel1.pgm", 1, 1, single_pixel(1, 0, 0, 200))
    write_pgm(f"{directory}/pixel8.pgm", 8, 8, single_pixel(8, 3, 5, 255))
    write_pgm(f"{directory}/pixel256.pgm", 256, 256, single_pixel(256, 17, 200, 255))
    for side, dots in DOTS.items():
        raster = bytearray(side * side)
        for x, y, grey in dots:
            raster[y * side + x] = grey
        write_pgm(f"{directory}/dots{side}.pgm", side, side, raster)
    write_pgm(f"{directory}/noise512.pgm", 512, 512, noise(512, 512))
    write_pgm(f"{directory}/photo512.pgm", 512, 512, photo(512, 5120))
    write_pgm(f"{directory}/photo1024.pgm", 1024, 1024, photo(1024, 10240))
    write_pgm(f"{directory}/noise1024.pgm", 1024, 1024, noise(1024, 1024))
    write_pgm(f"{directory}/photo640x480.pgm", 640, 480, photo(640, 640480, 480))
    for width, height in ((37, 20), (1000, 64), (64, 1000)):
        write_pgm(f"{directory}/noise{width}x{height}.pgm", width, height,
                  noise(width, width * height, height))
    write_pgm(f"{directory}/line1x9.pgm", 1, 9, bytearray([3, 200, 17, 90, 255, 0, 64, 128, 9]))
    write_pgm(f"{directory}/noise2048x1536.pgm", 2048, 1536, noise_bytes(2048, 1536, 2048))
    write_pgm(f"{directory}/noise3000x7.pgm", 3000, 7, noise_bytes(3000, 7, 3000))
    # The photograph on two bytes: 257 times its grey levels plus grain, many samples
    # within a few hundred of 65535.
    generator = random.Random(65535)
    write_pgm16(f"{directory}/photo16bit300x200.pgm", 300, 200,
                [min(65535, 257 * value + 9000 + generator.randrange(600))
                 for value in photo(300, 300200, 200)])
    write_pgm16(f"{directory}/ramp12bit96x64.pgm", 96, 64,
                [(x * 4095 // 95 + (1000 if (x + y) // 4 % 2 else 0)) % 4096
                 for y in range(64) for x in range(96)], maxval=4095)
    write_plain_pgm(f"{directory}/plain80x60.pgm", 80, 60,
                    [(x * x + 3 * y * y + 7 * x * y) % 1001 for y in range(60) for x in range(80)], 1000)
    with open(f"{directory}/oneline4x4.pgm", "wb") as out:
        out.write(b"P5 4 4 255 " + bytes(range(0, 256, 16)))
    write_pgm(f"{directory}/wide.pgm", 6, 5, bytearray(range(0, 240, 8)))
    with open(f"{directory}/cut.pgm", "wb") as out:
        out.write(b"P5\n4 4\n255\n\x01\x02\x03\x04\x05")


if __name__ == "__main__":
    main()
