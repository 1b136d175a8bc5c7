#pragma once

// A straightforward transform to check the fast one against: every operation in the order the
// algorithm gives, the correctly rounded cos and sin (correctly_rounded.h) of the angle of every
// output of every stage (kept for the angles of the last length), the reordering made by repeated
// even/odd splitting, each stage copied back from its own buffers. Slow on purpose; free of
// GoogleTest so that benchmark programs can link it too.

// The one-dimensional transform of re[0..n-1], im[0..n-1] in place; n a power of
// two from 1 to TRANSFORM_SIDE_MAX; FFT_INVERSE selects the inverse, any other
// direction the forward transform. Uses stage buffers of its own.
void literal_fft_1d(double* re, double* im, int n, int direction);

// The two passes over the global work area (work_re, work_im, work_width x
// work_height): every column (along y) first, then every row (along x), each
// copied through line buffers of its own and transformed with literal_fft_1d.
void literal_fft_2d(int direction);

// Bit-reversed order by `stages` - 1 passes of even/odd splitting, block lengths
// n, n/2, .., 4 (`stages` is log2 n).
void literal_reorder(double* re, double* im, int n, int stages);
