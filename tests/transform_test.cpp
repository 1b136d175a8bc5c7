#include "transform/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "exact_math/correctly_rounded.h"
#include "memory_pages/large_pages.h"
#include "parallel/parallel.h"
#include "tests/oracles/literal_fft.h"
#include "tests/oracles/transform_support.h"
#include "tests/test_support.h"
#include "transform/radix2.h"

namespace {

// A value around the used part of an array that the transform must leave alone.
constexpr double MARKER = -12345.678;
constexpr int GUARD = LINE_GUARD;

// The accuracy that transform.h promises, as a fraction of the largest output
// magnitude of the exact DFT: a few parts in 1e12 for powers of two (the
// residues of FFT_TWO_PI, up to about 6e-12 measured), 1e-13 for every other
// length.
double tolerance_for(int n) {
    return is_radix2_length(n) ? 1e-11 : 1e-13;
}

// The lengths that the sweeps below take every one of (against an O(n^2) exact
// DFT); the longer ones have cases of their own (large_shape_test.cpp).
constexpr int SWEEP_LENGTH_MAX = 2048;

std::vector<int> transform_lengths() {
    std::vector<int> lengths;
    for (int n = 1; n <= SWEEP_LENGTH_MAX; n *= 2) lengths.push_back(n);
    return lengths;
}

// The lengths of the round trip against the long-double tone: every length from 1 to
// SWEEP_LENGTH_MAX. Under qemu-user (EMULATED_SUITE: long double is software there, and each
// of its operations emulated) every length up to 64, then powers of two, primes (the largest
// prime side 1279, the largest prime 2039), 3- and 5-smooth lengths, lengths next to powers of
// two, and the largest side; the native builds run every length.
std::vector<int> round_trip_lengths() {
    std::vector<int> lengths;
#ifdef EMULATED_SUITE
    for (int n = 1; n <= 64; ++n) lengths.push_back(n);
    for (const int n :
         {96,   100,  101,  127,  128,  129,  243,  255,  256,  257,  300,  625,  729,
          1000, 1009, 1023, 1024, 1025, 1277, 1279, 1280, 1536, 2000, 2039, 2047, 2048}) {
        lengths.push_back(n);
    }
#else
    for (int n = 1; n <= SWEEP_LENGTH_MAX; ++n) lengths.push_back(n);
#endif
    return lengths;
}

// The work area [0..width-1][0..height-1] (`work` is work_re or work_im) as one
// array, x outer.
std::vector<double> save_work(const double* work, int width, int height) {
    std::vector<double> saved;
    saved.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::ptrdiff_t stride = work_stride();
    for (int x = 0; x < width; ++x) {
        saved.insert(saved.end(), work + x * stride, work + x * stride + height);
    }
    return saved;
}

void restore_work(double* work, const std::vector<double>& saved, int width, int height) {
    const auto column = static_cast<std::size_t>(height);
    const std::ptrdiff_t stride = work_stride();
    for (int x = 0; x < width; ++x) {
        std::memcpy(work + x * stride, &saved[static_cast<std::size_t>(x) * column],
                    sizeof(double) * column);
    }
}

// Random grey values in the real parts, zero imaginary parts, and markers in
// every value of the work arrays around the square (mark_around_work_shape).
void set_random_image(int side, std::mt19937& random) {
    std::uniform_int_distribution<int> grey(0, 255);
    set_work_shape(side, side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            work_re_at(x, y) = static_cast<double>(grey(random));
            work_im_at(x, y) = 0.0;
        }
    }
    mark_around_work_shape(MARKER);
}

