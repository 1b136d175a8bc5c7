#!/usr/bin/env python3
"""Writes a photo-like test image, 512 x 512 or WIDTH x HEIGHT, as an 8-bit PGM (P5) file.

A sky gradient with a sun, a house with a roof and windows, a tree, ploughed
ground, a striped awning and sensor noise: smooth areas, hard edges, fine
textures at several angles, as in a photograph. Made from nothing but this
script, so the picture is the same on every machine (own random generator).
Another size shows more or less of the same scene (it is drawn in pixels).

    python3 tools/make_photo.py OUTPUT.pgm [WIDTH HEIGHT]
"""
import math
import sys

SIDE = 512


class Noise:
    """A 32-bit linear congruential generator: the same numbers everywhere."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) % 2**32
        return self.state / 2**32


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def scene(x, y):
    horizon = 330 + 12 * math.sin(x / 70.0)
    if y < horizon:
        grey = 200 - 0.25 * y  # sky, darker towards the horizon
        if (x - 410) ** 2 + (y - 90) ** 2 < 38 ** 2:
            grey = 250  # sun
        # a few soft clouds
        cloud = math.exp(-(((x - 150) / 90.0) ** 2 + ((y - 70) / 22.0) ** 2))
        grey += 40 * cloud
    else:
        # ploughed ground: furrows that narrow towards the horizon
        depth = (y - horizon + 8) / 190.0
        furrow = math.sin((x - 256) / depth * 0.09 + y * 0.02)
        grey = 95 + 25 * furrow - 20 * depth
    # house
    if 90 <= x < 250 and 230 <= y < 360:
        grey = 170 + 10 * ((y // 6) % 2)  # siding boards
        if (110 <= x < 150 or 190 <= x < 230) and 255 <= y < 300:
            grey = 40  # windows
            if abs(x - 130) < 2 or abs(x - 210) < 2 or abs(y - 277) < 2:
                grey = 210  # window frames
        if 150 <= x < 190 and 300 <= y < 360:
            grey = 70  # door
    if inside_triangle(x, y, (75, 232), (265, 232), (170, 150)):
        grey = 110 + 25 * (((x + 2 * y) // 5) % 2)  # tiled roof
    # awning with diagonal stripes
    if 385 <= x < 475 and 300 <= y < 324:
        grey = 60 if ((x - y) // 7) % 2 else 220
    # tree: trunk and a round crown
    if 330 <= x < 350 and 270 <= y < 370:
        grey = 55
    r = math.hypot(x - 340, y - 215)
    if r < 62 + 6 * math.sin(7 * math.atan2(y - 215, x - 340)):
        grey = 80 + 30 * math.sin(x * 0.9) * math.sin(y * 0.7)  # leaves
    return grey


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit("usage: make_photo.py OUTPUT.pgm [WIDTH HEIGHT]")
    width, height = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (SIDE, SIDE)
    noise = Noise(20261222)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            # a 2 x 2 supersample softens the edges like a lens
            grey = sum(scene(x + dx, y + dy) for dx in (0.0, 0.5) for dy in (0.0, 0.5)) / 4
            grey += 10 * (noise.next() + noise.next() - 1.0)  # sensor noise
            pixels.append(max(0, min(255, int(grey))))
    with open(sys.argv[1], "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (width, height))
        out.write(pixels)


if __name__ == "__main__":
    main()
