// The line transform of the any-length backend: its tables, stage buffers, the
// mixed-radix FFT and Bluestein's method, for one line or a batch of LANES lines.
// The two-dimensional passes are in any_length_2d.cpp.

#include <initializer_list>
#include <type_traits>

#include "exact_math/exact_arithmetic.h"
#include "transform/any_length.h"
#include "transform/any_length_lines.h"
#include "transform/lanes.h"
#include "transform/twiddle_angles.h"

// The FFT here is a self-sorting (Stockham) mixed-radix FFT. A stage of radix p
// turns s interleaved sub-transforms of length n into s * p of length n / p:
//
//   y[q + s*(p*j + r)] = w^(r*j) * sum over t < p of x[q + s*(j + t*n/p)] * exp(-2*pi*i*t*r/p)
//
// with w = exp(-2*pi*i/n), j < n/p and q < s. It starts with n = the length and
// s = 1 and ends with n = 1, the output in natural order. Example, length 6 as
// radix 2 then radix 3: the first stage makes y[2j] = x[j] + x[j+3] and
// y[2j+1] = w^j * (x[j] - x[j+3]) for j < 3, two interleaved length-3 lines; the
// second stage transforms both and leaves X[0..5] in order.
//
// The values are either one line (double) or a batch of LANES lines (Lanes, one
// value of each line), so that in a batch every operation works on all lines at
// once.
//
// Bluestein's method: with c[k] = exp(-i*pi*k^2/n), X[k] = c[k] * sum over m of
// (x[m] * c[m]) * conj(c[k-m]), a convolution; it is done as a cyclic one of
// length M >= 2n - 1 by two forward FFTs of length M (in place, see convolve),
// the inverse FFT being conj(FFT(conj(.))) / M.