// Runs fft_2d and `reference` on the same width x height work area and compares the bits.
void expect_2d_matches(void (*reference)(int direction), int width, int height, int direction) {
    const std::vector<double> input_re = save_work(work_re, width, height);
    const std::vector<double> input_im = save_work(work_im, width, height);
    reference(direction);
    const std::vector<double> expected_re = save_work(work_re, width, height);
    const std::vector<double> expected_im = save_work(work_im, width, height);
    restore_work(work_re, input_re, width, height);
    restore_work(work_im, input_im, width, height);
    fft_2d(direction);
    const int count = width * height;
    EXPECT_TRUE(same_bits(save_work(work_re, width, height).data(), expected_re.data(), count))
        << "re";
    EXPECT_TRUE(same_bits(save_work(work_im, width, height).data(), expected_im.data(), count))
        << "im";
    EXPECT_TRUE(marks_around_work_shape_intact(MARKER));
}

}  // namespace

TEST(Fft1d, SameBitsAsTheLiteralTransformForEveryLength) {
    std::mt19937 random(20240601);
    // Alternating lengths and directions also checks that nothing cached for one
    // length leaks into the next.
    for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
        for (const bool complex_input : {false, true}) {
            for (const int n : transform_lengths()) {
                SCOPED_TRACE(::testing::Message() << "n = " << n << ", direction " << direction
                                                  << (complex_input ? ", complex" : ", real"));
                Line fast = random_line(n, random, complex_input);
                Line literal = fast;
                fft_1d(fast.re.data(), fast.im.data(), n, direction);
                literal_fft_1d(literal.re.data(), literal.im.data(), n, direction);
                EXPECT_TRUE(same_bits(fast.re.data(), literal.re.data(), n)) << "re";
                EXPECT_TRUE(same_bits(fast.im.data(), literal.im.data(), n)) << "im";
                EXPECT_TRUE(guards_intact(fast, n));
            }
        }
    }
}

// Every length either backend serves: forward then inverse gives the line back,
// a unit value at index 1 becomes exp(-2*pi*i*k/n) (sign and order of the
// frequencies), every direction code but FFT_INVERSE gives the forward bits, and
// nothing behind the line is touched.
TEST(Fft1d, EveryLengthRoundTripsTakesItsDirectionCodesAndKeepsItsGuards) {
    std::mt19937 random(2048);
    for (const int n : round_trip_lengths()) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        Line line = random_line(n, random, true);
        const Line original = line;
        fft_1d(line.re.data(), line.im.data(), n, FFT_FORWARD);
        const Line forward = line;
        fft_1d(line.re.data(), line.im.data(), n, FFT_INVERSE);
        EXPECT_LE(relative_error(line.re.data(), line.im.data(), exact_values(original, n)),
                  tolerance_for(n));
        EXPECT_TRUE(guards_intact(line, n));

        for (const int direction : {0, 2, -2, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction);
            Line other = original;
            fft_1d(other.re.data(), other.im.data(), n, direction);
            ASSERT_TRUE(same_bits(other.re.data(), forward.re.data(), n));
            ASSERT_TRUE(same_bits(other.im.data(), forward.im.data(), n));
            ASSERT_TRUE(guards_intact(other, n));
        }

        Line tone = zero_line(n);
        tone.re[static_cast<std::size_t>(1 % n)] = 1.0;
        const std::vector<Exact> expected = exact_tone_dft(n);
        fft_1d(tone.re.data(), tone.im.data(), n, FFT_FORWARD);
        EXPECT_LE(relative_error(tone.re.data(), tone.im.data(), expected), tolerance_for(n));
        EXPECT_TRUE(guards_intact(tone, n));
    }
}

