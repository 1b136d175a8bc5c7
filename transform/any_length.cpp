#include "transform/any_length.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "exact_math/exact_arithmetic.h"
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

namespace {

// The longest FFT: the convolution length of the longest line.
constexpr int FFT_LENGTH_MAX = convolution_length(ANY_LENGTH_MAX);
static_assert(FFT_LENGTH_MAX >= ANY_LENGTH_MAX);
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

// The stage buffers, LANE_* of a batch of LANES lines (Lanes values) and LINE_* of one line
// (doubles), sizes in values. A buffer holds the real parts of its values, then the imaginary
// parts IMAG_OFFSET values further on. A stage reads and writes streams that lie a power of two
// apart; the offsets put the parts of the buffers at different places modulo 4 KiB, so those
// streams do not all compete for the same cache sets.
constexpr int LANE_IMAG_OFFSET = FFT_LENGTH_MAX + 16;  // +512 bytes
constexpr int LANE_STAGE_BUFFER_SIZE = 2 * LANE_IMAG_OFFSET;
constexpr int LANE_BUFFER_COUNT = 2;
constexpr int LINE_IMAG_OFFSET = FFT_LENGTH_MAX + 64;  // +512 bytes
constexpr int LINE_STAGE_BUFFER_SIZE = 2 * LINE_IMAG_OFFSET;
alignas(64) Lanes lane_buffers[LANE_BUFFER_COUNT * LANE_STAGE_BUFFER_SIZE];
alignas(64) double line_buffers[2 * LINE_STAGE_BUFFER_SIZE];

Lanes* lane_buffer(int index) {
    return lane_buffers + index * LANE_STAGE_BUFFER_SIZE;
}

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

// A decimation stage of radix R on the blocks of `length`, in place. The twiddle
// w^(r*j) of length L is entry r*j*(M/L) of the table of length M.
template <typename T, int R, bool IN_TIME>
[[gnu::always_inline]] inline void run_stage_in_place(T* x, int length) {
    const int m = length / R;
    const int blocks = fft_length / length;
    double w_re[RADIX_MAX];
    double w_im[RADIX_MAX];
    for (int j = 0; j < m; ++j) {
        gather_twiddles<R>(j * blocks, w_re, w_im);
        butterflies_in_place<T, R, IN_TIME>(x + j, m, length, blocks, w_re, w_im);
    }
}

template <typename T, bool IN_TIME>
[[gnu::always_inline]] inline void run_radix_in_place(T* x, int radix, int length) {
    with_radix(
        radix, [&](auto r) __attribute__((always_inline)) {
            run_stage_in_place<T, decltype(r)::value, IN_TIME>(x, length);
        });
}

// The whole first FFT in place, without the products around it (for the filter).
template <typename T>
[[gnu::always_inline]] inline void run_fft_in_frequency(T* x) {
    int length = fft_length;
    for (int stage = 0; stage < stage_count; ++stage) {
        run_radix_in_place<T, false>(x, stage_radix[stage], length);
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
// conj(X) * filter, and the first stage of the second FFT, block by block.
template <typename T, int R>
[[gnu::always_inline]] inline void run_filter_stage(T* x) {
    constexpr int imag = imag_offset<T>;
    for (int block = 0; block < fft_length; block += R) {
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

// Bluestein's transform of the table_side values of x, in place.
template <typename T>
[[gnu::always_inline]] inline void convolve(T* x) {
    run_chirp_stage(x);
    const int last = stage_count - 1;
    int length = fft_length / 2;
    for (int stage = 1; stage < last; ++stage) {
        run_radix_in_place<T, false>(x, stage_radix[stage], length);
        length /= stage_radix[stage];
    }
    with_radix(
        stage_radix[last], [&](auto r) __attribute__((always_inline)) {
            run_filter_stage<T, decltype(r)::value>(x);
        });
    for (int stage = last - 1; stage >= 1; --stage) {
        length *= stage_radix[stage];
        run_radix_in_place<T, true>(x, stage_radix[stage], length);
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

// The transforms of a batch of LANES lines and of one line, in the variant of
// the kernels that this process runs (lanes.h).
Lanes* transform_lane_batch(Lanes* start, Lanes* spare) {
    Lanes* result = nullptr;
    run_kernel([&]() __attribute__((always_inline)) {
        result = transform_values<Lanes>(start, spare);
    });
    return result;
}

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

// The factors around the forward transform that make it the inverse, which is
// conj(forward(conj(x))) / n; all 1 for the forward transform.
struct LineScaling {
    double load_im;   // factor of the imaginary parts going in
    double store_re;  // factors of the parts coming out
    double store_im;
};

LineScaling scaling_for(bool inverse, int n) {
    if (!inverse) return {1.0, 1.0, 1.0};
    return {-1.0, 1.0 / n, -1.0 / n};
}

// The caller's array, stored column by column: element [x][y] at
// re[x * stride + y] and im[x * stride + y].
struct Square {
    double* re;
    double* im;
    int stride;
    double* re_column(int x) const { return re + static_cast<std::ptrdiff_t>(x) * stride; }
    double* im_column(int x) const { return im + static_cast<std::ptrdiff_t>(x) * stride; }
};

// The imaginary parts [x0 .. x0+COLUMNS-1][0 .. height-1] as bit patterns ORed together,
// the columns read side by side so that several streams of memory are in flight.
template <int COLUMNS>
std::uint64_t imaginary_bits(const double* im, int column_stride, int x0, int height) {
    std::uint64_t bits = 0;
    for (int y = 0; y < height; ++y) {
        for (int c = 0; c < COLUMNS; ++c) {
            std::uint64_t value;
            std::memcpy(&value, &im[static_cast<std::ptrdiff_t>(x0 + c) * column_stride + y],
                        sizeof value);
            bits |= value;
        }
    }
    return bits;
}

}  // namespace

// The ORed bit patterns have no bit but the sign.
bool any_length_imaginary_parts_zero(const double* im, int column_stride, int width, int height) {
    constexpr int STREAMS = 4;
    int x0 = 0;
    for (; x0 + STREAMS <= width; x0 += STREAMS) {
        if ((imaginary_bits<STREAMS>(im, column_stride, x0, height) << 1) != 0) return false;
    }
    for (; x0 < width; ++x0) {
        if ((imaginary_bits<1>(im, column_stride, x0, height) << 1) != 0) return false;
    }
    return true;
}

namespace {

// Stands in for the columns past the edge of an odd width.
// Not const: zero and writable, it takes no room in the program file.
double zero_column[ANY_LENGTH_MAX] = {};

// Transforms the columns 0 .. width-1, each of n elements, LANES columns per
// batch, one column at a time in the copies: the columns lie 16 KiB apart, so
// several at once would compete for the same cache sets.
void transform_columns(const Square& square, int n, int width, LineScaling scaling) {
    Lanes* const in = lane_buffer(0);
    for (int x0 = 0; x0 < width; x0 += LANES) {
        const int lanes = width - x0 < LANES ? width - x0 : LANES;
        for (int b = 0; b < LANES; ++b) {
            const double* const re = b < lanes ? square.re_column(x0 + b) : zero_column;
            const double* const im = b < lanes ? square.im_column(x0 + b) : zero_column;
            for (int y = 0; y < n; ++y) {
                in[y][b] = re[y];
                in[y + LANE_IMAG_OFFSET][b] = im[y] * scaling.load_im;
            }
        }
        const Lanes* const out = transform_lane_batch(in, lane_buffer(1));
        for (int b = 0; b < lanes; ++b) {
            for (int y = 0; y < n; ++y) {
                square.re_column(x0 + b)[y] = out[y][b] * scaling.store_re;
                square.im_column(x0 + b)[y] = out[y + LANE_IMAG_OFFSET][b] * scaling.store_im;
            }
        }
    }
}

// Lane b of to[y], y = 0 .. n-1, from columns[b][y]: four columns side by side,
// four values of each at a time through a 4 x 4 transpose. Moves values only.
[[gnu::always_inline]] inline void gather_four_columns(const double* const (&columns)[LANES], int n,
                                                       Lanes* to) {
    int y = 0;
    for (; y + LANES <= n; y += LANES) {
        Lanes c0, c1, c2, c3;
        load_lanes(c0, columns[0] + y);
        load_lanes(c1, columns[1] + y);
        load_lanes(c2, columns[2] + y);
        load_lanes(c3, columns[3] + y);
        transpose_lanes(c0, c1, c2, c3);
        to[y] = c0;
        to[y + 1] = c1;
        to[y + 2] = c2;
        to[y + 3] = c3;
    }
    for (; y < n; ++y) {
        for (int b = 0; b < LANES; ++b) to[y][b] = columns[b][y];
    }
}

// The columns a = 2 * (p0 + b) and a + 1 of the real column pairs of one batch,
// v = 0 .. rows-1, from the transform z of the lines a + i*(a + 1) (lane b):
//   a_re = (Z[v] + Z[-v]).re * half_re, a_im = (Z[v] - Z[-v]).im * half_im,
//   b_re = (Z[v] + Z[-v]).im * half_re, b_im = (Z[-v] - Z[v]).re * half_im,
// the same operations on every lane at once; a 4 x 4 transpose then turns four
// values of v into four consecutive values of each column.
struct RealPairColumns {
    double* a_re[LANES];
    double* a_im[LANES];
    double* b_re[LANES];
    double* b_im[LANES];
};

[[gnu::always_inline]] inline void store_transposed(double* const (&columns)[LANES], int v,
                                                    Lanes (&values)[LANES]) {
    transpose_lanes(values[0], values[1], values[2], values[3]);
    for (int b = 0; b < LANES; ++b) store_lanes(columns[b] + v, values[b]);
}

[[gnu::always_inline]] inline void split_real_pairs(const Lanes* z, int n, int rows, double half_re,
                                                    double half_im, const RealPairColumns& out) {
    constexpr int imag = LANE_IMAG_OFFSET;
    int v = 0;
    for (; v + LANES <= rows; v += LANES) {
        Lanes a_re[LANES], a_im[LANES], b_re[LANES], b_im[LANES];
        for (int t = 0; t < LANES; ++t) {
            const int at = v + t;
            const int mirror = at == 0 ? 0 : n - at;
            a_re[t] = (z[at] + z[mirror]) * half_re;
            a_im[t] = (z[at + imag] - z[mirror + imag]) * half_im;
            b_re[t] = (z[at + imag] + z[mirror + imag]) * half_re;
            b_im[t] = (z[mirror] - z[at]) * half_im;
        }
        store_transposed(out.a_re, v, a_re);
        store_transposed(out.a_im, v, a_im);
        store_transposed(out.b_re, v, b_re);
        store_transposed(out.b_im, v, b_im);
    }
    for (; v < rows; ++v) {
        const int mirror = v == 0 ? 0 : n - v;
        for (int b = 0; b < LANES; ++b) {
            out.a_re[b][v] = (z[v][b] + z[mirror][b]) * half_re;
            out.a_im[b][v] = (z[v + imag][b] - z[mirror + imag][b]) * half_im;
            out.b_re[b][v] = (z[v + imag][b] + z[mirror + imag][b]) * half_re;
            out.b_im[b][v] = (z[mirror][b] - z[v][b]) * half_im;
        }
    }
}

// Transforms the real columns 0 .. width-1, each of n elements, two at a time:
// columns a and b as the one line z = a + i*b, whose transform Z gives
// A[v] = (Z[v] + conj(Z[-v])) / 2 and B[v] = (Z[v] - conj(Z[-v])) / (2i). Only
// v = 0 .. n/2 is stored. A batch whose four lanes all hold two columns of the
// array is copied in and out four columns at a time; the last, partial batch
// column by column.
void transform_real_columns(const Square& square, int n, int width, LineScaling scaling) {
    const int pairs = (width + 1) / 2;
    const int rows = n / 2 + 1;
    const double half_re = 0.5 * scaling.store_re;
    const double half_im = 0.5 * scaling.store_im;
    Lanes* const in = lane_buffer(0);
    for (int p0 = 0; p0 < pairs; p0 += LANES) {
        // Lane b holds columns 2 * (p0 + b) and the one after it, or zeros past the
        // edge.
        const double* a_columns[LANES];
        const double* b_columns[LANES];
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            a_columns[b] = a_column < width ? square.re_column(a_column) : zero_column;
            b_columns[b] = a_column + 1 < width ? square.re_column(a_column + 1) : zero_column;
        }
        run_kernel([&]() __attribute__((always_inline)) {
            gather_four_columns(a_columns, n, in);
            gather_four_columns(b_columns, n, in + LANE_IMAG_OFFSET);
        });
        const Lanes* const z = transform_lane_batch(in, lane_buffer(1));
        if (2 * (p0 + LANES) <= width) {
            RealPairColumns out;
            for (int b = 0; b < LANES; ++b) {
                const int a_column = 2 * (p0 + b);
                out.a_re[b] = square.re_column(a_column);
                out.a_im[b] = square.im_column(a_column);
                out.b_re[b] = square.re_column(a_column + 1);
                out.b_im[b] = square.im_column(a_column + 1);
            }
            run_kernel([&]() __attribute__((always_inline)) {
                split_real_pairs(z, n, rows, half_re, half_im, out);
            });
            continue;
        }
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            if (a_column >= width) break;
            double* const a_re = square.re_column(a_column);
            double* const a_im = square.im_column(a_column);
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                a_re[v] = (z[v][b] + z[mirror][b]) * half_re;
                a_im[v] = (z[v + LANE_IMAG_OFFSET][b] - z[mirror + LANE_IMAG_OFFSET][b]) * half_im;
            }
            if (a_column + 1 >= width) break;
            double* const b_re = square.re_column(a_column + 1);
            double* const b_im = square.im_column(a_column + 1);
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                b_re[v] = (z[v + LANE_IMAG_OFFSET][b] + z[mirror + LANE_IMAG_OFFSET][b]) * half_re;
                b_im[v] = (z[mirror][b] - z[v][b]) * half_im;
            }
        }
    }
}

// Rows transformed per sweep over x. Each x of a sweep is another page of the
// work area, so a wide group means few sweeps, and few misses of the address
// translation cache, per row.
constexpr int ROW_GROUP = 8 * LANES;
constexpr int ROW_GROUP_BATCHES = ROW_GROUP / LANES;
constexpr int LINE_VALUES = 64 / sizeof(double);  // doubles per cache line
static_assert(ROW_GROUP % LINE_VALUES == 0);

// The rows of one group between the sweeps: batch b, real parts [b][0][x] and
// imaginary parts [b][1][x].
alignas(64) Lanes row_strip[ROW_GROUP_BATCHES][2][ANY_LENGTH_MAX];

// How far ahead the sweeps ask for the lines of the work area: no hardware
// prefetcher follows a stride of a page or more.
constexpr int PREFETCH_DISTANCE = 16;

// Transforms the rows v0 .. v0 + count - 1 (count <= ROW_GROUP), each of n
// elements x = 0 .. n-1, which lie side by side for each x: one sweep reads them
// all into the strip, each batch of LANES rows is transformed there, and one
// sweep writes them all back. The array is taken by value, so that its pointers
// and stride stay in registers while the sweeps store through them.
[[gnu::always_inline]] inline void transform_row_group_body(const Square square, int n, int v0,
                                                            int count, LineScaling scaling) {
    const int batches = (count + LANES - 1) / LANES;
    auto lanes_of = [count](int b) {
        return count - b * LANES < LANES ? count - b * LANES : LANES;
    };
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&square.re_column(x + PREFETCH_DISTANCE)[v0 + line]);
                __builtin_prefetch(&square.im_column(x + PREFETCH_DISTANCE)[v0 + line]);
            }
        }
        for (int b = 0; b < batches; ++b) {
            load_first_lanes(row_strip[b][0][x], &square.re_column(x)[v0 + b * LANES], lanes_of(b));
            load_first_lanes(row_strip[b][1][x], &square.im_column(x)[v0 + b * LANES], lanes_of(b));
        }
    }
    Lanes* const in = lane_buffer(0);
    for (int b = 0; b < batches; ++b) {
        for (int x = 0; x < n; ++x) {
            in[x] = row_strip[b][0][x];
            in[x + LANE_IMAG_OFFSET] = row_strip[b][1][x] * scaling.load_im;
        }
        const Lanes* const out = transform_lane_batch(in, lane_buffer(1));
        for (int x = 0; x < n; ++x) {
            row_strip[b][0][x] = out[x] * scaling.store_re;
            row_strip[b][1][x] = out[x + LANE_IMAG_OFFSET] * scaling.store_im;
        }
    }
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&square.re_column(x + PREFETCH_DISTANCE)[v0 + line], 1);
                __builtin_prefetch(&square.im_column(x + PREFETCH_DISTANCE)[v0 + line], 1);
            }
        }
        for (int b = 0; b < batches; ++b) {
            store_first_lanes(&square.re_column(x)[v0 + b * LANES], row_strip[b][0][x],
                              lanes_of(b));
            store_first_lanes(&square.im_column(x)[v0 + b * LANES], row_strip[b][1][x],
                              lanes_of(b));
        }
    }
}

