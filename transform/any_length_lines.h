#pragma once

// Internal to the any-length backend, not for other units: what its
// two-dimensional passes (any_length_2d.cpp) use of its line transform
// (any_length_1d.cpp). The passes copy lines into a batch buffer, transform the
// batch and copy the result out; everything they do per element is theirs, so
// only per-batch and per-pass calls cross between the two files.

#include "transform/any_length.h"
#include "transform/lanes.h"

namespace any_length_lines {

// The longest FFT: the convolution length of the longest line.
inline constexpr int FFT_LENGTH_MAX = convolution_length(ANY_LENGTH_MAX);
static_assert(FFT_LENGTH_MAX >= ANY_LENGTH_MAX);

// The stage buffers of a batch of LANES lines (Lanes values, one value of each
// line), sizes in values. A buffer holds the real parts of its values, then the
// imaginary parts LANE_IMAG_OFFSET values further on. The offset puts the two
// parts at different places modulo 4 KiB, so that a stage's streams do not all
// compete for the same cache sets.
inline constexpr int LANE_IMAG_OFFSET = FFT_LENGTH_MAX + 16;  // +512 bytes
inline constexpr int LANE_STAGE_BUFFER_SIZE = 2 * LANE_IMAG_OFFSET;
inline constexpr int LANE_BUFFER_COUNT = 2;
alignas(64) extern Lanes lane_buffers[LANE_BUFFER_COUNT * LANE_STAGE_BUFFER_SIZE];

// Stage buffer `index` (0 or 1) of a batch.
inline Lanes* lane_buffer(int index) {
    return lane_buffers + index * LANE_STAGE_BUFFER_SIZE;
}

// Makes the tables of length n (1 .. ANY_LENGTH_MAX) the current ones, unless
// they already are.
void prepare_tables(int n);

// The transform, of the current length n, of a batch of LANES lines: the n
// values in `start` (a stage buffer), with `spare` (the other one) for the
// stages. Returns the buffer that holds the result, start or spare. Runs in the
// variant of the kernels that this process uses (lanes.h).
Lanes* transform_lane_batch(Lanes* start, Lanes* spare);

// The factors around the forward transform that make it the inverse, which is
// conj(forward(conj(x))) / n; all 1 for the forward transform.
struct LineScaling {
    double load_im;   // factor of the imaginary parts going in
    double store_re;  // factors of the parts coming out
    double store_im;
};

inline LineScaling scaling_for(bool inverse, int n) {
    if (!inverse) return {1.0, 1.0, 1.0};
    return {-1.0, 1.0 / n, -1.0 / n};
}

}  // namespace any_length_lines