// Against the long-double DFT: powers of two, primes (up to 1279, the largest
// prime side), products of small primes; 1277 and 1279 share their convolution
// length, so tables kept from one must not be used for the other. Under qemu-user
// (EMULATED_SUITE, long double in software) a shorter table with the same kinds of
// lengths, 101 and 103 the pair that shares its convolution length.
TEST(Fft1d, MatchesTheLongDoubleDftForATableOfLengths) {
#ifdef EMULATED_SUITE
    const int lengths[] = {1,  2,   3,   4,   5,   6,   7,   8,   11,  12,   13,   16, 32,
                           64, 100, 101, 103, 128, 255, 256, 257, 300, 1279, 2048, 101};
#else
    const int lengths[] = {1,   2,    3,    4,    5,    6,    7,    8,    11,   12,
                           13,  16,   32,   64,   100,  101,  128,  255,  256,  257,
                           300, 1000, 1009, 1024, 1277, 1279, 1280, 2047, 2048, 1279};
#endif
    std::mt19937 random(1279);
    for (const int n : lengths) {
        for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
            for (const bool complex_input : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "n = " << n << ", direction " << direction
                                                  << (complex_input ? ", complex" : ", real"));
                Line line = random_line(n, random, complex_input);
                const std::vector<Exact> expected =
                    exact_dft(exact_values(line, n), direction == FFT_INVERSE);
                fft_1d(line.re.data(), line.im.data(), n, direction);
                EXPECT_LE(relative_error(line.re.data(), line.im.data(), expected),
                          tolerance_for(n));
                EXPECT_TRUE(guards_intact(line, n));
            }
        }
    }
}

// Calls outside the contracts leave the arrays as they were: lengths outside
// 1 .. TRANSFORM_SIDE_MAX, overlapping lines, and a reordering of anything but
// a power of two with its own stage count.
TEST(Fft1d, RefusedCallsLeaveTheArraysAlone) {
    std::mt19937 random(3);
    for (const int n : {TRANSFORM_SIDE_MAX + 1, 2 * TRANSFORM_SIDE_MAX, 0, -1, -2048, INT_MIN}) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        Line line = random_line(16, random, true);
        const Line input = line;
        fft_1d(line.re.data(), line.im.data(), n, FFT_FORWARD);
        fft_1d(line.re.data(), line.im.data(), n, FFT_INVERSE);
        reorder_for_butterflies(line.re.data(), line.im.data(), n, count_stages(n));
        EXPECT_TRUE(same_bits(line.re.data(), input.re.data(), 16 + GUARD));
        EXPECT_TRUE(same_bits(line.im.data(), input.im.data(), 16 + GUARD));
    }
    struct Overlap {
        int n;
        int im_offset;  // im = re + im_offset within one array
    };
    const Overlap overlaps[] = {{8, 0}, {8, 1}, {8, 7}, {8, -7}, {1000, 999}, {2048, -1}};
    for (const Overlap& c : overlaps) {
        SCOPED_TRACE(::testing::Message() << "n = " << c.n << ", im at re + " << c.im_offset);
        Line line = random_line(2 * c.n + 2, random, false);
        double* const re = line.re.data() + c.n;
        const Line input = line;
        fft_1d(re, re + c.im_offset, c.n, FFT_FORWARD);
        EXPECT_TRUE(same_bits(line.re.data(), input.re.data(), 2 * c.n + 2 + GUARD));
    }
    struct Reorder {
        int n;
        int stages;
    };
    const Reorder reorders[] = {{3, 1}, {6, 2}, {1000, 9}, {1280, 10}, {8, 2}, {8, 4}, {16, 0}};
    for (const Reorder& c : reorders) {
        SCOPED_TRACE(::testing::Message() << "reorder n = " << c.n << ", stages " << c.stages);
        Line line = random_line(c.n, random, true);
        const Line input = line;
        reorder_for_butterflies(line.re.data(), line.im.data(), c.n, c.stages);
        EXPECT_TRUE(same_bits(line.re.data(), input.re.data(), c.n + GUARD));
        EXPECT_TRUE(same_bits(line.im.data(), input.im.data(), c.n + GUARD));
    }
}

