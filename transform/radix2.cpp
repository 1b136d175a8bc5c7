// The kernels of the exact radix-2 transform: one line, or batches of lines
// side by side in the lanes, each output by the one butterfly rule below.

#include "transform/radix2.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "exact_math/exact_arithmetic.h"
#include "memory_pages/page_memory.h"
#include "parallel/parallel.h"
#include "transform/lanes.h"

namespace {

// Lines that radix2_transform_rows transforms side by side. A batch is read as
// BATCH contiguous doubles (two cache lines) from each element of the lines.
constexpr int BATCH = RADIX2_ROW_BATCH;
static_assert(BATCH % LANES == 0, "a batch row is a whole number of lane groups");
static_assert(RADIX2_LENGTH_MAX % BATCH == 0,
              "full batches tile every power-of-two side from BATCH up");

// The buffers below whose parts are read side by side (real and imaginary parts, cos and sin)
// have them off a multiple of 4 KiB from each other, so that equal indices do not compete for one
// cache set: by CACHE_SKEW doubles (three cache lines) in the line stage buffers and the twiddle
// table, by CACHE_SKEW / 8 rows of BATCH doubles (six cache lines) in the batch buffers.
constexpr int CACHE_SKEW = 24;  // doubles

// The stage buffers of the row batches: two batches of lines, element i of lane
// l at [i][l], so that every butterfly works on BATCH contiguous values at once.
// One batch is transformed while the other is written back and refilled.
using BatchRows = double (*)[BATCH];
constexpr int BATCH_BUFFER_ROWS = RADIX2_LENGTH_MAX + CACHE_SKEW / 8;
constexpr std::size_t BATCH_ROWS_BYTES = sizeof(double) * 4 * BATCH_BUFFER_ROWS * BATCH;
alignas(64) double batch_rows[4 * BATCH_BUFFER_ROWS][BATCH];

// The imaginary parts of the batch whose real parts are at `re`: a fixed distance on, so that the
// kernels reach both through one pointer per row.
[[gnu::always_inline]] inline BatchRows stage_im(BatchRows re) {
    return re + BATCH_BUFFER_ROWS;
}

// The stage buffers of a single line: the real parts, then the imaginary parts
// RADIX2_LENGTH_MAX + CACHE_SKEW on.
constexpr int LINE_STAGE_SIZE = 2 * RADIX2_LENGTH_MAX + CACHE_SKEW;
alignas(64) double line_stage[LINE_STAGE_SIZE];

[[gnu::always_inline]] inline double* line_stage_im(double* line_stage_re) {
    return line_stage_re + RADIX2_LENGTH_MAX + CACHE_SKEW;
}

// The stage buffers of one thread: those above for the calling thread (worker
// 0), blocks of page memory for the others, made once when a pass first needs
// them and kept for the run. Only the tables are shared, and they are filled
// before the threads start.
struct StageBuffers {
    double* line;       // LINE_STAGE_SIZE doubles
    BatchRows batches;  // two batch buffers, 4 * BATCH_BUFFER_ROWS rows
    BatchRows batch(int b) const { return batches + 2 * BATCH_BUFFER_ROWS * b; }
};
StageBuffers worker_buffers[THREADS_MAX] = {{line_stage, batch_rows}};
int workers_with_buffers = 1;

// Makes stage buffers for workers 0 .. workers-1 where they are missing; returns
// how many workers have them (fewer when memory runs short).
int prepare_stage_buffers(int workers) {
    while (workers_with_buffers < workers) {
        void* const line = allocate_page_memory(sizeof(double) * LINE_STAGE_SIZE);
        void* const batches = allocate_page_memory(BATCH_ROWS_BYTES);
        if (line == nullptr || batches == nullptr) {
            release_page_memory(line);
            release_page_memory(batches);
            break;
        }
        worker_buffers[workers_with_buffers] = {static_cast<double*>(line),
                                                static_cast<BatchRows>(batches)};
        ++workers_with_buffers;
    }
    return workers < workers_with_buffers ? workers : workers_with_buffers;
}

// The stage of block size c keeps its c twiddles from offset c - 2: 2n - 2 in all.
constexpr int TWIDDLE_TABLE_SIZE = 2 * RADIX2_LENGTH_MAX;
alignas(64) double twiddle_table[2 * TWIDDLE_TABLE_SIZE + CACHE_SKEW];
double* const twiddle_cos = twiddle_table;
double* const twiddle_sin = twiddle_table + TWIDDLE_TABLE_SIZE + CACHE_SKEW;
int twiddle_length = 0;  // the n the table holds, 0 for none yet

// The same twiddles again, in the order a pair of stages of block sizes c and 2c reads them (the
// batch stage pair and the last two stages of a row batch): for each k < h = c / 2, PAIR_TWIDDLES
// contiguous values, so that one pointer reaches all of them at fixed offsets. The pair of c keeps
// its h groups from group h - 1: n/2 - 1 groups for c = 2 .. n/2.
constexpr int PAIR_TWIDDLES = 12;
// Where each cos, sin pair of a group lies: at k and k + h of the first stage, at k, k + 2h,
// k + h, k + 3h of the second (the order the pair uses them in).
constexpr int PAIR_FIRST_LOW = 0;
constexpr int PAIR_FIRST_HIGH = 2;
constexpr int PAIR_SECOND_0 = 4;
constexpr int PAIR_SECOND_2 = 6;
constexpr int PAIR_SECOND_1 = 8;
constexpr int PAIR_SECOND_3 = 10;
alignas(64) double pair_twiddle_table[PAIR_TWIDDLES * (RADIX2_LENGTH_MAX / 2)];

// The groups of the stage pair of block sizes c and 2c.
const double* pair_twiddles(int c) {
    return pair_twiddle_table + PAIR_TWIDDLES * (c / 2 - 1);
}

int bit_reversed[RADIX2_LENGTH_MAX];
int reversal_length = 0;  // the n bit_reversed holds, 0 for none yet

// The vector kernels' thresholds. The first two stages of a line take its
// quarters LANES at a time, so a vector line has at least 4 * LANES points; a
// vector stage takes LANES outputs of each half block, so its blocks have at
// least 2 * LANES.
constexpr int VECTOR_LINE_MIN = 4 * LANES;
constexpr int VECTOR_BLOCK_MIN = 2 * LANES;
static_assert(BATCH >= VECTOR_LINE_MIN, "a row batch has at least the points of a vector line");

// Every block of a stage restarts its angle at 0.0 and adds the same step, so
// cos and sin of these very sums are the values every block would compute: the
// table is a cache of the literal arithmetic, not another algorithm.
void prepare_twiddles(int n) {
    if (twiddle_length == n) return;
    static double angles[RADIX2_LENGTH_MAX];  // static: too large for a thread's stack
    for (int c = 2; c <= n; c *= 2) {
        double* cos_row = twiddle_cos + (c - 2);
        double* sin_row = twiddle_sin + (c - 2);
        radix2_stage_angles(n, c, angles);
        for (int k = 0; k < c; ++k) {
            const CosSin w = twiddle_cos_sin(angles[k]);
            cos_row[k] = w.cosine;
            sin_row[k] = w.sine;
        }
    }
    for (int c = 2; 2 * c <= n; c *= 2) {
        const int h = c / 2;
        const double* cos_first = twiddle_cos + (c - 2);
        const double* sin_first = twiddle_sin + (c - 2);
        const double* cos_second = twiddle_cos + (2 * c - 2);
        const double* sin_second = twiddle_sin + (2 * c - 2);
        double* group = pair_twiddle_table + PAIR_TWIDDLES * (h - 1);
        for (int k = 0; k < h; ++k, group += PAIR_TWIDDLES) {
            const auto copy = [&](int at, const double* cos_row, const double* sin_row, int index) {
                group[at] = cos_row[index];
                group[at + 1] = sin_row[index];
            };
            copy(PAIR_FIRST_LOW, cos_first, sin_first, k);
            copy(PAIR_FIRST_HIGH, cos_first, sin_first, k + h);
            copy(PAIR_SECOND_0, cos_second, sin_second, k);
            copy(PAIR_SECOND_2, cos_second, sin_second, k + 2 * h);
            copy(PAIR_SECOND_1, cos_second, sin_second, k + h);
            copy(PAIR_SECOND_3, cos_second, sin_second, k + 3 * h);
        }
    }
    twiddle_length = n;
}

// Where element i of a line of n points ends up: i with its log2 n bits reversed.
void prepare_reversal(int n) {
    if (reversal_length == n) return;
    const int stages = radix2_stage_count(n);
    for (int i = 0; i < n; ++i) {
        int reversed = 0;
        for (int bit = 0; bit < stages; ++bit) reversed |= ((i >> bit) & 1) << (stages - 1 - bit);
        bit_reversed[i] = reversed;
    }
    reversal_length = n;
}

void swap_into_reversed_order(double* re, double* im, int n) {
    for (int i = 0; i < n; ++i) {
        const int j = bit_reversed[i];
        if (i < j) {
            const double r = re[i];
            re[i] = re[j];
            re[j] = r;
            const double m = im[i];
            im[i] = im[j];
            im[j] = m;
        }
    }
}

// One output of a butterfly: (cos * odd + even) + sin * other in the real part,
// (cos * odd + even) - sin * other in the imaginary part, in this bracket order.
// Value is double or Lanes; Twiddle is double (one twiddle for every lane) or
// Lanes (a twiddle of its own in every lane).
template <typename Value, typename Twiddle>
[[gnu::always_inline]] inline void butterfly_output(const Value& even_re, const Value& even_im,
                                                    const Value& odd_re, const Value& odd_im,
                                                    const Twiddle& cos_a, const Twiddle& sin_a,
                                                    Value& out_re, Value& out_im) {
    out_re = (cos_a * odd_re + even_re) + sin_a * odd_im;
    out_im = (cos_a * odd_im + even_im) - sin_a * odd_re;
}

// A line of fewer than VECTOR_LINE_MIN points in bit-reversed order, in place,
// one output at a time. The two outputs of a pair land where the pair was read,
// so each stage can overwrite its input.
[[gnu::always_inline]] inline void run_scalar_line_stages(double* __restrict re,
                                                          double* __restrict im, int n) {
    for (int c = 2; c <= n; c *= 2) {
        const int half = c / 2;
        const double* __restrict cos_row = twiddle_cos + (c - 2);
        const double* __restrict sin_row = twiddle_sin + (c - 2);
        for (int start = 0; start < n; start += c) {
            double* __restrict re_even = re + start;
            double* __restrict im_even = im + start;
            double* __restrict re_odd = re + start + half;
            double* __restrict im_odd = im + start + half;
            for (int k = 0; k < half; ++k) {
                const double er = re_even[k];
                const double ei = im_even[k];
                const double odd_r = re_odd[k];
                const double odd_i = im_odd[k];
                butterfly_output(er, ei, odd_r, odd_i, cos_row[k], sin_row[k], re_even[k],
                                 im_even[k]);
                butterfly_output(er, ei, odd_r, odd_i, cos_row[k + half], sin_row[k + half],
                                 re_odd[k], im_odd[k]);
            }
        }
    }
}

// Lines of VECTOR_LINE_MIN points and more: the butterflies run on LANES consecutive outputs at
// once, each lane with its own twiddle. The source and the destination of a stage may be the same
// arrays: each step reads all its inputs before it writes.

// The stages of block sizes 2 and 4, reading the line in bit-reversed order. The
// group of outputs 4j .. 4j + 3 takes the inputs r, r + n/2, r + n/4, r + 3n/4 with
// 4j = bit_reversed[r], r < n/4; four consecutive r go side by side in the lanes,
// and a 4 x 4 transpose turns the lanes back into consecutive outputs.
[[gnu::always_inline]] inline void run_first_line_stages(const double* src_re, const double* src_im,
                                                         double* dst_re, double* dst_im, int n) {
    const int quarter = n / 4;
    const double* cos2 = twiddle_cos;  // block size 2: offset 0
    const double* sin2 = twiddle_sin;
    const double* cos4 = twiddle_cos + 2;  // block size 4: offset 2
    const double* sin4 = twiddle_sin + 2;
    for (int r = 0; r < quarter; r += LANES) {
        Lanes x0, y0, x1, y1, x2, y2, x3, y3;
        load_lanes(x0, src_re + r);
        load_lanes(y0, src_im + r);
        load_lanes(x1, src_re + r + 2 * quarter);
        load_lanes(y1, src_im + r + 2 * quarter);
        load_lanes(x2, src_re + r + quarter);
        load_lanes(y2, src_im + r + quarter);
        load_lanes(x3, src_re + r + 3 * quarter);
        load_lanes(y3, src_im + r + 3 * quarter);
        // Block size 2: pairs (0, 1) and (2, 3).
        Lanes a0, b0, a1, b1, a2, b2, a3, b3;
        butterfly_output(x0, y0, x1, y1, cos2[0], sin2[0], a0, b0);
        butterfly_output(x0, y0, x1, y1, cos2[1], sin2[1], a1, b1);
        butterfly_output(x2, y2, x3, y3, cos2[0], sin2[0], a2, b2);
        butterfly_output(x2, y2, x3, y3, cos2[1], sin2[1], a3, b3);
        // Block size 4: pairs (0, 2) and (1, 3).
        Lanes re0, im0, re1, im1, re2, im2, re3, im3;
        butterfly_output(a0, b0, a2, b2, cos4[0], sin4[0], re0, im0);
        butterfly_output(a1, b1, a3, b3, cos4[1], sin4[1], re1, im1);
        butterfly_output(a0, b0, a2, b2, cos4[2], sin4[2], re2, im2);
        butterfly_output(a1, b1, a3, b3, cos4[3], sin4[3], re3, im3);
        transpose_lanes(re0, re1, re2, re3);
        transpose_lanes(im0, im1, im2, im3);
        // r is a multiple of 4, so r + 1, r + 2 and r + 3 reverse to the reversal of r
        // plus n/2, n/4 and 3n/4.
        const int at = bit_reversed[r];
        store_lanes(dst_re + at, re0);
        store_lanes(dst_im + at, im0);
        store_lanes(dst_re + at + 2 * quarter, re1);
        store_lanes(dst_im + at + 2 * quarter, im1);
        store_lanes(dst_re + at + quarter, re2);
        store_lanes(dst_im + at + quarter, im2);
        store_lanes(dst_re + at + 3 * quarter, re3);
        store_lanes(dst_im + at + 3 * quarter, im3);
    }
}

// Both outputs of the pair (even, odd) of a stage: output k of the block with the
// twiddles at k, output k + h with those at k + h. The pair is read before either
// output is written, so the outputs may overwrite it.
[[gnu::always_inline]] inline void pair_outputs(const double* src_re, const double* src_im,
                                                int even, int odd, const double* cos_row,
                                                const double* sin_row, int k, int h, Lanes& low_re,
                                                Lanes& low_im, Lanes& high_re, Lanes& high_im) {
    Lanes er, ei, odd_r, odd_i, cos_low, sin_low, cos_high, sin_high;
    load_lanes(er, src_re + even);
    load_lanes(ei, src_im + even);
    load_lanes(odd_r, src_re + odd);
    load_lanes(odd_i, src_im + odd);
    load_lanes(cos_low, cos_row + k);
    load_lanes(sin_low, sin_row + k);
    load_lanes(cos_high, cos_row + k + h);
    load_lanes(sin_high, sin_row + k + h);
    butterfly_output(er, ei, odd_r, odd_i, cos_low, sin_low, low_re, low_im);
    butterfly_output(er, ei, odd_r, odd_i, cos_high, sin_high, high_re, high_im);
}

// The stage of block size c >= VECTOR_BLOCK_MIN.
[[gnu::always_inline]] inline void run_line_stage(const double* src_re, const double* src_im,
                                                  double* dst_re, double* dst_im, int n, int c) {
    const int h = c / 2;
    const double* cos_row = twiddle_cos + (c - 2);
    const double* sin_row = twiddle_sin + (c - 2);
    for (int start = 0; start < n; start += c) {
        for (int k = 0; k < h; k += LANES) {
            const int even = start + k;
            const int odd = even + h;
            Lanes low_re, low_im, high_re, high_im;
            pair_outputs(src_re, src_im, even, odd, cos_row, sin_row, k, h, low_re, low_im, high_re,
                         high_im);
            store_lanes(dst_re + even, low_re);
            store_lanes(dst_im + even, low_im);
            store_lanes(dst_re + odd, high_re);
            store_lanes(dst_im + odd, high_im);
        }
    }
}

// One output group of a line stage from values in registers, with the four
// twiddles from index k on, written to dst at `out`.
[[gnu::always_inline]] inline void second_stage_output(const Lanes& even_re, const Lanes& even_im,
                                                       const Lanes& odd_re, const Lanes& odd_im,
                                                       const double* cos_row, const double* sin_row,
                                                       int k, double* dst_re, double* dst_im,
                                                       int out) {
    Lanes cos_a, sin_a, out_re, out_im;
    load_lanes(cos_a, cos_row + k);
    load_lanes(sin_a, sin_row + k);
    butterfly_output(even_re, even_im, odd_re, odd_im, cos_a, sin_a, out_re, out_im);
    store_lanes(dst_re + out, out_re);
    store_lanes(dst_im + out, out_im);
}

// The stages of block sizes c >= VECTOR_BLOCK_MIN and 2c, four quarter blocks kept in registers
// between them as in run_batch_stage_pair.
[[gnu::always_inline]] inline void run_line_stage_pair(const double* src_re, const double* src_im,
                                                       double* dst_re, double* dst_im, int n,
                                                       int c) {
    const int h = c / 2;
    const double* cos_first = twiddle_cos + (c - 2);
    const double* sin_first = twiddle_sin + (c - 2);
    const double* cos_second = twiddle_cos + (2 * c - 2);
    const double* sin_second = twiddle_sin + (2 * c - 2);
    for (int start = 0; start < n; start += 2 * c) {
        for (int k = 0; k < h; k += LANES) {
            const int p0 = start + k;
            const int p1 = p0 + h;
            const int p2 = p0 + 2 * h;
            const int p3 = p0 + 3 * h;
            Lanes r0, i0, r1, i1, r2, i2, r3, i3;
            pair_outputs(src_re, src_im, p0, p1, cos_first, sin_first, k, h, r0, i0, r1, i1);
            pair_outputs(src_re, src_im, p2, p3, cos_first, sin_first, k, h, r2, i2, r3, i3);
            second_stage_output(r0, i0, r2, i2, cos_second, sin_second, k, dst_re, dst_im, p0);
            second_stage_output(r0, i0, r2, i2, cos_second, sin_second, k + 2 * h, dst_re, dst_im,
                                p2);
            second_stage_output(r1, i1, r3, i3, cos_second, sin_second, k + h, dst_re, dst_im, p1);
            second_stage_output(r1, i1, r3, i3, cos_second, sin_second, k + 3 * h, dst_re, dst_im,
                                p3);
        }
    }
}

// The stage pairs of block sizes C, 4C, ... of a line of N points in the line
// stage buffers, the last pair writing to re, im. The block sizes are
// compile-time constants, so that every offset of a pair is a fixed
// displacement from one address.
template <int N, int C>
[[gnu::always_inline]] inline void run_line_stage_pairs(double* re, double* im,
                                                        double* line_stage_re) {
    double* const line_stage_im_ = line_stage_im(line_stage_re);
    if constexpr (4 * C < N) {
        run_line_stage_pair(line_stage_re, line_stage_im_, line_stage_re, line_stage_im_, N, C);
        run_line_stage_pairs<N, 4 * C>(re, im, line_stage_re);
    } else {
        run_line_stage_pair(line_stage_re, line_stage_im_, re, im, N, C);
    }
}

// The whole transform of a line of N >= VECTOR_LINE_MIN points in natural order,
// in place. The first two stages read it in bit-reversed order into the line
// stage buffers, and the last one writes the result back.
template <int N>
[[gnu::always_inline]] inline void transform_vector_line(double* re, double* im,
                                                         double* line_stage_re) {
    static_assert(VECTOR_BLOCK_MIN == 8,
                  "the stages after those of blocks 2 and 4 are vector stages");
    constexpr int remaining = radix2_stage_count(N) - 2;  // stages after the first two
    double* const line_stage_im_ = line_stage_im(line_stage_re);
    run_first_line_stages(re, im, line_stage_re, line_stage_im_, N);
    if constexpr (remaining % 2 != 0) {
        run_line_stage(line_stage_re, line_stage_im_, line_stage_re, line_stage_im_, N,
                       VECTOR_BLOCK_MIN);
        run_line_stage_pairs<N, 2 * VECTOR_BLOCK_MIN>(re, im, line_stage_re);
    } else {
        run_line_stage_pairs<N, VECTOR_BLOCK_MIN>(re, im, line_stage_re);
    }
}

// Both outputs of the pair of batch rows (even, odd) for lanes g .. g + 3, the low one with the
// twiddle (cos_low, sin_low), the high one with (cos_high, sin_high).
[[gnu::always_inline]] inline void batch_pair_outputs(BatchRows re, BatchRows im, int even, int odd,
                                                      int g, double cos_low, double sin_low,
                                                      double cos_high, double sin_high,
                                                      Lanes& low_re, Lanes& low_im, Lanes& high_re,
                                                      Lanes& high_im) {
    Lanes er, ei, odd_r, odd_i;
    load_lanes(er, &re[even][g]);
    load_lanes(ei, &im[even][g]);
    load_lanes(odd_r, &re[odd][g]);
    load_lanes(odd_i, &im[odd][g]);
    butterfly_output(er, ei, odd_r, odd_i, cos_low, sin_low, low_re, low_im);
    butterfly_output(er, ei, odd_r, odd_i, cos_high, sin_high, high_re, high_im);
}

// Writes lanes g .. g + 3 of batch row `row`.
[[gnu::always_inline]] inline void store_batch_row(BatchRows re, BatchRows im, int row, int g,
                                                   const Lanes& value_re, const Lanes& value_im) {
    store_lanes(&re[row][g], value_re);
    store_lanes(&im[row][g], value_im);
}

// Calls body(g) for the lane groups g = 0, LANES, .. BATCH - LANES of a batch row, written out one
// after the other, so that the groups' loads and stores get fixed offsets and the compiler may
// interleave them.
template <typename Body>
[[gnu::always_inline]] inline void for_each_lane_group(const Body& body) {
    [&]<int... GROUP>(std::integer_sequence<int, GROUP...>) __attribute__((always_inline)) {
        (body(GROUP * LANES), ...);
    }
    (std::make_integer_sequence<int, BATCH / LANES>{});
}

// The stage of block size c over batch rows [first, first + count).
[[gnu::always_inline]] inline void run_batch_stage(BatchRows re, BatchRows im, int first, int count,
                                                   int c) {
    const int half = c / 2;
    const double* cos_row = twiddle_cos + (c - 2);
    const double* sin_row = twiddle_sin + (c - 2);
    for (int start = first; start < first + count; start += c) {
        for (int k = 0; k < half; ++k) {
            const int even = start + k;
            const int odd = even + half;
            for (int g = 0; g < BATCH; g += LANES) {
                Lanes low_re, low_im, high_re, high_im;
                batch_pair_outputs(re, im, even, odd, g, cos_row[k], sin_row[k], cos_row[k + half],
                                   sin_row[k + half], low_re, low_im, high_re, high_im);
                store_batch_row(re, im, even, g, low_re, low_im);
                store_batch_row(re, im, odd, g, high_re, high_im);
            }
        }
    }
}

// The stages of block sizes c and 2c over batch rows [first, first + count),
// four rows at a time kept in registers between the two stages: rows p, p + h,
// p + 2h, p + 3h (h = c / 2) are closed under both stages.
[[gnu::always_inline]] inline void run_batch_stage_pair(BatchRows re, BatchRows im, int first,
                                                        int count, int c) {
    const int h = c / 2;
    for (int start = first; start < first + count; start += 2 * c) {
        const double* w = pair_twiddles(c);
        for (int k = 0; k < h; ++k, w += PAIR_TWIDDLES) {
            const int p0 = start + k;
            const int p1 = p0 + h;
            const int p2 = p0 + 2 * h;
            const int p3 = p0 + 3 * h;
            for_each_lane_group([&](int g) __attribute__((always_inline)) {
                // First stage: pairs (p0, p1) and (p2, p3), twiddles k and k + h.
                Lanes r0, i0, r1, i1, r2, i2, r3, i3;
                batch_pair_outputs(re, im, p0, p1, g, w[PAIR_FIRST_LOW], w[PAIR_FIRST_LOW + 1],
                                   w[PAIR_FIRST_HIGH], w[PAIR_FIRST_HIGH + 1], r0, i0, r1, i1);
                batch_pair_outputs(re, im, p2, p3, g, w[PAIR_FIRST_LOW], w[PAIR_FIRST_LOW + 1],
                                   w[PAIR_FIRST_HIGH], w[PAIR_FIRST_HIGH + 1], r2, i2, r3, i3);
                // Second stage: pairs (p0, p2) with twiddles k and k + 2h, (p1, p3) with
                // k + h and k + 3h.
                Lanes out_re, out_im;
                butterfly_output(r0, i0, r2, i2, w[PAIR_SECOND_0], w[PAIR_SECOND_0 + 1], out_re,
                                 out_im);
                store_batch_row(re, im, p0, g, out_re, out_im);
                butterfly_output(r0, i0, r2, i2, w[PAIR_SECOND_2], w[PAIR_SECOND_2 + 1], out_re,
                                 out_im);
                store_batch_row(re, im, p2, g, out_re, out_im);
                butterfly_output(r1, i1, r3, i3, w[PAIR_SECOND_1], w[PAIR_SECOND_1 + 1], out_re,
                                 out_im);
                store_batch_row(re, im, p1, g, out_re, out_im);
                butterfly_output(r1, i1, r3, i3, w[PAIR_SECOND_3], w[PAIR_SECOND_3 + 1], out_re,
                                 out_im);
                store_batch_row(re, im, p3, g, out_re, out_im);
            });
        }
    }
}

// Rows of a batch that fit the first-level cache together (16 KiB).
constexpr int CACHE_CHUNK_ROWS = 16384 / (2 * BATCH * static_cast<int>(sizeof(double)));
static_assert(CACHE_CHUNK_ROWS == 64, "the chunk is 2^6 rows");

// The stages of block sizes 8 .. n/4 of batch buffer `b` (n >= BATCH rows); the
// first two stages and the last two run in the sweeps of move_row_batches. The
// stages of blocks up to chunk_last run chunk by chunk while the chunk is in
// cache, a single one first for an odd count and then pairs; chunk_last is
// chosen so that an even number of stages is left for the pairs over the whole
// buffer. A stage reads only rows of its own blocks, so every output is the one
// the plain order of stages gives.
[[gnu::always_inline]] inline void run_middle_batch_stages(BatchRows re, int n) {
    BatchRows im = stage_im(re);
    const int last = n / 4;
    if (last < 8) return;
    const int chunk = n < CACHE_CHUNK_ROWS ? n : CACHE_CHUNK_ROWS;
    int chunk_last = last < chunk ? last : chunk;
    if ((radix2_stage_count(last) - radix2_stage_count(chunk_last)) % 2 != 0) chunk_last /= 2;
    const bool odd_count = (radix2_stage_count(chunk_last) - 2) % 2 != 0;
    for (int first = 0; first < n; first += chunk) {
        int block = 8;
        if (odd_count) {
            run_batch_stage(re, im, first, chunk, block);
            block *= 2;
        }
        for (; 2 * block <= chunk_last; block *= 4) {
            run_batch_stage_pair(re, im, first, chunk, block);
        }
    }
    for (int c = 2 * chunk_last; 2 * c <= last; c *= 4) run_batch_stage_pair(re, im, 0, n, c);
}

// The elements r, r + q, r + 2q, r + 3q (q = n/4) of a batch of lines in the
// caller's arrays: element r + e*q of the batch's first line at
// re + e * quarter_step, im + e * quarter_step, its `lines` lines contiguous
// (BATCH, fewer in a last batch).
struct QuarterElements {
    double* re;
    double* im;
    std::ptrdiff_t quarter_step;
    int lines;
};

// How many of lanes g .. g + 3 hold lines of the batch: 0 .. LANES. FULL: the
// batch has BATCH lines, known at compile time, so that a full batch moves whole
// lane groups without a test.
template <bool FULL>
[[gnu::always_inline]] inline int lanes_of_lines(const QuarterElements& at, int g) {
    if constexpr (FULL) return LANES;
    const int count = at.lines - g;
    return count < LANES ? count : LANES;
}

// Writes lanes g .. g + 3 of element r + e*q, those of lines of the batch only.
template <bool FULL>
[[gnu::always_inline]] inline void store_element(const QuarterElements& at, int e, int g,
                                                 const Lanes& value_re, const Lanes& value_im) {
    const int count = lanes_of_lines<FULL>(at, g);
    store_first_lanes(at.re + e * at.quarter_step + g, value_re, count);
    store_first_lanes(at.im + e * at.quarter_step + g, value_im, count);
}

// Reads lanes g .. g + 3 of element r + e*q (zero in the lanes past the batch's
// lines, which are never read), divided for the inverse as its step before the
// stages does: re / n and (-im) / n.
template <bool FULL, bool INVERSE>
[[gnu::always_inline]] inline void load_element(const QuarterElements& at, int e, int g,
                                                double side, Lanes& value_re, Lanes& value_im) {
    const int count = lanes_of_lines<FULL>(at, g);
    load_first_lanes(value_re, at.re + e * at.quarter_step + g, count);
    load_first_lanes(value_im, at.im + e * at.quarter_step + g, count);
    if constexpr (INVERSE) {
        value_re = value_re / side;
        value_im = (-value_im) / side;
    }
}

// The last two stages (block sizes n/2 and n) of batch buffer `from` for rows
// r, r + q, r + 2q, r + 3q, which these stages take to outputs r, r + q, r + 2q,
// r + 3q, written to the caller's elements (imaginary parts negated for the
// inverse, its step after the stages).
template <bool FULL, bool INVERSE>
[[gnu::always_inline]] inline void write_back_last_stages(BatchRows re, int n, int r,
                                                          const QuarterElements& out) {
    BatchRows im = stage_im(re);
    const int h = n / 4;
    // The last two stages are the stage pair of n/2 and n, with the twiddles of k = r.
    const double* w = pair_twiddles(n / 2) + PAIR_TWIDDLES * r;
    const int line_count = FULL ? BATCH : out.lines;
    for (int g = 0; g < line_count; g += LANES) {
        Lanes r0, i0, r1, i1, r2, i2, r3, i3;
        batch_pair_outputs(re, im, r, r + h, g, w[PAIR_FIRST_LOW], w[PAIR_FIRST_LOW + 1],
                           w[PAIR_FIRST_HIGH], w[PAIR_FIRST_HIGH + 1], r0, i0, r1, i1);
        batch_pair_outputs(re, im, r + 2 * h, r + 3 * h, g, w[PAIR_FIRST_LOW],
                           w[PAIR_FIRST_LOW + 1], w[PAIR_FIRST_HIGH], w[PAIR_FIRST_HIGH + 1], r2,
                           i2, r3, i3);
        // Output r + e*h of the second stage, from the pair (even, odd), with the twiddle at
        // offset `at` of the group.
        const auto write_output = [&](const Lanes& even_re, const Lanes& even_im,
                                      const Lanes& odd_re, const Lanes& odd_im, int e, int at)
            __attribute__((always_inline)) {
            Lanes out_re, out_im;
            butterfly_output(even_re, even_im, odd_re, odd_im, w[at], w[at + 1], out_re, out_im);
            if constexpr (INVERSE) out_im = -out_im;
            store_element<FULL>(out, e, g, out_re, out_im);
        };
        write_output(r0, i0, r2, i2, 0, PAIR_SECOND_0);
        write_output(r0, i0, r2, i2, 2, PAIR_SECOND_2);
        write_output(r1, i1, r3, i3, 1, PAIR_SECOND_1);
        write_output(r1, i1, r3, i3, 3, PAIR_SECOND_3);
    }
}

// The first two stages (block sizes 2 and 4) of the caller's elements r, r + q,
// r + 2q, r + 3q, which in bit-reversed order are rows 4j, 4j + 2, 4j + 1, 4j + 3
// (4j = bit_reversed[r]) and which these stages take to those four rows of
// batch buffer `to`, as run_first_line_stages does for a line.
template <bool FULL, bool INVERSE>
[[gnu::always_inline]] inline void gather_first_stages(const QuarterElements& in, BatchRows re,
                                                       int n, int r) {
    BatchRows im = stage_im(re);
    const int row = bit_reversed[r];
    const double side = static_cast<double>(n);
    const double* cos2 = twiddle_cos;  // block size 2: offset 0
    const double* sin2 = twiddle_sin;
    const double* cos4 = twiddle_cos + 2;  // block size 4: offset 2
    const double* sin4 = twiddle_sin + 2;
    const int line_count = FULL ? BATCH : in.lines;
    for (int g = 0; g < line_count; g += LANES) {
        // Rows 4j .. 4j + 3 are the elements r, r + 2q, r + q, r + 3q.
        Lanes x0, y0, x1, y1, x2, y2, x3, y3;
        load_element<FULL, INVERSE>(in, 0, g, side, x0, y0);
        load_element<FULL, INVERSE>(in, 2, g, side, x1, y1);
        load_element<FULL, INVERSE>(in, 1, g, side, x2, y2);
        load_element<FULL, INVERSE>(in, 3, g, side, x3, y3);
        // Block size 2: pairs (0, 1) and (2, 3).
        Lanes a0, b0, a1, b1, a2, b2, a3, b3;
        butterfly_output(x0, y0, x1, y1, cos2[0], sin2[0], a0, b0);
        butterfly_output(x0, y0, x1, y1, cos2[1], sin2[1], a1, b1);
        butterfly_output(x2, y2, x3, y3, cos2[0], sin2[0], a2, b2);
        butterfly_output(x2, y2, x3, y3, cos2[1], sin2[1], a3, b3);
        // Block size 4: pairs (0, 2) and (1, 3).
        Lanes out_re, out_im;
        butterfly_output(a0, b0, a2, b2, cos4[0], sin4[0], out_re, out_im);
        store_batch_row(re, im, row, g, out_re, out_im);
        butterfly_output(a1, b1, a3, b3, cos4[1], sin4[1], out_re, out_im);
        store_batch_row(re, im, row + 1, g, out_re, out_im);
        butterfly_output(a0, b0, a2, b2, cos4[2], sin4[2], out_re, out_im);
        store_batch_row(re, im, row + 2, g, out_re, out_im);
        butterfly_output(a1, b1, a3, b3, cos4[3], sin4[3], out_re, out_im);
        store_batch_row(re, im, row + 3, g, out_re, out_im);
    }
}

// Moves row batches between the caller's arrays and the stage buffers, with the
// stages that need only four elements of a line at once: batch `first` is the
// lines first .. first + BATCH - 1 (the last batch only up to line `lines` - 1),
// whose elements i lie contiguously at i * stride + first. Lane groups past the
// last line keep whatever the buffer held; they are transformed but never
// written back. Writing back batch `done` from buffer `from` (its last two
// stages) and gathering batch `next` into buffer `to` (its first two stages)
// share one sweep over r < n/4, which visits the pages of the elements r, r + q,
// r + 2q, r + 3q once for both (a negative batch: none). Successive sweeps
// alternate their direction, so that each starts on the pages whose address
// translations the last one left cached.
template <bool INVERSE>
[[gnu::always_inline]] inline void move_row_batches(double* re, double* im, int stride, int n,
                                                    int lines, int done, BatchRows from, int next,
                                                    BatchRows to, bool descending) {
    const int quarter = n / 4;
    const std::ptrdiff_t quarter_step = static_cast<std::ptrdiff_t>(quarter) * stride;
    const auto lines_of = [lines](int first) {
        return lines - first < BATCH ? lines - first : BATCH;
    };
    const int done_lines = done >= 0 ? lines_of(done) : 0;
    const int next_lines = next >= 0 ? lines_of(next) : 0;
    for (int step = 0; step < quarter; ++step) {
        const int r = descending ? quarter - 1 - step : step;
        const std::ptrdiff_t element = static_cast<std::ptrdiff_t>(r) * stride;
        if (done >= 0) {
            const QuarterElements out{re + element + done, im + element + done, quarter_step,
                                      done_lines};
            if (done_lines == BATCH) {
                write_back_last_stages<true, INVERSE>(from, n, r, out);
            } else {
                write_back_last_stages<false, INVERSE>(from, n, r, out);
            }
        }
        if (next >= 0) {
            const QuarterElements in{re + element + next, im + element + next, quarter_step,
                                     next_lines};
            if (next_lines == BATCH) {
                gather_first_stages<true, INVERSE>(in, to, n, r);
            } else {
                gather_first_stages<false, INVERSE>(in, to, n, r);
            }
        }
    }
}

// The inverse's step before the stages of a line of n points: re / n and (-im) / n.
void scale_for_inverse(double* re, double* im, int n) {
    const double side = static_cast<double>(n);
    for (int i = 0; i < n; ++i) {
        re[i] = re[i] / side;
        im[i] = (-im[i]) / side;
    }
}

// The inverse's step after the stages: -im for the `count` values of im.
void negate_for_inverse(double* im, int count) {
    for (int i = 0; i < count; ++i) im[i] = -im[i];
}

// Calls body(length) with n as a compile-time constant (std::integral_constant) for
// every length of the vector kernels, VECTOR_LINE_MIN to RADIX2_LENGTH_MAX, so
// that each length gets kernels with fixed loop counts and twiddle offsets.
template <int N = VECTOR_LINE_MIN, typename Body>
[[gnu::always_inline]] inline void with_fixed_length(int n, const Body& body) {
    if constexpr (N < RADIX2_LENGTH_MAX) {
        if (n != N) {
            with_fixed_length<2 * N>(n, body);
            return;
        }
    }
    body(std::integral_constant<int, N>{});
}

}  // namespace