void transform_row_group(const Square& square, int n, int v0, int count, LineScaling scaling) {
    const Square by_value = square;
    run_kernel([=]() __attribute__((always_inline)) {
        transform_row_group_body(by_value, n, v0, count, scaling);
    });
}

// Transforms the rows v = 0 .. rows-1, each of n elements, in groups that end
// where a 64-byte line of the real parts ends.
void transform_rows(const Square& square, int n, int rows, LineScaling scaling) {
    const int lead = static_cast<int>(reinterpret_cast<std::uintptr_t>(square.re) / sizeof(double) %
                                      LINE_VALUES);
    for (int v0 = 0; v0 < rows;) {
        int end = v0 + ROW_GROUP - (v0 + lead) % LINE_VALUES;
        if (end > rows) end = rows;
        transform_row_group(square, n, v0, end - v0, scaling);
        v0 = end;
    }
}

// The rows v > height/2 of the transform of a real width x height image, from
// the rows below them: F[u][v] = conj(F[(width - u) % width][height - v]).
void fill_conjugate_rows(const Square& square, int width, int height) {
    for (int u = 0; u < width; ++u) {
        const int mirror_u = u == 0 ? 0 : width - u;
        for (int v = height / 2 + 1; v < height; ++v) {
            square.re_column(u)[v] = square.re_column(mirror_u)[height - v];
            square.im_column(u)[v] = -square.im_column(mirror_u)[height - v];
        }
    }
}