TEST(Fft1d, OneAndTwoPoints) {
    // n = 1: nothing to do in either direction.
    for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
        double re[1] = {3.25};
        double im[1] = {-1.5};
        fft_1d(re, im, 1, direction);
        EXPECT_EQ(re[0], 3.25);
        EXPECT_EQ(im[0], -1.5);
    }
    // n = 2: cos of the half turn is exactly -1, its sine about 7.93e-13, which
    // leaves a residue proportional to the other part of x[1].
    const double half_turn_sine = correctly_rounded_sin(FFT_TWO_PI / 2.0);
    ASSERT_EQ(correctly_rounded_cos(FFT_TWO_PI / 2.0), -1.0);
    ASSERT_NEAR(half_turn_sine, 7.93e-13, 0.01e-13);
    double re[2] = {3.0, 1.0};
    double im[2] = {1.0, 2.0};
    fft_1d(re, im, 2, FFT_FORWARD);
    EXPECT_EQ(re[0], 4.0);
    EXPECT_EQ(im[0], 3.0);
    EXPECT_EQ(re[1], 2.0 + half_turn_sine * 2.0);
    EXPECT_EQ(im[1], -1.0 - half_turn_sine * 1.0);
    EXPECT_NE(re[1], 2.0);
}

TEST(Fft1d, CountStages) {
    struct Case {
        int n;
        int stages;
    };
    const Case cases[] = {{1, 0}, {2, 1},     {4, 2}, {8, 3},  {1024, 10}, {2048, 11},
                          {3, 1}, {1280, 10}, {0, 0}, {-1, 0}, {-2048, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n = " << c.n);
        EXPECT_EQ(count_stages(c.n), c.stages);
    }
}

TEST(Fft1d, ReorderingOrders) {
    struct Case {
        int n;
        int stages;  // passes made: stages - 1
        std::vector<double> order;
    };
    const Case literal_cases[] = {
        {4, 2, {0, 2, 1, 3}},
        {8, 2, {0, 2, 4, 6, 1, 3, 5, 7}},  // the first splitting pass alone
        {8, 3, {0, 4, 2, 6, 1, 5, 3, 7}},
        {2, 1, {0, 1}},
    };
    for (const Case& c : literal_cases) {
        SCOPED_TRACE(::testing::Message() << "literal, n = " << c.n << ", stages " << c.stages);
        std::vector<double> re(c.order.size());
        std::vector<double> im(c.order.size());
        for (std::size_t i = 0; i < re.size(); ++i) {
            re[i] = static_cast<double>(i);
            im[i] = -static_cast<double>(i);
        }
        literal_reorder(re.data(), im.data(), c.n, c.stages);
        EXPECT_EQ(re, c.order);
        for (std::size_t i = 0; i < re.size(); ++i) EXPECT_EQ(im[i], -re[i]);
    }
    // The one-pass reordering gives the order of the splitting passes for every length.
    for (const int n : transform_lengths()) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        std::vector<double> re(static_cast<std::size_t>(n + GUARD), MARKER);
        std::vector<double> im(static_cast<std::size_t>(n + GUARD), MARKER);
        for (int i = 0; i < n; ++i) {
            re[static_cast<std::size_t>(i)] = i;
            im[static_cast<std::size_t>(i)] = 0.5 + i;
        }
        std::vector<double> literal_re = re;
        std::vector<double> literal_im = im;
        reorder_for_butterflies(re.data(), im.data(), n, count_stages(n));
        literal_reorder(literal_re.data(), literal_im.data(), n, count_stages(n));
        EXPECT_EQ(re, literal_re);
        EXPECT_EQ(im, literal_im);
    }
}

