#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: OUT/pgm_reader and OUT/console.

Valid P5 files of a few sizes and the header layouts and faults the reader must
handle, and typed dialogues for the console target (file names as made by
console_fuzzer.cpp in its scratch directory). Usage: make_corpus.py OUT
"""

import pathlib
import sys


def raster(width, height, first=None):
    """Distinct-looking, asymmetric pixels; `first` forces the first byte."""
    pixels = bytearray((x * 7 + y * 31 + x * y) % 256 for y in range(height) for x in range(width))
    if first is not None and pixels:
        pixels[0] = first
    return bytes(pixels)


def pgm(width, height, pixels=None, header=None):
    """A P5 file as the writer makes it, or with a header of one's own."""
    if pixels is None:
        pixels = raster(width, height)
    if header is None:
        header = b"P5\n# Created by Image Processing\n%d %d\n255\n" % (width, height)
    return header + pixels


def reader_seeds():
    seeds = {
        # Valid files of a few sizes, square and not.
        "valid_1x1": pgm(1, 1),
        "valid_6x5": pgm(6, 5),
        "valid_5x6": pgm(5, 6),
        "valid_16x16": pgm(16, 16),
        "valid_64x3": pgm(64, 3),
        "valid_1280x1": pgm(1280, 1),
        "valid_1x1280": pgm(1, 1280),
        "raster_starts_lf": pgm(4, 4, raster(4, 4, first=0x0A)),
        "raster_starts_blank": pgm(4, 4, raster(4, 4, first=0x20)),
        "bytes_after_raster": pgm(3, 2) + b"trailing",
        # The formats of --any-image: one-line headers, two-byte samples, plain files.
        "netpbm_one_line": b"P5 3 2 255\n" + bytes(range(6)),
        "two_byte_samples": b"P5\n2 2\n65535\n" + bytes([0xFF, 0xFF, 0, 1, 0x12, 0x34, 0, 0]),
        "maxval_4095": b"P5 2 1 4095 " + bytes([0x0F, 0xFF, 0x10, 0x00]),
        "plain": b"P2\n# plain\n3 2\n255\n0 1 2\n3 # c\n 4 255\n",
        "plain_deep": b"P2 2 1 65535 65535 0",
        # Header layouts.
        "minimal_header": pgm(3, 2, header=b"P5\n3 2\n255\n"),
        "comments": pgm(3, 2, header=b"P5\n# one\n# two\n3 2\n# three\n255\n"),
        "blank_lines": pgm(3, 2, header=b"P5\n\n \n3 2\n\n255\n"),
        "crlf": pgm(3, 2, header=b"P5\r\n# crlf\r\n3 2\r\n255\r\n"),
        "trailing_text": pgm(3, 2, header=b"P5 raw\n3 2 # size\n255 # max\n"),
        "sizes_on_two_lines": pgm(3, 2, header=b"P5\n3\n2\n255\n"),
        "sizes_with_comma": pgm(3, 2, header=b"P5\n3,2\n255\n"),
        "sizes_on_p5_line": pgm(3, 2, header=b"P5 3 2 255\n"),
        "all_on_one_line": pgm(3, 2, header=b"P5\n3 2 255\n"),
        "max_and_raster_one_line": b"P5\n3 2\n255 " + raster(3, 2),
        "long_comment": pgm(3, 2, header=b"P5\n#" + b"x" * 300 + b"\n3 2\n255\n"),
        "long_comment_with_numbers": pgm(3, 2, header=b"P5\n#" + b"x" * 254 + b" 7 9\n255\n"),
        "long_p5_line": pgm(3, 2, header=b"P5" + b"y" * 400 + b"\n3 2\n255\n"),
        "signs": pgm(3, 2, header=b"P5\n+3 +2\n+255\n"),
        "max_zero_first": pgm(3, 2, header=b"P5\n3 2\n0\n255\n"),
        "size_zero_first": pgm(3, 2, header=b"P5\n0 0\n3 2\n255\n"),
        # Sizes and maxima that are refused.
        "width_1281": pgm(1281, 1),
        "height_1281": pgm(1, 1281, header=b"P5\n1 1281\n255\n"),
        "negative_width": pgm(0, 0, header=b"P5\n-3 2\n255\n"),
        "negative_height": pgm(0, 0, header=b"P5\n3 -2\n255\n"),
        "huge_width": pgm(0, 0, header=b"P5\n99999999999999999999 2\n255\n"),
        "huge_negative": pgm(0, 0, header=b"P5\n-99999999999999999999 2\n255\n"),
        "int_max_sizes": pgm(0, 0, header=b"P5\n2147483647 2147483647\n255\n"),
        "huge_max": pgm(3, 2, header=b"P5\n3 2\n99999999999999999999\n"),
        "max_254": pgm(3, 2, header=b"P5\n3 2\n254\n"),
        "max_65535": pgm(3, 2, header=b"P5\n3 2\n65535\n"),
        "max_negative": pgm(3, 2, header=b"P5\n3 2\n-255\n"),
        "too_large_and_bad_max": pgm(0, 0, header=b"P5\n2000 2\n254\n"),
        # Cut files.
        "empty": b"",
        "p5_only": b"P5",
        "p5_line_only": b"P5\n",
        "cut_before_max": b"P5\n3 2\n",
        "cut_in_comment": b"P5\n3 2\n# no end",
        "raster_cut": pgm(6, 5)[:-7],
        "raster_missing": pgm(6, 5, b""),
        "raster_one_short": pgm(16, 16)[:-1],
        # Not P5.
        "p2": b"P2\n3 2\n255\n0 1 2\n3 4 5\n",
        "p6": b"P6\n1 1\n255\n\x00\x00\x00",
        "leading_blank_line": b"\n" + pgm(3, 2),
        "leading_comment": b"# comment\n" + pgm(3, 2),
        "lower_case": b"p5\n3 2\n255\n" + raster(3, 2),
        "nul_in_header": pgm(3, 2, header=b"P5\n3\x00 2\n3 2\n255\n"),
    }
    return seeds


def console_seeds():
    long_name = b"n" * 300
    return {
        "good_128": b"good.pgm\n128\n",
        "good_0": b"good.pgm 0\n",
        "good_255": b"good.pgm\n255\n",
        "good_refused_answers": b"good.pgm\n-1\n256\nx\n12\n",
        "good_signs": b"good.pgm +7\n",
        "good_huge_answer": b"good.pgm 99999999999 3\n",
        "good_crlf": b"good.pgm\r\n100\r\n",
        "good_no_answer": b"good.pgm\n",
        "good_not_numbers": b"good.pgm\nabc -x +\n",
        "cut_file": b"cut.pgm\n128\n",
        "text_file": b"text.pgm\n",
        "missing_file": b"missing.pgm\n",
        "long_name": long_name + b"\n128\n",
        "name_255": b"n" * 255 + b"\n",
        "empty": b"",
        "blanks_only": b"  \n\t\n",
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    for target, seeds in (("pgm_reader", reader_seeds()), ("console", console_seeds())):
        directory = out / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