// The elements v > height/2 of the transforms of real columns, from those below
// them: G[x][v] = conj(G[x][height - v]).
void fill_conjugate_columns(const Square& square, int width, int height) {
    for (int x = 0; x < width; ++x) {
        double* const re = square.re_column(x);
        double* const im = square.im_column(x);
        for (int v = height / 2 + 1; v < height; ++v) {
            re[v] = re[height - v];
            im[v] = -im[height - v];
        }
    }
}

bool fits(int length, int count, int column_stride, int stride_need) {
    return length >= 1 && length <= ANY_LENGTH_MAX && count >= 1 && count <= ANY_LENGTH_MAX &&
           column_stride >= stride_need;
}

}  // namespace

void any_length_transform_line(double* re, double* im, int n, bool inverse) {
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

// Data flow. A complex array: LANES columns at a time are copied into a batch,
// transformed and copied back; then the rows, up to ROW_GROUP at a time, the
// same way through the row strip. A real array (imaginary parts all zero), for
// example 5 x 5: the column pairs (0, 1), (2, 3) and (4, zero) are three complex
// lines of one batch; their transforms give columns 0 .. 4 at v = 0, 1, 2 (real
// and imaginary parts); rows 0, 1 and 2 are transformed; then row 3 is
// F[u][3] = conj(F[(5 - u) % 5][2]) and row 4 is F[u][4] = conj(F[(5 - u) % 5][1]).
// A width x height array has columns of height and rows of width elements; the
// tables of each length are made when its pass begins.
void any_length_transform_2d(double* re, double* im, int column_stride, int width, int height,
                             bool inverse) {
    if (!fits(width, height, column_stride, height)) return;
    const Square square{re, im, column_stride};
    const bool real = any_length_imaginary_parts_zero(im, column_stride, width, height);
    prepare_tables(height);
    const LineScaling down = scaling_for(inverse, height);
    if (real) {
        transform_real_columns(square, height, width, down);
    } else {
        transform_columns(square, height, width, down);
    }
    prepare_tables(width);
    const LineScaling across = scaling_for(inverse, width);
    if (real) {
        transform_rows(square, width, height / 2 + 1, across);
        fill_conjugate_rows(square, width, height);
    } else {
        transform_rows(square, width, height, across);
    }
}

void any_length_transform_columns(double* re, double* im, int column_stride, int n, int count,
                                  bool inverse) {
    if (!fits(n, count, column_stride, n)) return;
    const Square square{re, im, column_stride};
    prepare_tables(n);
    const LineScaling scaling = scaling_for(inverse, n);
    if (any_length_imaginary_parts_zero(im, column_stride, count, n)) {
        transform_real_columns(square, n, count, scaling);
        fill_conjugate_columns(square, count, n);
    } else {
        transform_columns(square, n, count, scaling);
    }
}

void any_length_transform_rows(double* re, double* im, int column_stride, int n, int count,
                               bool inverse, bool of_real_image) {
    if (!fits(n, count, column_stride, count)) return;
    const Square square{re, im, column_stride};
    prepare_tables(n);
    if (of_real_image) {
        transform_rows(square, n, count / 2 + 1, scaling_for(inverse, n));
        fill_conjugate_rows(square, n, count);
    } else {
        transform_rows(square, n, count, scaling_for(inverse, n));
    }
}