TEST(Fft1d, TwiddleAnglesAreAccumulated) {
    // For n = 8 the last stage (c = 8) adds the step FFT_TWO_PI / 8 six times to
    // reach output 6; the sum and 6 * step differ in the last bit.
    const double step = 1.0 * (FFT_TWO_PI / 8.0);
    double accumulated = 0.0;
    for (int k = 0; k < 6; ++k) accumulated = accumulated + step;
    ASSERT_EQ(accumulated, 4.7123889803835);
    ASSERT_EQ(6.0 * step, 4.7123889803834995);
    ASSERT_NE(correctly_rounded_cos(accumulated), correctly_rounded_cos(6.0 * step));
    // An impulse at index 1 reaches the last stage as zeros in the lower half and
    // ones in the upper half, so X[k] is exactly cos(a) - i sin(a) of its angle.
    double re[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    double im[8] = {};
    fft_1d(re, im, 8, FFT_FORWARD);
    EXPECT_EQ(re[6], correctly_rounded_cos(accumulated));
    EXPECT_EQ(im[6], -correctly_rounded_sin(accumulated));
    EXPECT_NEAR(re[2], 4e-13, 1e-13);
    EXPECT_NEAR(im[2], -1.0, 1e-15);
}

TEST(Fft1d, ImpulseAtZeroIsExact) {
    const double v = 37.5;
    for (const int n : transform_lengths()) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        std::vector<double> re(static_cast<std::size_t>(n), 0.0);
        std::vector<double> im(static_cast<std::size_t>(n), 0.0);
        re[0] = v;
        fft_1d(re.data(), im.data(), n, FFT_FORWARD);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(re[static_cast<std::size_t>(k)], v) << "k = " << k;
            ASSERT_EQ(im[static_cast<std::size_t>(k)], 0.0) << "k = " << k;
        }
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        re[0] = v;
        fft_1d(re.data(), im.data(), n, FFT_INVERSE);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(re[static_cast<std::size_t>(k)], v / n) << "k = " << k;
            ASSERT_EQ(im[static_cast<std::size_t>(k)], 0.0) << "k = " << k;
        }
    }
}

TEST(Fft1d, ConstantLineLeavesResiduesOutsideFrequencyZero) {
    struct Case {
        int n;
        double largest_residue;
    };
    // Bounds just above the residues of a line of ones.
    const Case cases[] = {{2, 8e-13}, {8, 3.3e-12}, {2048, 7.5e-10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n = " << c.n);
        std::vector<double> re(static_cast<std::size_t>(c.n), 1.0);
        std::vector<double> im(static_cast<std::size_t>(c.n), 0.0);
        fft_1d(re.data(), im.data(), c.n, FFT_FORWARD);
        EXPECT_EQ(re[0], c.n);
        EXPECT_EQ(im[0], 0.0);
        double largest = 0.0;
        for (std::size_t k = 1; k < re.size(); ++k) {
            largest = std::max(largest, std::hypot(re[k], im[k]));
        }
        // Exact twiddles would give zeros; FFT_TWO_PI and the accumulated angles
        // do not.
        EXPECT_GT(largest, 0.0);
        EXPECT_LE(largest, c.largest_residue);
    }
}

TEST(Fft2d, SameBitsAsTheLiteralTransformOnWholeImages) {
    std::mt19937 random(1234);
    struct Case {
        int side;
        bool inverse_too;
    };
    const Case cases[] = {{1, true},  {2, true},    {4, true},   {8, true},    {16, true},
                          {64, true}, {128, false}, {256, true}, {512, false}, {1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side);
        set_random_image(c.side, random);
        expect_2d_matches(literal_fft_2d, c.side, c.side, FFT_FORWARD);
        if (c.inverse_too) {
            // The inverse of a forward transform: complex data with large and tiny parts.
            SCOPED_TRACE("inverse");
            expect_2d_matches(literal_fft_2d, c.side, c.side, FFT_INVERSE);
        }
    }
}

TEST(Fft2d, ConstantImage) {
    const double c = 173.0;
    for (const int side : {1, 8, 256}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        fill_work_area(side, c, 0.0);
        fft_2d(FFT_FORWARD);
        const double total = c * side * side;
        EXPECT_EQ(work_re_at(0, 0), total);
        EXPECT_EQ(work_im_at(0, 0), 0.0);
        double largest = 0.0;
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) {
                if (x != 0 || y != 0) {
                    largest = std::max(largest, std::hypot(work_re_at(x, y), work_im_at(x, y)));
                }
            }
        }
        EXPECT_LT(largest, 1e-11 * total);
    }
}

