#pragma once

// Discrete Fourier transforms of every length from 1 to ANY_LENGTH_MAX, on arrays
// given by the caller: the backend for the lengths that the exact radix-2
// transform (radix2.h) does not cover.
//
// The convention is that of transform.h. These transforms are accurate, not
// bit-exact: every output lies within 1e-13 of the largest output magnitude of
// the exact DFT (about 1e-15 measured).
//
// Lengths 2^a * 3^b * 5^c go through a mixed-radix FFT (radices 4, 2, 3, 5); any
// other n through Bluestein's chirp-z method, a cyclic convolution of length
// M >= 2n - 1 (the smallest even number of the form 2^a * 3^b * 5^c) done with
// FFTs of the same radices. The tables of the last length asked for (twiddles,
// chirp, transformed convolution filter) are kept, so calls with one length
// compute them once.
// Memory is static (each further thread of the two-dimensional passes gets
// buffers of its own); the routines are not re-entrant: one call at a time,
// from one thread.

inline constexpr int ANY_LENGTH_MAX = 65535;

// Whether n >= 1 is of the form 2^a * 3^b * 5^c, the lengths of the mixed-radix FFT.
constexpr bool is_smooth_length(int n) {
    while (n % 2 == 0) n /= 2;
    while (n % 3 == 0) n /= 3;
    while (n % 5 == 0) n /= 5;
    return n == 1;
}

// The length M of the cyclic convolution of Bluestein's method for a line of n: the smallest
// even number of the form 2^a * 3^b * 5^c that is at least 2n - 1.
constexpr int convolution_length(int n) {
    int m = 2 * n - 1;
    while (m % 2 != 0 || !is_smooth_length(m)) ++m;
    return m;
}

// The length of the FFTs that a transform of length n runs, and of its twiddle table: n itself
// when it is of the form 2^a * 3^b * 5^c, the convolution length otherwise.
constexpr int any_length_fft_length(int n) {
    return is_smooth_length(n) ? n : convolution_length(n);
}

// Replaces re[0..n-1], im[0..n-1] by their transform (the inverse when
// `inverse`). re and im must not overlap. For n outside 1 .. ANY_LENGTH_MAX the
// arrays are left unchanged.
void any_length_transform_line(double* re, double* im, int n, bool inverse);

// Transforms the width x height array whose element [x][y] is at
// re[x * column_stride + y], im[x * column_stride + y], in place: every column (along
// y, height elements) first, then every row (along x, width elements), each as
// any_length_transform_line would. When the imaginary parts are all zero the
// array is real: two columns go through one complex transform, and only the rows
// v = 0 .. height/2 are transformed, the others following from
// F[u][height-v] = conj(F[(width-u) % width][v]). Elements outside the array are
// neither read nor written; for a width or height outside 1 .. ANY_LENGTH_MAX,
// or column_stride < height, nothing changes.
// The lines of every pass are shared among up to `workers` threads (parallel.h),
// fewer when the buffers of more cannot be had; the bits are the same for every
// count, here and in the two passes below.
// With `known_real` the caller promises that the imaginary parts are all zero,
// and they are not read to find that out (the same bits).
void any_length_transform_2d(double* re, double* im, int column_stride, int width, int height,
                             bool inverse, int workers = 1, bool known_real = false);

// The first pass alone: transforms the `count` columns x = 0 .. count-1 of n
// elements each, element [x][y] at re[x * column_stride + y], as
// any_length_transform_line would (real columns two at a time, completed by
// G[x][n-v] = conj(G[x][v])). For n or count outside 1 .. ANY_LENGTH_MAX, or
// column_stride < n, nothing changes.
// `known_real` as for any_length_transform_2d.
void any_length_transform_columns(double* re, double* im, int column_stride, int n, int count,
                                  bool inverse, int workers = 1, bool known_real = false);

// Whether im[x * column_stride + y] is zero (or negative zero) for every x < width and
// y < height: whether an array holds real values only.
// The columns are read on up to `workers` threads.
bool any_length_imaginary_parts_zero(const double* im, int column_stride, int width, int height,
                                     int workers = 1);

// The second pass alone: transforms the `count` rows y = 0 .. count-1 of n
// elements each, element x of row y at re[x * column_stride + y], as
// any_length_transform_line would. `of_real_image`: the columns are the
// transforms of real columns, so only the rows y = 0 .. count/2 are transformed
// and the others follow from F[u][count-y] = conj(F[(n-u) % n][y]). For n or
// count outside 1 .. ANY_LENGTH_MAX, or column_stride < count, nothing changes.
void any_length_transform_rows(double* re, double* im, int column_stride, int n, int count,
                               bool inverse, bool of_real_image = false, int workers = 1);