bool is_radix2_length(int n) {
    return n >= 1 && n <= RADIX2_LENGTH_MAX && (n & (n - 1)) == 0;
}

void radix2_reverse_order(double* re, double* im, int n) {
    if (!is_radix2_length(n)) return;
    prepare_reversal(n);
    swap_into_reversed_order(re, im, n);
}

void radix2_transform_line(double* re, double* im, int n, bool inverse) {
    if (!is_radix2_length(n)) return;
    if (inverse) scale_for_inverse(re, im, n);
    prepare_twiddles(n);
    prepare_reversal(n);
    if (n >= VECTOR_LINE_MIN) {
        with_fixed_length(
            n, [=](auto length) __attribute__((always_inline)) {
                run_kernel([=]() __attribute__((always_inline)) {
                    transform_vector_line<length()>(re, im, line_stage);
                });
            });
    } else {
        swap_into_reversed_order(re, im, n);
        run_kernel([=]() __attribute__((always_inline)) { run_scalar_line_stages(re, im, n); });
    }
    if (inverse) negate_for_inverse(im, n);
}

// All columns of one length in one kernel call per task: the tables, the
// length's kernel and the instruction set are chosen once, not once per column.
void radix2_transform_columns(double* re, double* im, int column_stride, int n, int columns,
                              bool inverse, int workers) {
    if (!is_radix2_length(n) || columns < 1 || column_stride < n) return;
    const auto column = [column_stride](double* values, int x) {
        return values + static_cast<std::ptrdiff_t>(x) * column_stride;
    };
    if (n < VECTOR_LINE_MIN) {
        for (int x = 0; x < columns; ++x) {
            radix2_transform_line(column(re, x), column(im, x), n, inverse);
        }
        return;
    }
    prepare_twiddles(n);
    prepare_reversal(n);
    workers = prepare_stage_buffers(workers);
    // Tasks of whole columns, several for each thread, so that a thread slowed by
    // other work leaves its share to the others.
    const int per_task = workers == 1 ? columns : (columns + 8 * workers - 1) / (8 * workers);
    const int tasks = (columns + per_task - 1) / per_task;
    run_tasks(tasks, workers, [=](int task, int worker) {
        const int first = task * per_task;
        const int end = first + per_task < columns ? first + per_task : columns;
        double* const line = worker_buffers[worker].line;
        if (inverse) {
            for (int x = first; x < end; ++x) scale_for_inverse(column(re, x), column(im, x), n);
        }
        with_fixed_length(
            n, [=](auto length) __attribute__((always_inline)) {
                run_kernel([=]() __attribute__((always_inline)) {
                    for (int x = first; x < end; ++x) {
                        transform_vector_line<length()>(column(re, x), column(im, x), line);
                    }
                });
            });
        if (inverse) {
            for (int x = first; x < end; ++x) negate_for_inverse(column(im, x), n);
        }
    });
}

