#include "powerspec/any_length.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "powerspec/transform.h"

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
// length M >= 2n - 1 by two forward FFTs of length M, the inverse FFT being
// conj(FFT(conj(.))) / M.

namespace {

constexpr int LANES = 4;

constexpr bool is_smooth(int n) {
    while (n % 2 == 0) n /= 2;
    while (n % 3 == 0) n /= 3;
    while (n % 5 == 0) n /= 5;
    return n == 1;
}

// The length of the cyclic convolution for a line of n: the smallest multiple
// of 8 of the form 2^a * 3^b * 5^c that is at least 2n - 1.
constexpr int convolution_length(int n) {
    int m = 2 * n - 1;
    while (m % 8 != 0 || !is_smooth(m)) ++m;
    return m;
}

// The longest FFT: the convolution length of the longest line.
constexpr int FFT_LENGTH_MAX = convolution_length(TRANSFORM_SIDE_MAX);
static_assert(FFT_LENGTH_MAX >= TRANSFORM_SIDE_MAX);
// One stage per factor at most, and every factor is at least 2.
constexpr int STAGE_COUNT_MAX = 12;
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
double chirp_re[TRANSFORM_SIDE_MAX];  // c[k] = exp(-i*pi*k^2 / n)
double chirp_im[TRANSFORM_SIDE_MAX];
double filter_re[FFT_LENGTH_MAX];  // conj(FFT of conj(c[j]), j wrapped to M) / M
double filter_im[FFT_LENGTH_MAX];

// One value of each of the LANES lines of a batch.
using Lanes = double __attribute__((vector_size(LANES * sizeof(double))));

// The stage buffers. A buffer holds the real parts of its values, then the
// imaginary parts IMAG_OFFSET values further on. A stage reads and writes streams
// that lie a power of two apart; the offsets put the parts of the buffers at
// different places modulo 4 KiB, so those streams do not all compete for the
// same cache sets.
constexpr int LANE_IMAG_OFFSET = FFT_LENGTH_MAX + 16;  // +512 bytes
constexpr int LANE_BUFFER_SIZE = 2 * LANE_IMAG_OFFSET;
constexpr int LANE_BUFFER_COUNT = 2;
constexpr int LINE_IMAG_OFFSET = FFT_LENGTH_MAX + 64;  // +512 bytes
constexpr int LINE_BUFFER_SIZE = 2 * LINE_IMAG_OFFSET;
alignas(64) Lanes lane_buffers[LANE_BUFFER_COUNT * LANE_BUFFER_SIZE];
alignas(64) double line_buffers[2 * LINE_BUFFER_SIZE];

Lanes* lane_buffer(int index) {
    return lane_buffers + index * LANE_BUFFER_SIZE;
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

// y[i] + i*y[i + I] = (re + i*im) * (wr + i*wi).
template <typename T>
[[gnu::always_inline]] inline void store_rotated(T* __restrict y, int i, const T& re, const T& im,
                                                 double wr, double wi) {
    constexpr int I = imag_offset<T>;
    y[i] = re * wr - im * wi;
    y[i + I] = re * wi + im * wr;
}

// The four outputs of a radix-4 butterfly on a0 .. a3, output r at
// y[r * count + i], turned by (w_re[r], w_im[r]).
template <typename T>
[[gnu::always_inline]] inline void radix4_outputs(T* __restrict y, int count, int i, const T& a0r,
                                                  const T& a0i, const T& a1r, const T& a1i,
                                                  const T& a2r, const T& a2i, const T& a3r,
                                                  const T& a3i, const double* w_re,
                                                  const double* w_im) {
    constexpr int I = imag_offset<T>;
    const T t0r = a0r + a2r, t0i = a0i + a2i;
    const T t1r = a0r - a2r, t1i = a0i - a2i;
    const T t2r = a1r + a3r, t2i = a1i + a3i;
    const T t3r = a1r - a3r, t3i = a1i - a3i;
    y[i] = t0r + t2r;
    y[i + I] = t0i + t2i;
    store_rotated(y + count, i, t1r + t3i, t1i - t3r, w_re[1], w_im[1]);
    store_rotated(y + 2 * count, i, t0r - t2r, t0i - t2i, w_re[2], w_im[2]);
    store_rotated(y + 3 * count, i, t1r - t3i, t1i + t3r, w_re[3], w_im[3]);
}

// The butterflies of one j: input t at x + t * in_step, output r at y + r * count,
// multiplied by the twiddle (w_re[r], w_im[r]); `count` contiguous values each.
template <typename T, int R>
[[gnu::always_inline]] inline void butterflies(const T* __restrict x, int in_step, T* __restrict y,
                                               const double* w_re, const double* w_im, int count) {
    constexpr int I = imag_offset<T>;
    const T* __restrict x0 = x;
    const T* __restrict x1 = x + in_step;
    T* __restrict y0 = y;
    T* __restrict y1 = y + count;
    if constexpr (R == 2) {
        for (int i = 0; i < count; ++i) {
            const T a0r = x0[i], a0i = x0[i + I];
            const T a1r = x1[i], a1i = x1[i + I];
            y0[i] = a0r + a1r;
            y0[i + I] = a0i + a1i;
            store_rotated(y1, i, a0r - a1r, a0i - a1i, w_re[1], w_im[1]);
        }
    } else if constexpr (R == 3) {
        const T* __restrict x2 = x + 2 * in_step;
        T* __restrict y2 = y + 2 * count;
        for (int i = 0; i < count; ++i) {
            const T a0r = x0[i], a0i = x0[i + I];
            const T a1r = x1[i], a1i = x1[i + I];
            const T a2r = x2[i], a2i = x2[i + I];
            const T t1r = a1r + a2r, t1i = a1i + a2i;
            const T t2r = (a1r - a2r) * SIN_THIRD, t2i = (a1i - a2i) * SIN_THIRD;
            const T ur = a0r - 0.5 * t1r, ui = a0i - 0.5 * t1i;
            y0[i] = a0r + t1r;
            y0[i + I] = a0i + t1i;
            store_rotated(y1, i, ur + t2i, ui - t2r, w_re[1], w_im[1]);
            store_rotated(y2, i, ur - t2i, ui + t2r, w_re[2], w_im[2]);
        }
    } else if constexpr (R == 4) {
        const T* __restrict x2 = x + 2 * in_step;
        const T* __restrict x3 = x + 3 * in_step;
        for (int i = 0; i < count; ++i) {
            radix4_outputs(y, count, i, x0[i], x0[i + I], x1[i], x1[i + I], x2[i], x2[i + I], x3[i],
                           x3[i + I], w_re, w_im);
        }
    } else {
        static_assert(R == 5);
        const T* __restrict x2 = x + 2 * in_step;
        const T* __restrict x3 = x + 3 * in_step;
        const T* __restrict x4 = x + 4 * in_step;
        T* __restrict y2 = y + 2 * count;
        T* __restrict y3 = y + 3 * count;
        T* __restrict y4 = y + 4 * count;
        for (int i = 0; i < count; ++i) {
            const T a0r = x0[i], a0i = x0[i + I];
            const T a1r = x1[i], a1i = x1[i + I];
            const T a2r = x2[i], a2i = x2[i + I];
            const T a3r = x3[i], a3i = x3[i + I];
            const T a4r = x4[i], a4i = x4[i + I];
            const T t1r = a1r + a4r, t1i = a1i + a4i;
            const T t2r = a2r + a3r, t2i = a2i + a3i;
            const T t3r = a1r - a4r, t3i = a1i - a4i;
            const T t4r = a2r - a3r, t4i = a2i - a3i;
            y0[i] = a0r + t1r + t2r;
            y0[i + I] = a0i + t1i + t2i;
            const T m1r = a0r + COS_FIFTH * t1r + COS_TWO_FIFTHS * t2r;
            const T m1i = a0i + COS_FIFTH * t1i + COS_TWO_FIFTHS * t2i;
            const T m2r = a0r + COS_TWO_FIFTHS * t1r + COS_FIFTH * t2r;
            const T m2i = a0i + COS_TWO_FIFTHS * t1i + COS_FIFTH * t2i;
            const T n1r = SIN_FIFTH * t3r + SIN_TWO_FIFTHS * t4r;
            const T n1i = SIN_FIFTH * t3i + SIN_TWO_FIFTHS * t4i;
            const T n2r = SIN_TWO_FIFTHS * t3r - SIN_FIFTH * t4r;
            const T n2i = SIN_TWO_FIFTHS * t3i - SIN_FIFTH * t4i;
            store_rotated(y1, i, m1r + n1i, m1i - n1r, w_re[1], w_im[1]);
            store_rotated(y2, i, m2r + n2i, m2i - n2r, w_re[2], w_im[2]);
            store_rotated(y3, i, m2r - n2i, m2i + n2r, w_re[3], w_im[3]);
            store_rotated(y4, i, m1r - n1i, m1i + n1r, w_re[4], w_im[4]);
        }
    }
}

// One stage of radix R over n-point sub-transforms interleaved with stride s,
// from x to y (see the top of the file). The twiddle w^(r*j) of length n is entry
// r*j*s of the table of length n*s.
template <typename T, int R>
[[gnu::always_inline]] inline void run_stage(const T* __restrict x, T* __restrict y, int n, int s) {
    const int m = n / R;
    double w_re[RADIX_MAX];
    double w_im[RADIX_MAX];
    for (int j = 0; j < m; ++j) {
        for (int r = 1; r < R; ++r) {
            w_re[r] = twiddle_re[r * j * s];
            w_im[r] = twiddle_im[r * j * s];
        }
        if (s == 1) {
            butterflies<T, R>(x + j, m, y + R * j, w_re, w_im, 1);
        } else {
            butterflies<T, R>(x + j * s, m * s, y + R * j * s, w_re, w_im, s);
        }
    }
}

// Stages first .. end-1 of the FFT of length fft_length, from `data`, with
// `spare` as the other buffer. Returns the buffer that holds the result: data
// after an even number of stages, spare after an odd one.
template <typename T>
[[gnu::always_inline]] inline T* run_stages(T* data, T* spare, int first, int end) {
    int n = fft_length;
    int s = 1;
    for (int stage = 0; stage < first; ++stage) {
        n /= stage_radix[stage];
        s *= stage_radix[stage];
    }
    for (int stage = first; stage < end; ++stage) {
        const int radix = stage_radix[stage];
        switch (radix) {
            case 2:
                run_stage<T, 2>(data, spare, n, s);
                break;
            case 3:
                run_stage<T, 3>(data, spare, n, s);
                break;
            case 4:
                run_stage<T, 4>(data, spare, n, s);
                break;
            default:
                run_stage<T, 5>(data, spare, n, s);
                break;
        }
        n /= radix;
        s *= radix;
        T* const done = spare;
        spare = data;
        data = done;
    }
    return data;
}

template <typename T>
[[gnu::always_inline]] inline T* run_fft(T* data, T* spare) {
    return run_stages(data, spare, 0, stage_count);
}

// The convolution of Bluestein's method runs on M = fft_length, a multiple of 8
// of at least 2n - 1, whose stages are radix 4 first and radix 2 last. Those two
// stages are merged with the products around them and with each other:

// Stage 0 of the first FFT, its input k being x[k] * c[k] for k < n and zero from
// n on. As n <= M/2, inputs 2 and 3 of every butterfly are zero, and input 1 is
// for j < n - M/4.
template <typename T>
[[gnu::always_inline]] inline void run_chirp_stage(const T* __restrict x, T* __restrict y) {
    constexpr int I = imag_offset<T>;
    const int m = fft_length / 4;
    const int n = table_side;
    for (int j = 0; j < m; ++j) {
        const T a0r = x[j] * chirp_re[j] - x[j + I] * chirp_im[j];
        const T a0i = x[j] * chirp_im[j] + x[j + I] * chirp_re[j];
        T a1r{}, a1i{};
        if (j + m < n) {
            a1r = x[j + m] * chirp_re[j + m] - x[j + m + I] * chirp_im[j + m];
            a1i = x[j + m] * chirp_im[j + m] + x[j + m + I] * chirp_re[j + m];
        }
        T* __restrict out = y + 4 * j;
        out[0] = a0r + a1r;
        out[I] = a0i + a1i;
        store_rotated(out, 1, a0r + a1i, a0i - a1r, twiddle_re[j], twiddle_im[j]);
        store_rotated(out, 2, a0r - a1r, a0i - a1i, twiddle_re[2 * j], twiddle_im[2 * j]);
        store_rotated(out, 3, a0r - a1i, a0i + a1r, twiddle_re[3 * j], twiddle_im[3 * j]);
    }
}

// The last stage of the first FFT (radix 2, no twiddles: X[q] = x[q] + x[q + M/2],
// X[q + M/2] = x[q] - x[q + M/2]) and stage 0 of the second, whose input k is
// conj(X[k]) * filter[k]. Butterfly j of stage 0 reads X at j + t*M/4, the
// outputs of the radix-2 butterflies j and j + M/4.
template <typename T>
[[gnu::always_inline]] inline void run_filter_stage(const T* __restrict x, T* __restrict y) {
    constexpr int I = imag_offset<T>;
    const int m = fft_length / 4;
    double w_re[RADIX_MAX];
    double w_im[RADIX_MAX];
    T ar[4], ai[4];
    for (int j = 0; j < m; ++j) {
        const T sum_low_r = x[j] + x[j + 2 * m], sum_low_i = x[j + I] + x[j + 2 * m + I];
        const T dif_low_r = x[j] - x[j + 2 * m], dif_low_i = x[j + I] - x[j + 2 * m + I];
        const T sum_high_r = x[j + m] + x[j + 3 * m];
        const T sum_high_i = x[j + m + I] + x[j + 3 * m + I];
        const T dif_high_r = x[j + m] - x[j + 3 * m];
        const T dif_high_i = x[j + m + I] - x[j + 3 * m + I];
        const T spectrum_r[4] = {sum_low_r, sum_high_r, dif_low_r, dif_high_r};
        const T spectrum_i[4] = {sum_low_i, sum_high_i, dif_low_i, dif_high_i};
        for (int t = 0; t < 4; ++t) {
            const int k = j + t * m;
            ar[t] = spectrum_r[t] * filter_re[k] + spectrum_i[t] * filter_im[k];
            ai[t] = spectrum_r[t] * filter_im[k] - spectrum_i[t] * filter_re[k];
        }
        for (int r = 1; r < 4; ++r) {
            w_re[r] = twiddle_re[r * j];
            w_im[r] = twiddle_im[r * j];
        }
        radix4_outputs(y + 4 * j, 1, 0, ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3],
                       w_re, w_im);
    }
}

// The last stage (radix 2, no twiddles) of the second FFT in place, only for the
// outputs k < n, which become c[k] * conj(W[k]).
template <typename T>
[[gnu::always_inline]] inline void run_unchirp_stage(T* __restrict x) {
    constexpr int I = imag_offset<T>;
    const int half = fft_length / 2;
    for (int k = 0; k < table_side; ++k) {
        const T wr = x[k] + x[k + half];
        const T wi = x[k + I] + x[k + half + I];
        store_rotated(x, k, wr, -wi, chirp_re[k], chirp_im[k]);
    }
}

// The transform of the table_side values in `start`, with `spare` as the other
// buffer (both of LANE_BUFFER_SIZE or LINE_BUFFER_SIZE). Returns the buffer that
// holds the result, start or spare.
template <typename T>
[[gnu::always_inline]] inline T* transform_values(T* start, T* spare) {
    if (!uses_chirp) return run_fft<T>(start, spare);

    run_chirp_stage(start, spare);
    T* const almost = run_stages(spare, start, 1, stage_count - 1);
    T* const other = almost == start ? spare : start;
    run_filter_stage(almost, other);
    T* const product = run_stages(other, almost, 1, stage_count - 1);
    run_unchirp_stage(product);
    return product;
}

// The transforms of a batch and of one line, also compiled for AVX2 and chosen
// when the program loads.
__attribute__((target_clones("avx2", "default"))) Lanes* transform_batch(Lanes* start,
                                                                         Lanes* spare) {
    return transform_values<Lanes>(start, spare);
}

__attribute__((target_clones("avx2", "default"))) double* transform_line(double* start,
                                                                         double* spare) {
    return transform_values<double>(start, spare);
}

// Radices for a 2^a * 3^b * 5^c length: fours, a two, threes, fives.
void plan_stages(int length) {
    stage_count = 0;
    int rest = length;
    while (rest % 4 == 0) {
        stage_radix[stage_count++] = 4;
        rest /= 4;
    }
    if (rest % 2 == 0) {
        stage_radix[stage_count++] = 2;
        rest /= 2;
    }
    while (rest % 3 == 0) {
        stage_radix[stage_count++] = 3;
        rest /= 3;
    }
    while (rest % 5 == 0) {
        stage_radix[stage_count++] = 5;
        rest /= 5;
    }
}

// Radices for a convolution length (a multiple of 8): a four first, a two last.
void plan_convolution_stages(int length) {
    plan_stages(length / 8);
    for (int stage = stage_count; stage > 0; --stage) stage_radix[stage] = stage_radix[stage - 1];
    stage_radix[0] = 4;
    stage_radix[stage_count + 1] = 2;
    stage_count += 2;
}

// Every twiddle from its own angle 2*pi*t/length (no accumulation); the upper
// half as conjugates of the lower, which is exact.
void fill_twiddles(int length) {
    for (int t = 0; 2 * t <= length; ++t) {
        const double angle = 2.0 * std::numbers::pi * t / length;
        twiddle_re[t] = std::cos(angle);
        twiddle_im[t] = -std::sin(angle);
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
        const long long turn = static_cast<long long>(k) * k % (2LL * n);
        const bool upper = turn > n;
        const double angle =
            std::numbers::pi * static_cast<double>(upper ? 2LL * n - turn : turn) / n;
        chirp_re[k] = std::cos(angle);
        chirp_im[k] = upper ? std::sin(angle) : -std::sin(angle);
    }
}

// The convolution filter conj(c[j]) for -n < j < n, wrapped to length M,
// transformed, conjugated and divided by M.
void fill_filter(int n, int m) {
    constexpr int I = LINE_IMAG_OFFSET;
    double* const line = line_buffers;
    for (int i = 0; i < m; ++i) {
        line[i] = 0.0;
        line[i + I] = 0.0;
    }
    for (int k = 0; k < n; ++k) {
        line[k] = chirp_re[k];
        line[k + I] = -chirp_im[k];
        if (k > 0) {
            line[m - k] = chirp_re[k];
            line[m - k + I] = -chirp_im[k];
        }
    }
    const double* const spectrum = run_fft<double>(line, line_buffers + LINE_BUFFER_SIZE);
    for (int i = 0; i < m; ++i) {
        filter_re[i] = spectrum[i] / m;
        filter_im[i] = -spectrum[i + I] / m;
    }
}

void prepare_tables(int n) {
    if (n == table_side) return;
    uses_chirp = !is_smooth(n);
    if (uses_chirp) {
        fft_length = convolution_length(n);
        plan_convolution_stages(fft_length);
    } else {
        fft_length = n;
        plan_stages(fft_length);
    }
    fill_twiddles(fft_length);
    if (uses_chirp) {
        fill_chirp(n);
        fill_filter(n, fft_length);
    }
    table_side = n;
}

// How a direction is applied around the forward transform: the inverse is
// conj(forward(conj(x))) / n.
struct Direction {
    double load_im;   // factor of the imaginary parts going in
    double store_re;  // factors of the parts coming out
    double store_im;
};

Direction direction_for(int direction, int n) {
    if (direction != FFT_INVERSE) return {1.0, 1.0, 1.0};
    return {-1.0, 1.0 / n, -1.0 / n};
}

// The bit patterns of work_im[x0 .. x0+COLUMNS-1][0 .. n-1] ORed together, the
// columns read side by side so that several streams of memory are in flight.
template <int COLUMNS>
std::uint64_t imaginary_bits(int x0, int n) {
    std::uint64_t bits = 0;
    for (int y = 0; y < n; ++y) {
        for (int c = 0; c < COLUMNS; ++c) {
            std::uint64_t value;
            std::memcpy(&value, &work_im[x0 + c][y], sizeof value);
            bits |= value;
        }
    }
    return bits;
}

// Whether work_im is zero (or negative zero) over the square: the ORed bit
// patterns have no bit but the sign.
bool imaginary_parts_zero(int n) {
    constexpr int STREAMS = 4;
    int x0 = 0;
    for (; x0 + STREAMS <= n; x0 += STREAMS) {
        if ((imaginary_bits<STREAMS>(x0, n) << 1) != 0) return false;
    }
    for (; x0 < n; ++x0) {
        if ((imaginary_bits<1>(x0, n) << 1) != 0) return false;
    }
    return true;
}

constexpr int I = LANE_IMAG_OFFSET;

// Stands in for the columns past the edge of an odd side.
const double zero_column[TRANSFORM_SIDE_MAX] = {};

// `count` values from `from` into the lanes of `to`, the others zero.
void load_lanes(Lanes& to, const double* from, int count) {
    if (count == LANES) {
        std::memcpy(&to, from, sizeof to);
        return;
    }
    to = Lanes{};
    for (int b = 0; b < count; ++b) to[b] = from[b];
}

// The first `count` lanes of `from` to `to`.
void store_lanes(double* to, const Lanes& from, int count) {
    if (count == LANES) {
        std::memcpy(to, &from, sizeof from);
        return;
    }
    for (int b = 0; b < count; ++b) to[b] = from[b];
}

// Transforms every column of the work area, LANES columns per batch, one column
// at a time in the copies: the columns lie 16 KiB apart, so several at once
// would compete for the same cache sets.
void transform_columns(int n, Direction d) {
    Lanes* const in = lane_buffer(0);
    for (int x0 = 0; x0 < n; x0 += LANES) {
        const int lanes = n - x0 < LANES ? n - x0 : LANES;
        for (int b = 0; b < LANES; ++b) {
            const double* const re = b < lanes ? work_re[x0 + b] : zero_column;
            const double* const im = b < lanes ? work_im[x0 + b] : zero_column;
            for (int y = 0; y < n; ++y) {
                in[y][b] = re[y];
                in[y + I][b] = im[y] * d.load_im;
            }
        }
        const Lanes* const out = transform_batch(in, lane_buffer(1));
        for (int b = 0; b < lanes; ++b) {
            for (int y = 0; y < n; ++y) {
                work_re[x0 + b][y] = out[y][b] * d.store_re;
                work_im[x0 + b][y] = out[y + I][b] * d.store_im;
            }
        }
    }
}

// Transforms the columns of a real work area two at a time: columns a and b as
// the one line z = a + i*b, whose transform Z gives A[v] = (Z[v] + conj(Z[-v])) / 2
// and B[v] = (Z[v] - conj(Z[-v])) / (2i). Only v = 0 .. n/2 is stored. Copies go
// column by column, as in transform_columns.
void transform_real_columns(int n, Direction d) {
    const int pairs = (n + 1) / 2;
    const int rows = n / 2 + 1;
    const double half_re = 0.5 * d.store_re;
    const double half_im = 0.5 * d.store_im;
    Lanes* const in = lane_buffer(0);
    for (int p0 = 0; p0 < pairs; p0 += LANES) {
        // Lane b holds columns 2 * (p0 + b) and the one after it, or zeros past the
        // edge.
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            const double* const a_values = a_column < n ? work_re[a_column] : zero_column;
            const double* const b_values = a_column + 1 < n ? work_re[a_column + 1] : zero_column;
            for (int y = 0; y < n; ++y) {
                in[y][b] = a_values[y];
                in[y + I][b] = b_values[y];
            }
        }
        const Lanes* const z = transform_batch(in, lane_buffer(1));
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            if (a_column >= n) break;
            double* const a_re = work_re[a_column];
            double* const a_im = work_im[a_column];
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                a_re[v] = (z[v][b] + z[mirror][b]) * half_re;
                a_im[v] = (z[v + I][b] - z[mirror + I][b]) * half_im;
            }
            if (a_column + 1 >= n) break;
            double* const b_re = work_re[a_column + 1];
            double* const b_im = work_im[a_column + 1];
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                b_re[v] = (z[v + I][b] + z[mirror + I][b]) * half_re;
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
alignas(64) Lanes row_strip[ROW_GROUP_BATCHES][2][TRANSFORM_SIDE_MAX];

// How far ahead the sweeps ask for the lines of the work area: no hardware
// prefetcher follows a stride of a page or more.
constexpr int PREFETCH_DISTANCE = 16;

// Transforms the rows v0 .. v0 + count - 1 (count <= ROW_GROUP), which lie side by
// side for each x: one sweep reads them all into the strip, each batch of LANES
// rows is transformed there, and one sweep writes them all back.
void transform_row_group(int n, int v0, int count, Direction d) {
    const int batches = (count + LANES - 1) / LANES;
    auto lanes_of = [count](int b) {
        return count - b * LANES < LANES ? count - b * LANES : LANES;
    };
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&work_re[x + PREFETCH_DISTANCE][v0 + line]);
                __builtin_prefetch(&work_im[x + PREFETCH_DISTANCE][v0 + line]);
            }
        }
        for (int b = 0; b < batches; ++b) {
            load_lanes(row_strip[b][0][x], &work_re[x][v0 + b * LANES], lanes_of(b));
            load_lanes(row_strip[b][1][x], &work_im[x][v0 + b * LANES], lanes_of(b));
        }
    }
    Lanes* const in = lane_buffer(0);
    for (int b = 0; b < batches; ++b) {
        for (int x = 0; x < n; ++x) {
            in[x] = row_strip[b][0][x];
            in[x + I] = row_strip[b][1][x] * d.load_im;
        }
        const Lanes* const out = transform_batch(in, lane_buffer(1));
        for (int x = 0; x < n; ++x) {
            row_strip[b][0][x] = out[x] * d.store_re;
            row_strip[b][1][x] = out[x + I] * d.store_im;
        }
    }
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&work_re[x + PREFETCH_DISTANCE][v0 + line], 1);
                __builtin_prefetch(&work_im[x + PREFETCH_DISTANCE][v0 + line], 1);
            }
        }
        for (int b = 0; b < batches; ++b) {
            store_lanes(&work_re[x][v0 + b * LANES], row_strip[b][0][x], lanes_of(b));
            store_lanes(&work_im[x][v0 + b * LANES], row_strip[b][1][x], lanes_of(b));
        }
    }
}