namespace any_length_lines {

alignas(64) Lanes lane_buffers[LANE_BUFFER_COUNT * LANE_STAGE_BUFFER_SIZE];

namespace {

// One stage per factor at most, and every factor is at least 2.
constexpr int STAGE_COUNT_MAX = 18;
static_assert(FFT_LENGTH_MAX <= (1 << STAGE_COUNT_MAX));
constexpr int RADIX_MAX = 5;

// Tables of the current length n = table_side (0 before the first call).
int table_side = 0;
bool uses_chirp = false;  // n is not 2^a * 3^b * 5^c: Bluestein
int fft_length = 0;       // n, or the convolution length M
int stage_count = 0;
int stage_radix[STAGE_COUNT_MAX];
double twiddle_re[FFT_LENGTH_MAX];  // exp(-2*pi*i*t / fft_length)
double twiddle_im[FFT_LENGTH_MAX];
double chirp_re[ANY_LENGTH_MAX];  // c[k] = exp(-i*pi*k^2 / n)
double chirp_im[ANY_LENGTH_MAX];
double filter_re[FFT_LENGTH_MAX];  // conj(FFT of conj(c[j]), j wrapped to M) / M
double filter_im[FFT_LENGTH_MAX];

// The stage buffers of one line (doubles), laid out as those of a batch
// (any_length_lines.h), with the imaginary parts LINE_IMAG_OFFSET values on. A
// stage reads and writes streams that lie a power of two apart; the offset puts
// the parts at different places modulo 4 KiB, so those streams do not all compete
// for the same cache sets.
constexpr int LINE_IMAG_OFFSET = FFT_LENGTH_MAX + 64;  // +512 bytes
constexpr int LINE_STAGE_BUFFER_SIZE = 2 * LINE_IMAG_OFFSET;
alignas(64) double line_buffers[2 * LINE_STAGE_BUFFER_SIZE];

template <typename T>
constexpr int imag_offset = std::is_same_v<T, double> ? LINE_IMAG_OFFSET : LANE_IMAG_OFFSET;

// cos(2*pi/5), cos(4*pi/5), sin(2*pi/5), sin(4*pi/5) and sin(2*pi/3), to double
// precision.
constexpr double COS_FIFTH = 0.30901699437494742410;
constexpr double COS_TWO_FIFTHS = -0.80901699437494742410;
constexpr double SIN_FIFTH = 0.95105651629515357212;
constexpr double SIN_TWO_FIFTHS = 0.58778525229247312917;
constexpr double SIN_THIRD = 0.86602540378443864676;

// y[i] + i*y[i + imag] = (re + i*im) * (wr + i*wi).
template <typename T>
[[gnu::always_inline]] inline void store_rotated(T* __restrict y, int i, const T& re, const T& im,
                                                 double wr, double wi) {
    constexpr int imag = imag_offset<T>;
    y[i] = re * wr - im * wi;
    y[i + imag] = re * wi + im * wr;
}

// The R-point DFT b[r] = sum over t of a[t] * exp(-2*pi*i*t*r/R), real and
// imaginary parts apart.
template <typename T, int R>
[[gnu::always_inline]] inline void small_dft(const T* ar, const T* ai, T* br, T* bi) {
    if constexpr (R == 2) {
        br[0] = ar[0] + ar[1];
        bi[0] = ai[0] + ai[1];
        br[1] = ar[0] - ar[1];
        bi[1] = ai[0] - ai[1];
    } else if constexpr (R == 3) {
        const T t1r = ar[1] + ar[2], t1i = ai[1] + ai[2];
        const T t2r = (ar[1] - ar[2]) * SIN_THIRD, t2i = (ai[1] - ai[2]) * SIN_THIRD;
        const T ur = ar[0] - 0.5 * t1r, ui = ai[0] - 0.5 * t1i;
        br[0] = ar[0] + t1r;
        bi[0] = ai[0] + t1i;
        br[1] = ur + t2i;
        bi[1] = ui - t2r;
        br[2] = ur - t2i;
        bi[2] = ui + t2r;
    } else if constexpr (R == 4) {
        const T t0r = ar[0] + ar[2], t0i = ai[0] + ai[2];
        const T t1r = ar[0] - ar[2], t1i = ai[0] - ai[2];
        const T t2r = ar[1] + ar[3], t2i = ai[1] + ai[3];
        const T t3r = ar[1] - ar[3], t3i = ai[1] - ai[3];
        br[0] = t0r + t2r;
        bi[0] = t0i + t2i;
        br[1] = t1r + t3i;
        bi[1] = t1i - t3r;
        br[2] = t0r - t2r;
        bi[2] = t0i - t2i;
        br[3] = t1r - t3i;
        bi[3] = t1i + t3r;
    } else {
        static_assert(R == 5);
        const T t1r = ar[1] + ar[4], t1i = ai[1] + ai[4];
        const T t2r = ar[2] + ar[3], t2i = ai[2] + ai[3];
        const T t3r = ar[1] - ar[4], t3i = ai[1] - ai[4];
        const T t4r = ar[2] - ar[3], t4i = ai[2] - ai[3];
        const T m1r = ar[0] + COS_FIFTH * t1r + COS_TWO_FIFTHS * t2r;
        const T m1i = ai[0] + COS_FIFTH * t1i + COS_TWO_FIFTHS * t2i;
        const T m2r = ar[0] + COS_TWO_FIFTHS * t1r + COS_FIFTH * t2r;
        const T m2i = ai[0] + COS_TWO_FIFTHS * t1i + COS_FIFTH * t2i;
        const T n1r = SIN_FIFTH * t3r + SIN_TWO_FIFTHS * t4r;
        const T n1i = SIN_FIFTH * t3i + SIN_TWO_FIFTHS * t4i;
        const T n2r = SIN_TWO_FIFTHS * t3r - SIN_FIFTH * t4r;
        const T n2i = SIN_TWO_FIFTHS * t3i - SIN_FIFTH * t4i;
        br[0] = ar[0] + t1r + t2r;
        bi[0] = ai[0] + t1i + t2i;
        br[1] = m1r + n1i;
        bi[1] = m1i - n1r;
        br[2] = m2r + n2i;
        bi[2] = m2i - n2r;
        br[3] = m2r - n2i;
        bi[3] = m2i + n2r;
        br[4] = m1r - n1i;
        bi[4] = m1i + n1r;
    }
}

// The twiddles w^(r*j) of one j of a stage of radix R, r = 1 .. R-1: the entries r * step of the
// table of length fft_length, where step is j times the ratio of fft_length to the stage's length.
template <int R>
[[gnu::always_inline]] inline void gather_twiddles(int step, double* w_re, double* w_im) {
    for (int r = 1; r < R; ++r) {
        w_re[r] = twiddle_re[r * step];
        w_im[r] = twiddle_im[r * step];
    }
}

// Calls body(std::integral_constant<int, R>{}) for the radix R = radix (2, 3, 4 or 5): the one
// place where a stage's radix becomes a template argument.
template <typename Body>
[[gnu::always_inline]] inline void with_radix(int radix, Body&& body) {
    switch (radix) {
        case 2:
            body(std::integral_constant<int, 2>{});
            break;
        case 3:
            body(std::integral_constant<int, 3>{});
            break;
        case 4:
            body(std::integral_constant<int, 4>{});
            break;
        default:
            body(std::integral_constant<int, 5>{});
            break;
    }
}

// Stockham butterflies of one j: input t at x + t * in_step, output r at
// y + r * count, multiplied by the twiddle (w_re[r], w_im[r]); `count`
// contiguous values each.
template <typename T, int R>
[[gnu::always_inline]] inline void butterflies(const T* __restrict x, int in_step, T* __restrict y,
                                               const double* w_re, const double* w_im, int count) {
    constexpr int imag = imag_offset<T>;
    for (int i = 0; i < count; ++i) {
        T ar[RADIX_MAX], ai[RADIX_MAX], br[RADIX_MAX], bi[RADIX_MAX];
        for (int t = 0; t < R; ++t) {
            ar[t] = x[i + t * in_step];
            ai[t] = x[i + t * in_step + imag];
        }
        small_dft<T, R>(ar, ai, br, bi);
        y[i] = br[0];
        y[i + imag] = bi[0];
        for (int r = 1; r < R; ++r) store_rotated(y + r * count, i, br[r], bi[r], w_re[r], w_im[r]);
    }
}

// One Stockham stage of radix R over n-point sub-transforms interleaved with
// stride s, from x to y (see the top of the file). The twiddle w^(r*j) of length
// n is entry r*j*s of the table of length n*s.
template <typename T, int R>
[[gnu::always_inline]] inline void run_stage(const T* __restrict x, T* __restrict y, int n, int s) {
    const int m = n / R;
    double w_re[RADIX_MAX];
    double w_im[RADIX_MAX];
    for (int j = 0; j < m; ++j) {
        gather_twiddles<R>(j * s, w_re, w_im);
        butterflies<T, R>(x + j * s, m * s, y + R * j * s, w_re, w_im, s);
    }
}

// The Stockham FFT of length fft_length of `data`, with `spare` as the other
// buffer of the stages. Returns the buffer that holds the result: data after an
// even number of stages, spare after an odd one.
template <typename T>
[[gnu::always_inline]] inline T* run_fft(T* data, T* spare) {
    int n = fft_length;
    int s = 1;
    for (int stage = 0; stage < stage_count; ++stage) {
        const int radix = stage_radix[stage];
        with_radix(
            radix, [&](auto r) __attribute__((always_inline)) {
                run_stage<T, decltype(r)::value>(data, spare, n, s);
            });
        n /= radix;
        s *= radix;
        T* const done = spare;
        spare = data;
        data = done;
    }
    return data;
}

// The convolution of Bluestein's method works in place, in one buffer, with
// radix 2 first and then the radices of M/2. Its first FFT is a decimation in
// frequency without reordering: a stage of radix R on blocks of length L turns
// the values j + t*L/R (t < R) of every block into
//   value j + r*L/R = w^(r*j) * sum over t of value j + t*L/R * exp(-2*pi*i*t*r/R)
// with w = exp(-2*pi*i/L), and leaves the spectrum in digit-reversed order. The
// product with the filter (kept in that same order) does not care about the
// order, and the second FFT, a decimation in time with the stages in reverse
// order, takes it back to natural order:
//   value j + r*L/R = sum over t of w^(t*j) * value j + t*L/R * exp(-2*pi*i*t*r/R).
// Example, M = 4 as 2 * 2: the first FFT leaves X[0], X[2], X[1], X[3].

// The butterflies of one j of a decimation stage in place, over `count` blocks
// `stride` apart: input and output t at x + t * step; the twiddles multiply the
// outputs (in frequency) or the inputs (in time).
template <typename T, int R, bool IN_TIME>
[[gnu::always_inline]] inline void butterflies_in_place(T* x, int step, int stride, int count,
                                                        const double* w_re, const double* w_im) {
    constexpr int imag = imag_offset<T>;
    for (int i = 0; i < count; ++i) {
        T* const p = x + i * stride;
        T ar[RADIX_MAX], ai[RADIX_MAX], br[RADIX_MAX], bi[RADIX_MAX];
        ar[0] = p[0];
        ai[0] = p[imag];
        for (int t = 1; t < R; ++t) {
            const T re = p[t * step], im = p[t * step + imag];
            ar[t] = IN_TIME ? re * w_re[t] - im * w_im[t] : re;
            ai[t] = IN_TIME ? re * w_im[t] + im * w_re[t] : im;
        }
        small_dft<T, R>(ar, ai, br, bi);
        p[0] = br[0];
        p[imag] = bi[0];
        for (int r = 1; r < R; ++r) {
            if (IN_TIME) {
                p[r * step] = br[r];
                p[r * step + imag] = bi[r];
            } else {
                const T re = br[r], im = bi[r];
                p[r * step] = re * w_re[r] - im * w_im[r];
                p[r * step + imag] = re * w_im[r] + im * w_re[r];
            }
        }
    }
}

// A decimation stage of radix R on the blocks of `length` of the `span` values
// from x (a whole number of blocks), in place. The twiddle w^(r*j) of length L is
// entry r*j*(M/L) of the table of length M.
template <typename T, int R, bool IN_TIME>
[[gnu::always_inline]] inline void run_stage_in_place(T* x, int span, int length) {
    const int m = length / R;
    const int step = fft_length / length;
    const int blocks = span / length;
    double w_re[RADIX_MAX];
    double w_im[RADIX_MAX];
    for (int j = 0; j < m; ++j) {
        gather_twiddles<R>(j * step, w_re, w_im);
        butterflies_in_place<T, R, IN_TIME>(x + j, m, length, blocks, w_re, w_im);
    }
}

template <typename T, bool IN_TIME>
[[gnu::always_inline]] inline void run_radix_in_place(T* x, int span, int radix, int length) {
    with_radix(
        radix, [&](auto r) __attribute__((always_inline)) {
            run_stage_in_place<T, decltype(r)::value, IN_TIME>(x, span, length);
        });
}

// The whole first FFT in place, without the products around it (for the filter).
template <typename T>
[[gnu::always_inline]] inline void run_fft_in_frequency(T* x) {
    int length = fft_length;
    for (int stage = 0; stage < stage_count; ++stage) {
        run_radix_in_place<T, false>(x, fft_length, stage_radix[stage], length);
        length /= stage_radix[stage];
    }
}

// Stage 0 of the first FFT (radix 2 on the whole of M), its input k being
// x[k] * c[k] for k < n and zero from n on: since n <= M/2, value j + M/2 of the
// input is zero, and the outputs are a and w^j * a.
template <typename T>
[[gnu::always_inline]] inline void run_chirp_stage(T* x) {
    constexpr int imag = imag_offset<T>;
    const int half = fft_length / 2;
    const int n = table_side;
    for (int j = 0; j < half; ++j) {
        T ar{}, ai{};
        if (j < n) {
            ar = x[j] * chirp_re[j] - x[j + imag] * chirp_im[j];
            ai = x[j] * chirp_im[j] + x[j + imag] * chirp_re[j];
        }
        x[j] = ar;
        x[j + imag] = ai;
        store_rotated(x + half, j, ar, ai, twiddle_re[j], twiddle_im[j]);
    }
}

// The last stage of the first FFT (blocks of R values, no twiddles), the product
// conj(X) * filter, and the first stage of the second FFT, block by block, for
// the values start .. start+span-1.
template <typename T, int R>
[[gnu::always_inline]] inline void run_filter_stage(T* x, int start, int span) {
    constexpr int imag = imag_offset<T>;
    for (int block = start; block < start + span; block += R) {
        T ar[RADIX_MAX], ai[RADIX_MAX], br[RADIX_MAX], bi[RADIX_MAX];
        for (int t = 0; t < R; ++t) {
            ar[t] = x[block + t];
            ai[t] = x[block + t + imag];
        }
        small_dft<T, R>(ar, ai, br, bi);
        for (int t = 0; t < R; ++t) {
            const double fr = filter_re[block + t], fi = filter_im[block + t];
            ar[t] = br[t] * fr + bi[t] * fi;
            ai[t] = br[t] * fi - bi[t] * fr;
        }
        small_dft<T, R>(ar, ai, br, bi);
        for (int r = 0; r < R; ++r) {
            x[block + r] = br[r];
            x[block + r + imag] = bi[r];
        }
    }
}

// The last stage of the second FFT (radix 2 on the whole of M) for the outputs
// k < n only, which become c[k] * conj(W[k]).
template <typename T>
[[gnu::always_inline]] inline void run_unchirp_stage(T* x) {
    constexpr int imag = imag_offset<T>;
    const int half = fft_length / 2;
    for (int k = 0; k < table_side; ++k) {
        const T odd_r = x[k + half] * twiddle_re[k] - x[k + half + imag] * twiddle_im[k];
        const T odd_i = x[k + half] * twiddle_im[k] + x[k + half + imag] * twiddle_re[k];
        const T wr = x[k] + odd_r;
        const T wi = x[k + imag] + odd_i;
        store_rotated(x, k, wr, -wi, chirp_re[k], chirp_im[k]);
    }
}

// Values of a block that the stages from the middle of the convolution on take
// together, block by block (a batch's block of 1024 values is 64 KiB): from the
// first stage whose blocks are that short, every later stage of the first FFT,
// the filter and the stages of the second FFT up to that length only mix values
// of the same block. So each block goes through all of them while it is in the
// cache, instead of every stage streaming the whole buffer. Each value gets the
// same operations as stage by stage over the whole buffer.
template <typename T>
inline constexpr int CACHED_BLOCK_VALUES = std::is_same_v<T, double> ? 4096 : 1024;

// Bluestein's transform of the table_side values of x, in place.
template <typename T>
[[gnu::always_inline]] inline void convolve(T* x) {
    run_chirp_stage(x);
    const int last = stage_count - 1;
    int length = fft_length / 2;
    int inner = 1;  // the first stage taken block by block
    while (inner < last && length > CACHED_BLOCK_VALUES<T>) {
        run_radix_in_place<T, false>(x, fft_length, stage_radix[inner], length);
        length /= stage_radix[inner];
        ++inner;
    }
    for (int start = 0; start < fft_length; start += length) {
        T* const block = x + start;
        int part = length;
        for (int stage = inner; stage < last; ++stage) {
            run_radix_in_place<T, false>(block, length, stage_radix[stage], part);
            part /= stage_radix[stage];
        }
        with_radix(
            stage_radix[last], [&](auto r) __attribute__((always_inline)) {
                run_filter_stage<T, decltype(r)::value>(x, start, length);
            });
        for (int stage = last - 1; stage >= inner; --stage) {
            part *= stage_radix[stage];
            run_radix_in_place<T, true>(block, length, stage_radix[stage], part);
        }
    }
    for (int stage = inner - 1; stage >= 1; --stage) {
        length *= stage_radix[stage];
        run_radix_in_place<T, true>(x, fft_length, stage_radix[stage], length);
    }
    run_unchirp_stage(x);
}

// The transform of the table_side values in `start`, with `spare` as the other buffer (both of
// LANE_STAGE_BUFFER_SIZE or LINE_STAGE_BUFFER_SIZE). Returns the buffer that holds the result,
// start or spare.
template <typename T>
[[gnu::always_inline]] inline T* transform_values(T* start, T* spare) {
    if (!uses_chirp) return run_fft<T>(start, spare);
    convolve(start);
    return start;
}

}  // namespace

// The transform of a batch of LANES lines, in the variant of the kernels that
// this process runs (lanes.h).
Lanes* transform_lane_batch(Lanes* start, Lanes* spare) {
    Lanes* result = nullptr;
    run_kernel([&]() __attribute__((always_inline)) {
        result = transform_values<Lanes>(start, spare);
    });
    return result;
}

namespace {

// The same for one line.
double* transform_one_line(double* start, double* spare) {
    double* result = nullptr;
    run_kernel([&]() __attribute__((always_inline)) {
        result = transform_values<double>(start, spare);
    });
    return result;
}

// Radices for a 2^a * 3^b * 5^c length: fours, a two (at most one is left after the fours),
// threes, fives.
void plan_stages(int length) {
    stage_count = 0;
    int rest = length;
    for (const int radix : {4, 2, 3, 5}) {
        while (rest % radix == 0) {
            stage_radix[stage_count++] = radix;
            rest /= radix;
        }
    }
}

// Radices for a convolution length (even): a two, then those of half of it.
void plan_convolution_stages(int length) {
    plan_stages(length / 2);
    for (int stage = stage_count; stage > 0; --stage) stage_radix[stage] = stage_radix[stage - 1];
    stage_radix[0] = 2;
    stage_count += 1;
}

// Every twiddle from its own angle 2*pi*t/length (no accumulation); the upper
// half as conjugates of the lower, which is exact.
void fill_twiddles(int length) {
    static double angles[FFT_LENGTH_MAX / 2 + 1];  // static: too large for a thread's stack
    const int count = any_length_twiddle_angles(length, angles);
    for (int t = 0; t < count; ++t) {
        const CosSin w = twiddle_cos_sin(angles[t]);
        twiddle_re[t] = w.cosine;
        twiddle_im[t] = -w.sine;
    }
    for (int t = length / 2 + 1; t < length; ++t) {
        twiddle_re[t] = twiddle_re[length - t];
        twiddle_im[t] = -twiddle_im[length - t];
    }
}

// c[k] = exp(-i*pi*k^2/n), from k^2 reduced modulo 2n in integers so that the
// angle stays at most pi and keeps full precision.
void fill_chirp(int n) {
    for (int k = 0; k < n; ++k) {
        const ChirpAngle chirp = chirp_angle(k, n);
        const CosSin c = twiddle_cos_sin(chirp.angle);
        chirp_re[k] = c.cosine;
        chirp_im[k] = chirp.folded ? c.sine : -c.sine;
    }
}

// The convolution filter conj(c[j]) for -n < j < n, wrapped to length M,
// transformed by the first FFT (so in its digit-reversed order), conjugated and
// divided by M.
void fill_filter(int n, int m) {
    constexpr int imag = LINE_IMAG_OFFSET;
    double* const line = line_buffers;
    for (int i = 0; i < m; ++i) {
        line[i] = 0.0;
        line[i + imag] = 0.0;
    }
    for (int k = 0; k < n; ++k) {
        line[k] = chirp_re[k];
        line[k + imag] = -chirp_im[k];
        if (k > 0) {
            line[m - k] = chirp_re[k];
            line[m - k + imag] = -chirp_im[k];
        }
    }
    run_fft_in_frequency(line);
    for (int i = 0; i < m; ++i) {
        filter_re[i] = line[i] / m;
        filter_im[i] = -line[i + imag] / m;
    }
}

}  // namespace

void prepare_tables(int n) {
    if (n == table_side) return;
    uses_chirp = !is_smooth_length(n);
    fft_length = any_length_fft_length(n);
    if (uses_chirp) {
        plan_convolution_stages(fft_length);
    } else {
        plan_stages(fft_length);
    }
    fill_twiddles(fft_length);
    if (uses_chirp) {
        fill_chirp(n);
        fill_filter(n, fft_length);
    }
    table_side = n;
}

}  // namespace any_length_lines

void any_length_transform_line(double* re, double* im, int n, bool inverse) {
    using namespace any_length_lines;
    if (n < 1 || n > ANY_LENGTH_MAX) return;
    prepare_tables(n);
    const LineScaling scaling = scaling_for(inverse, n);
    double* const line = line_buffers;
    for (int k = 0; k < n; ++k) {
        line[k] = re[k];
        line[k + LINE_IMAG_OFFSET] = im[k] * scaling.load_im;
    }
    const double* const out = transform_one_line(line, line_buffers + LINE_STAGE_BUFFER_SIZE);
    for (int k = 0; k < n; ++k) {
        re[k] = out[k] * scaling.store_re;
        im[k] = out[k + LINE_IMAG_OFFSET] * scaling.store_im;
    }
}