TEST(Fft2d, ImpulseAtTheOriginIsFlat) {
    const double c = 9.0;
    for (const int side : {2, 16, 64}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        fill_work_area(side, 0.0, 0.0);
        work_re_at(0, 0) = c;
        fft_2d(FFT_FORWARD);
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) {
                ASSERT_EQ(work_re_at(x, y), c) << x << ", " << y;
                ASSERT_EQ(work_im_at(x, y), 0.0) << x << ", " << y;
            }
        }
    }
}

TEST(Fft2d, SinusoidAlongXPeaksAtItsFrequency) {
    // k whole periods along x, constant along y: apart from [0][0] only [k][0] and
    // [N-k][0] carry it, so swapped axes or a mirrored index show at once.
    const double two_pi = 6.283185307179586;
    const int side = 32;
    const int k = 5;
    set_work_shape(side, side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            work_re_at(x, y) = 128.0 + 100.0 * correctly_rounded_sin(two_pi * k * x / side + 0.3);
            work_im_at(x, y) = 0.0;
        }
    }
    fft_2d(FFT_FORWARD);
    const double peak = 100.0 / 2.0 * side * side;
    for (int u = 0; u < side; ++u) {
        for (int v = 0; v < side; ++v) {
            if (u == 0 && v == 0) continue;
            const double magnitude = std::hypot(work_re_at(u, v), work_im_at(u, v));
            if ((u == k || u == side - k) && v == 0) {
                EXPECT_NEAR(magnitude, peak, 1e-9 * peak) << u;
            } else {
                EXPECT_LT(magnitude, 1e-9 * peak) << u << ", " << v;
            }
        }
    }
}

// Sides that are not powers of two, against the long-double DFT, within the
// square; a side of 0 changes nothing. Under qemu-user (EMULATED_SUITE, long
// double in software) the prime 101 in place of 257.
TEST(Fft2d, OtherSidesMatchTheLongDoubleDft) {
#ifdef EMULATED_SUITE
    const int sides[] = {3, 6, 15, 100, 101};
#else
    const int sides[] = {3, 6, 15, 100, 257};
#endif
    for (const int side : sides) {
        for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
            SCOPED_TRACE(::testing::Message() << "side " << side << ", direction " << direction);
            std::mt19937 random(static_cast<unsigned>(side));
            set_random_image(side, random);
            std::vector<Exact> values;
            for (int x = 0; x < side; ++x) {
                for (int y = 0; y < side; ++y)
                    values.emplace_back(work_re_at(x, y), work_im_at(x, y));
            }
            const std::vector<Exact> expected =
                exact_dft_2d(values, side, direction == FFT_INVERSE);
            fft_2d(direction);
            EXPECT_LE(relative_error(save_work(work_re, side, side).data(),
                                     save_work(work_im, side, side).data(), expected),
                      1e-13);
            EXPECT_TRUE(marks_around_work_shape_intact(MARKER));
        }
    }
    set_work_shape(0, 0);
    work_re_at(0, 0) = MARKER;
    fft_2d(FFT_FORWARD);
    EXPECT_EQ(work_re_at(0, 0), MARKER);
}