namespace {

// The rows of radix2_transform_rows with the stage buffers of one thread: the
// batches of lines first, first + BATCH, ... below `end`.
void transform_row_batches(double* re, double* im, int column_stride, int n, int lines, int first,
                           int end, bool inverse, const StageBuffers& buffers) {
    run_kernel([=]() __attribute__((always_inline)) {
        if (inverse) {
            move_row_batches<true>(re, im, column_stride, n, lines, -1, buffers.batch(0), first,
                                   buffers.batch(0), false);
        } else {
            move_row_batches<false>(re, im, column_stride, n, lines, -1, buffers.batch(0), first,
                                    buffers.batch(0), false);
        }
    });
    for (int batch = first; batch < end; batch += BATCH) {
        const int b = ((batch - first) / BATCH) % 2;
        const BatchRows current = buffers.batch(b);
        const BatchRows other = buffers.batch(1 - b);
        run_kernel([=]() __attribute__((always_inline)) { run_middle_batch_stages(current, n); });
        const int next = batch + BATCH < end ? batch + BATCH : -1;
        run_kernel([=]() __attribute__((always_inline)) {
            if (inverse) {
                move_row_batches<true>(re, im, column_stride, n, lines, batch, current, next, other,
                                       b == 0);
            } else {
                move_row_batches<false>(re, im, column_stride, n, lines, batch, current, next,
                                        other, b == 0);
            }
        });
    }
}

}  // namespace

