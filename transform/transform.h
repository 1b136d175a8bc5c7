#pragma once

// Discrete Fourier transforms of the spectrum tool: the interface unit. It owns
// the complex work area and the line buffers, and picks a backend by length:
// radix2.h for powers of two, any_length.h for every other length.
//
// Convention: X[k] = sum over m of x[m] * exp(-2*pi*i*m*k/n), unscaled, in natural
// frequency order (frequency 0 at index 0, no centring; only the spectrum image
// centres). The inverse is x[m] = (1/n) * sum over k of X[k] * exp(+2*pi*i*m*k/n).
// Complex data are always two parallel double arrays, real parts and imaginary
// parts.
//
// Exactness: for power-of-two lengths the results are bit for bit those of the
// literal radix-2 arithmetic described in radix2.h (its twiddles come from
// FFT_TWO_PI, which lies 1.59e-12 below two pi, so the outputs differ from the
// exact DFT by a few parts in 1e12 of the largest). Every other length is
// accurate, not bit-exact: within 1e-13 of the largest output magnitude of the
// exact DFT.

#include <cstddef>
#include <cstdint>

inline constexpr int FFT_FORWARD = 1;
inline constexpr int FFT_INVERSE = -1;  // the only code that selects the inverse
// Every side up to 65536: radix-2 for the powers of two, any-length for the rest
// (up to 65535, the longest side of a PGM file).
inline constexpr int TRANSFORM_SIDE_MAX = 65536;

// The column stride of the work area for columns of `height` elements: the height
// rounded up to whole cache lines of eight doubles, and one line more when that
// is an even number of lines. A column then starts at the start of a cache line
// (a batch of 16 row elements is two whole lines), and an odd number of lines
// shares no factor with the power-of-two count of cache sets, so the elements y
// of neighbouring columns, which the row pass reads together, fall into
// different sets; at a stride of a power of two bytes (512 at height 64, 8 KiB
// at 1024) every eighth column, or every one, would compete for the same set.
constexpr int work_stride_for(int height) {
    const int lines = (height + 7) / 8;
    return 8 * (lines % 2 == 0 ? lines + 1 : lines);
}

// The complex work area of a work_width x work_height image: element [x][y]
// (column x, row y, like the image store) is work_re[x * work_stride() + y]. One
// image column is contiguous; the columns follow each other at a stride that
// follows from the height alone, so that the stride can never disagree with the
// shape. The arrays are sized at run time (set_work_shape) to the shape in hand
// and only grow; only columns 0..work_width-1 and rows 0..work_height-1 are in
// use. A new shape that fits leaves the values where they were in memory, not at
// their old [x][y]; one that does not fit starts from zeros.
extern double* work_re;
extern double* work_im;
extern int work_width;
extern int work_height;

// The column stride of the work area in its current shape.
inline int work_stride() {
    return work_stride_for(work_height);
}

// Column x of the work area in its current shape: element y of it is [x][y].
inline double* work_column_re(int x) {
    return work_re + static_cast<std::ptrdiff_t>(x) * work_stride();
}
inline double* work_column_im(int x) {
    return work_im + static_cast<std::ptrdiff_t>(x) * work_stride();
}

// The elements of each array of the work area that a width x height shape uses.
std::uint64_t work_area_elements(int width, int height);

// The elements each array of the work area has room for now.
std::uint64_t work_area_capacity();

// Gives the work area the shape width x height (work_width, work_height, and so
// the stride), first making room for it when the arrays are smaller, and asks
// the OS to back the elements of that shape with large pages (large_pages.h)
// before they are first written: each large page of which the shape uses at
// least LARGE_PAGE_USED_BYTES_MIN. The advice changes no value and without large
// pages does nothing. Returns false, with the shape 0 x 0 (which every step
// takes as nothing to do), when the memory for the shape cannot be had. A shape
// outside 1 .. TRANSFORM_SIDE_MAX is set as it is, gets no room and no advice,
// and fft_2d and the spectrum refuse it.
bool set_work_shape(int width, int height);

// The line handed to the one-dimensional transform.
extern double line_re[TRANSFORM_SIDE_MAX];
extern double line_im[TRANSFORM_SIDE_MAX];

// Replaces re[0..n-1], im[0..n-1] by their transform; direction FFT_INVERSE gives
// the inverse, any other value the forward transform. Nothing outside elements
// 0..n-1 is read or written. The two lines must not overlap: overlapping lines,
// and n outside 1 .. TRANSFORM_SIDE_MAX, leave the arrays unchanged.
void fft_1d(double* re, double* im, int n, int direction);

// How many times n must be halved (integer division) to reach 1: log2 n for a
// power of two, 0 for n <= 1.
int count_stages(int n);

// Puts re[0..n-1], im[0..n-1] into bit-reversed order, the order the butterfly
// stages expect. Moves values only. Needs a power of two n up to
// TRANSFORM_SIDE_MAX and stages == count_stages(n); any other call leaves the
// arrays unchanged.
void reorder_for_butterflies(double* re, double* im, int n, int stages);

// Transforms the work area [0..W-1][0..H-1], W = work_width and H = work_height,
// in place: every column (along y, length H) first, then every row (along x,
// length W), with `direction` as for fft_1d. Each pass picks its backend by its
// own length: a power-of-two length gets exactly the bits of fft_1d on every
// line, any other length is as accurate as fft_1d. Elements outside the
// rectangle are neither read nor written; for W or H outside
// 1 .. TRANSFORM_SIDE_MAX nothing changes.
void fft_2d(int direction);

// fft_2d of a work area whose imaginary parts are all zero, as the caller knows
// (it has just loaded a real image): the same bits as fft_2d, without the pass
// over the imaginary parts by which fft_2d finds that out where a backend uses it.
void fft_2d_of_real_image(int direction);