// Every height gets a stride that holds its column, starts every column at a
// cache line, spans an odd number of lines and wastes less than two of them;
// a shape gets the room it needs.
TEST(WorkAreaLayout, StrideOfEveryHeight) {
    for (int height = 1; height <= TRANSFORM_SIDE_MAX; ++height) {
        const int stride = work_stride_for(height);
        ASSERT_GE(stride, height) << height;
        ASSERT_LT(stride - height, 16) << height;
        ASSERT_EQ(stride % 8, 0) << height;
        ASSERT_EQ(stride / 8 % 2, 1) << height;
    }
    ASSERT_TRUE(set_work_shape(5, 100));
    EXPECT_GE(work_area_capacity(), work_area_elements(5, 100));
    EXPECT_EQ(work_area_elements(5, 100), std::uint64_t{5} * work_stride_for(100));
    EXPECT_EQ(work_stride(), work_stride_for(100));
    EXPECT_EQ(work_column_re(3), work_re + 3 * work_stride_for(100));
    EXPECT_EQ(work_column_im(3), work_im + 3 * work_stride_for(100));
}

// The large-page advice keeps what the arrays hold: whatever the shape (below
// the advised ones, the smallest advised, a large one, the whole room, past the
// longest side) every value, those beyond the shape included, is still there
// afterwards. The marked elements get their values back at the end.
TEST(WorkAreaPages, AdviceKeepsTheValues) {
    constexpr std::ptrdiff_t STEP = 4099;
    constexpr int ROOM_SIDE = 2048;
    ASSERT_TRUE(set_work_shape(ROOM_SIDE, ROOM_SIDE));
    const auto room = static_cast<std::ptrdiff_t>(work_area_capacity());
    std::vector<double> saved;
    for (std::ptrdiff_t i = 0; i < room; i += STEP) {
        saved.push_back(work_re[i]);
        saved.push_back(work_im[i]);
    }
    // The smallest square whose arrays are advised.
    int advised = 1;
    while (sizeof(double) * static_cast<std::size_t>(advised) *
               static_cast<std::size_t>(work_stride_for(advised)) <
           LARGE_PAGE_USED_BYTES_MIN) {
        ++advised;
    }
    for (const int side : {1, advised - 1, advised, 1280, ROOM_SIDE, TRANSFORM_SIDE_MAX + 1}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        for (std::ptrdiff_t i = 0; i < room; i += STEP) {
            work_re[i] = static_cast<double>(i) + 0.5;
            work_im[i] = -static_cast<double>(i) - 0.25;
        }
        set_work_shape(side, side);
        for (std::ptrdiff_t i = 0; i < room; i += STEP) {
            EXPECT_EQ(work_re[i], static_cast<double>(i) + 0.5);
            EXPECT_EQ(work_im[i], -static_cast<double>(i) - 0.25);
        }
    }
    std::size_t k = 0;
    for (std::ptrdiff_t i = 0; i < room; i += STEP) {
        work_re[i] = saved[k++];
        work_im[i] = saved[k++];
    }
}

namespace {

// A width x height rectangle of random values (complex when asked), with markers
// in every value of the work arrays around it.
void set_random_rectangle(int width, int height, bool complex_input, std::mt19937& random) {
    std::uniform_real_distribution<double> value(-255.0, 255.0);
    set_work_shape(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            work_re_at(x, y) = value(random);
            work_im_at(x, y) = complex_input ? value(random) : 0.0;
        }
    }
    mark_around_work_shape(MARKER);
}

struct Rectangle {
    int width;
    int height;
};

}  // namespace

