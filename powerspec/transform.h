#pragma once

// Discrete Fourier transforms of the spectrum tool.
//
// Convention: X[k] = sum over m of x[m] * exp(-2*pi*i*m*k/n), unscaled, in natural
// frequency order (frequency 0 at index 0, no centring; only the spectrum image
// centres). The inverse carries the factor 1/n. Complex data are always two
// parallel double arrays, real parts and imaginary parts.
//
// For power-of-two lengths the transform is a radix-2 decimation-in-time FFT
// whose every operation is fixed: twiddle angles accumulated from
// FFT_TWO_PI / n by repeated addition, cos and sin of those angles, and each
// output formed as (cos*odd + even) + sin*other (real) and
// (cos*odd + even) - sin*other (imaginary), rounded after every operation. The
// results are bit for bit those of that literal arithmetic.

inline constexpr int FFT_FORWARD = 1;
inline constexpr int FFT_INVERSE = -1;  // the only code that selects the inverse
// The full turn of every twiddle angle: 6.283185307178 as written (bits
// 401921FB5444261E), about 1.59e-12 below two pi.
inline constexpr double FFT_TWO_PI = 6.283185307178;
inline constexpr int TRANSFORM_SIDE_MAX = 2048;

// The complex work area, indexed [x][y] like the image store: work_re[x][0..N-1]
// is one image column. Only [0..work_side-1][0..work_side-1] is in use.
extern double work_re[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
extern double work_im[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
extern int work_side;

// The line handed to the one-dimensional transform.
extern double line_re[TRANSFORM_SIDE_MAX];
extern double line_im[TRANSFORM_SIDE_MAX];

// True for the lengths of the exact radix-2 transform: powers of two from 1 to
// TRANSFORM_SIDE_MAX.
bool has_exact_transform(int n);

// Replaces re[0..n-1], im[0..n-1] by their transform; direction FFT_INVERSE gives
// the inverse, any other value the forward transform. For a power of two n up to
// TRANSFORM_SIDE_MAX the result has the exact bits described above; any other n
// from 1 to TRANSFORM_SIDE_MAX gets the accurate transform of any_length.h (within
// about 1e-13 of the largest output); other n leave the arrays unchanged.
void fft_1d(double* re, double* im, int n, int direction);

// How many times n must be halved to reach 1: log2 n for a power of two.
int count_stages(int n);

// Puts re[0..n-1], im[0..n-1] into bit-reversed order (`stages` = count_stages(n)),
// the order the butterfly stages expect. Moves values only.
void reorder_for_butterflies(double* re, double* im, int n, int stages);

// Transforms the work area in place: every column (along y) first, then every
// row (along x), each line with fft_1d and `direction`. A side that is not a power
// of two goes to dft_2d_any_length (any_length.h).
void fft_2d(int direction);
