#pragma once

// The exact radix-2 transform of power-of-two lengths, on arrays given by the
// caller; the convention is that of transform.h.
//
// The exactness rule: every operation is fixed. Twiddle angles are accumulated from FFT_TWO_PI / n
// by repeated addition, starting again at 0.0 in every block; cos and sin of those angles; each
// output of a butterfly is formed as
//   (cos*odd + even) + sin*other (real part),  (cos*odd + even) - sin*other (imaginary part),
// rounded after every operation. The inverse divides by n first (re / n, (-im) / n) and negates
// the imaginary parts after the stages. The results are bit for bit those of that literal
// arithmetic, whatever order of work the kernels use.
//
// Memory is static (stage buffers and the tables of the last length; each
// further thread of the two-dimensional passes gets stage buffers of its own);
// the routines are not re-entrant: one call at a time, from one thread.

#include "transform/twiddle_angles.h"  // FFT_TWO_PI, the angles

inline constexpr int RADIX2_LENGTH_MAX = 65536;

// The lines that radix2_transform_rows transforms side by side; its line length
// must be at least this.
inline constexpr int RADIX2_ROW_BATCH = 16;

// True for the lengths of this transform: powers of two from 1 to
// RADIX2_LENGTH_MAX.
bool is_radix2_length(int n);

// How many times n must be halved (integer division) to reach 1: the number of stages, log2 n,
// for a power of two; 0 for n <= 1. The one count of stages: the kernels of lengths fixed at
// compile time and count_stages (transform.h) use it too.
constexpr int radix2_stage_count(int n) {
    int stages = 0;
    for (int m = n; m > 1; m /= 2) ++stages;
    return stages;
}

// Replaces re[0..n-1], im[0..n-1] by their transform (the inverse when `inverse`).
// re and im must not overlap. For an n that is_radix2_length refuses the arrays
// are left unchanged.
void radix2_transform_line(double* re, double* im, int n, bool inverse);

// Transforms the `columns` lines x = 0 .. columns-1 of length n that start at
// re + x * column_stride, im + x * column_stride (the columns of an array stored
// column by column), each exactly as radix2_transform_line would. Needs
// columns >= 1 and column_stride >= n; otherwise, or for an n that
// is_radix2_length refuses, the arrays are left unchanged. The columns are shared
// among up to `workers` threads (parallel.h), fewer when the stage buffers of
// more cannot be had; the bits are the same for every count.
void radix2_transform_columns(double* re, double* im, int column_stride, int n, int columns,
                              bool inverse, int workers = 1);

// Puts re[0..n-1], im[0..n-1] into bit-reversed order: the value at i goes to the
// log2 n bit reversal of i. Moves values only; other n leave the arrays alone.
void radix2_reverse_order(double* re, double* im, int n);

// Transforms the `lines` lines l = 0 .. lines-1 of length n of an array whose
// element i of line l is at re[i * column_stride + l] (the rows of an array stored
// column by column), each exactly as radix2_transform_line would. Needs
// n >= RADIX2_ROW_BATCH, lines >= 1 and column_stride >= lines; otherwise, or for
// an n that is_radix2_length refuses, the arrays are left unchanged. Reads and
// writes only elements i * column_stride + l with i < n and l < lines. The
// lines are shared among up to `workers` threads as for the columns.
void radix2_transform_rows(double* re, double* im, int column_stride, int n, int lines,
                           bool inverse, int workers = 1);