// Every kind of pass: radix-2 by radix-2 (lines one by one below the batch width,
// batched above it, with a part-filled last batch), a power of two by a prime and
// the other way round, odd by odd, single lines either way; real images (whose
// symmetry the any-length passes use) and complex ones, both directions.
TEST(Fft2d, RectanglesMatchTheLongDoubleDft) {
    const Rectangle shapes[] = {{8, 2},  {4, 32}, {32, 7}, {7, 32},  {64, 100},
                                {9, 15}, {1, 12}, {12, 1}, {100, 9}, {1, 1}};
    std::mt19937 random(15);
    for (const Rectangle& shape : shapes) {
        for (const bool complex_input : {false, true}) {
            for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
                SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height
                                                  << (complex_input ? ", complex" : ", real")
                                                  << ", direction " << direction);
                set_random_rectangle(shape.width, shape.height, complex_input, random);
                std::vector<Exact> values;
                for (int x = 0; x < shape.width; ++x) {
                    for (int y = 0; y < shape.height; ++y) {
                        values.emplace_back(work_re_at(x, y), work_im_at(x, y));
                    }
                }
                const std::vector<Exact> expected =
                    exact_dft_2d(values, shape.width, shape.height, direction == FFT_INVERSE);
                fft_2d(direction);
                const double tolerance =
                    std::max(tolerance_for(shape.width), tolerance_for(shape.height));
                EXPECT_LE(
                    relative_error(save_work(work_re, shape.width, shape.height).data(),
                                   save_work(work_im, shape.width, shape.height).data(), expected),
                    tolerance);
                EXPECT_TRUE(marks_around_work_shape_intact(MARKER));
            }
        }
    }
}

// Both sides powers of two: every line gets the bits of the literal transform.
TEST(Fft2d, PowerOfTwoRectanglesGetTheLiteralBits) {
    // Row batches filled in part (heights below 16) and in scalar lanes (1, 2), wide and tall.
    const Rectangle shapes[] = {{2, 8},    {16, 4},   {4, 16},   {32, 64},  {64, 16}, {1, 32},
                                {32, 1},   {16, 1},   {16, 2},   {64, 2},   {16, 8},  {128, 8},
                                {256, 32}, {32, 256}, {2048, 4}, {16, 2048}};
    std::mt19937 random(2);
    for (const Rectangle& shape : shapes) {
        for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
            SCOPED_TRACE(::testing::Message()
                         << shape.width << " x " << shape.height << ", direction " << direction);
            set_random_rectangle(shape.width, shape.height, true, random);
            expect_2d_matches(literal_fft_2d, shape.width, shape.height, direction);
        }
    }
}

// A real image through fft_2d_of_real_image gets fft_2d's bits, on every pairing
// of the backends (radix-2 or any-length columns and rows), in both directions,
// on one thread and on several.
TEST(Fft2d, KnownRealImageGetsTheBitsOfTheCheckedOne) {
    struct Shape {
        int width;
        int height;
    };
    const Shape shapes[] = {{64, 32}, {100, 64},  {64, 100},  {99, 101}, {1, 7},
                            {7, 1},   {640, 480}, {720, 512}, {512, 600}};
    std::mt19937 random(480);
    std::uniform_int_distribution<int> grey(0, 255);
    const DefaultThreadsAfter restore;
    for (const int threads : {1, 4}) {
        set_thread_count(threads);
        for (const Shape& shape : shapes) {
            for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
                SCOPED_TRACE(::testing::Message()
                             << shape.width << " x " << shape.height << ", " << threads
                             << " threads, direction " << direction);
                ASSERT_TRUE(set_work_shape(shape.width, shape.height));
                std::vector<double> image;
                for (int i = 0; i < shape.width * shape.height; ++i) image.push_back(grey(random));
                const std::vector<double> zeros(image.size(), 0.0);
                restore_work(work_re, image, shape.width, shape.height);
                restore_work(work_im, zeros, shape.width, shape.height);
                fft_2d(direction);
                const std::vector<double> checked_re =
                    save_work(work_re, shape.width, shape.height);
                const std::vector<double> checked_im =
                    save_work(work_im, shape.width, shape.height);
                restore_work(work_re, image, shape.width, shape.height);
                restore_work(work_im, zeros, shape.width, shape.height);
                fft_2d_of_real_image(direction);
                const int count = shape.width * shape.height;
                EXPECT_TRUE(same_bits(save_work(work_re, shape.width, shape.height).data(),
                                      checked_re.data(), count));
                EXPECT_TRUE(same_bits(save_work(work_im, shape.width, shape.height).data(),
                                      checked_im.data(), count));
            }
        }
    }
}