// Transforms the rows v = 0 .. rows-1 of the work area, in groups that end where
// a 64-byte line of work_re ends.
void transform_rows(int n, int rows, Direction d) {
    const int lead = static_cast<int>(reinterpret_cast<std::uintptr_t>(&work_re[0][0]) /
                                      sizeof(double) % LINE_VALUES);
    for (int v0 = 0; v0 < rows;) {
        int end = v0 + ROW_GROUP - (v0 + lead) % LINE_VALUES;
        if (end > rows) end = rows;
        transform_row_group(n, v0, end - v0, d);
        v0 = end;
    }
}

// The rows v > n/2 of the transform of a real image, from the rows below them.
void fill_conjugate_rows(int n) {
    for (int u = 0; u < n; ++u) {
        const int mirror_u = u == 0 ? 0 : n - u;
        for (int v = n / 2 + 1; v < n; ++v) {
            work_re[u][v] = work_re[mirror_u][n - v];
            work_im[u][v] = -work_im[mirror_u][n - v];
        }
    }
}

}  // namespace

void dft_any_length(double* re, double* im, int n, int direction) {
    if (n < 1 || n > TRANSFORM_SIDE_MAX) return;
    prepare_tables(n);
    const Direction d = direction_for(direction, n);
    double* const line = line_buffers;
    for (int k = 0; k < n; ++k) {
        line[k] = re[k];
        line[k + LINE_IMAG_OFFSET] = im[k] * d.load_im;
    }
    const double* const out = transform_line(line, line_buffers + LINE_BUFFER_SIZE);
    for (int k = 0; k < n; ++k) {
        re[k] = out[k] * d.store_re;
        im[k] = out[k + LINE_IMAG_OFFSET] * d.store_im;
    }
}

// Data flow. A complex work area: LANES columns at a time are copied into a
// batch, transformed and copied back; then the rows, up to ROW_GROUP at a time,
// the same way through the row strip. A real work area (work_im all zero), for
// example N = 5: the column pairs (0, 1), (2, 3) and (4, zero) are three complex
// lines of one batch; their transforms give columns 0 .. 4 at v = 0, 1, 2 (real
// and imaginary parts); rows 0, 1 and 2 are transformed; then row 3 is
// F[u][3] = conj(F[(5 - u) % 5][2]) and row 4 is F[u][4] = conj(F[(5 - u) % 5][1]).
void dft_2d_any_length(int direction) {
    const int n = work_side;
    if (n < 1 || n > TRANSFORM_SIDE_MAX) return;
    prepare_tables(n);
    const Direction d = direction_for(direction, n);
    if (imaginary_parts_zero(n)) {
        transform_real_columns(n, d);
        transform_rows(n, n / 2 + 1, d);
        fill_conjugate_rows(n);
    } else {
        transform_columns(n, d);
        transform_rows(n, n, d);
    }
}
