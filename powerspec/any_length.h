#pragma once

// Discrete Fourier transforms of every length from 1 to TRANSFORM_SIDE_MAX, for
// the lengths that the radix-2 transform of transform.h does not cover.
//
// Convention (that of transform.h): X[k] = sum over m of x[m] * exp(-2*pi*i*m*k/n),
// unscaled, frequency 0 at index 0, no centring; the inverse carries the factor
// 1/n. These transforms are accurate, not bit-exact: every output lies within
// 1e-13 of the largest output magnitude of the exact DFT (about 1e-15 measured).
//
// Lengths 2^a * 3^b * 5^c go through a mixed-radix FFT (radices 4, 2, 3, 5); any
// other n through Bluestein's chirp-z method, a cyclic convolution of length
// M >= 2n - 1 (the smallest even number of the form 2^a * 3^b * 5^c) done with
// FFTs of the same radices. The tables of the last length asked for (twiddles,
// chirp, transformed convolution filter) are kept, so calls with one length
// compute them once.
// Memory is static; nothing is allocated.

// Replaces re[0..n-1], im[0..n-1] by their transform; direction FFT_INVERSE gives
// the inverse, any other value the forward transform. For n outside
// 1 .. TRANSFORM_SIDE_MAX the arrays are left unchanged.
void dft_any_length(double* re, double* im, int n, int direction);

// Transforms the work area of transform.h, [0..N-1][0..N-1] with N = work_side,
// in place: every column (along y) first, then every row (along x), each as
// dft_any_length would with `direction`. When work_im is all zero the image is
// real: two columns go through one complex transform, and only the rows
// v = 0 .. N/2 are transformed, the others following from
// F[u][N-v] = conj(F[(N-u) % N][v]). Elements outside the square are neither
// read nor written; for N outside 1 .. TRANSFORM_SIDE_MAX nothing changes.
void dft_2d_any_length(int direction);