// Data flow. Lines are taken BATCH at a time into a stage buffer, element i of
// line l at [bit_reversed[i]][l], and the stages run on all lanes at once; row i
// of the buffer then goes back to element i of its line. Example with n = 32 and
// the work area of transform.h: the first
// batch holds the lines y = 0..15, read as the contiguous runs of column x from
// element 0 to 15, and element [1][3] (x = 1, y = 3) lands in
// row 16, lane 3 of the first buffer (1 = 00001 reversed is 10000). The
// first two stages are made on the way in, from the four elements r, r + 8,
// r + 16, r + 24 that they combine, and the last two on the way out, into the
// same four elements; the stages between them run in the buffer. Each lane sees
// exactly the arithmetic of radix2_transform_line on its line. While one buffer
// is transformed the other waits; then the finished batch goes back and the
// next one comes in, in one sweep over r. A last batch of fewer than BATCH
// lines fills only its first lanes. With several threads, each task is a run
// of whole batches with the two buffers of the thread that takes it.
void radix2_transform_rows(double* re, double* im, int column_stride, int n, int lines,
                           bool inverse, int workers) {
    if (!is_radix2_length(n) || n < BATCH || lines < 1 || column_stride < lines) return;
    prepare_twiddles(n);
    prepare_reversal(n);
    const int batches = (lines + BATCH - 1) / BATCH;
    workers = prepare_stage_buffers(workers);
    // One run of whole batches for each thread: a task's first batch comes in and
    // its last goes back with nothing beside them, and runs of two or four batches
    // took the pass at 1024 x 1024 on 8 threads from 0.8 to 1.0 and 1.2 ms.
    const int per_task = (batches + workers - 1) / workers;
    const int tasks = (batches + per_task - 1) / per_task;
    run_tasks(tasks, workers, [=](int task, int worker) {
        const int first = task * per_task * BATCH;
        const int end = first + per_task * BATCH < lines ? first + per_task * BATCH : lines;
        transform_row_batches(re, im, column_stride, n, lines, first, end, inverse,
                              worker_buffers[worker]);
    });
}
