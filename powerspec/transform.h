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

inline constexpr int FFT_FORWARD = 1;
inline constexpr int FFT_INVERSE = -1;  // the only code that selects the inverse
inline constexpr int TRANSFORM_SIDE_MAX = 2048;

// The complex work area, indexed [x][y] like the image store:
// work_re[x][0..work_height-1] is one image column. Only
// [0..work_width-1][0..work_height-1] is in use.
extern double work_re[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
extern double work_im[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
extern int work_width;
extern int work_height;

// The line handed to the one-dimensional transform.
extern double line_re[TRANSFORM_SIDE_MAX];
extern double line_im[TRANSFORM_SIDE_MAX];

// The smallest width for which advise_work_area_pages asks for large pages:
// below it the few columns fill few ordinary pages, and clearing a whole large
// page at its first touch costs more than the faults it saves.
inline constexpr int LARGE_PAGE_SIDE_MIN = 128;

// Asks the OS to back the columns 0 .. width-1 of the work area with large pages
// (large_pages.h) before they are first written, for widths from
// LARGE_PAGE_SIDE_MIN up. Changes no value; without large pages it does nothing.
void advise_work_area_pages(int width);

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
