// The correctly rounded functions against MPFR, bit for bit: sin and cos at
// every angle whose cos and sin the programs take; sin, cos and log1p over a
// fixed random sample of every magnitude and at edge cases. MPFR rounds to 53
// bits, to nearest even, with the exponent range and the subnormals of double.

#include "exact_math/correctly_rounded.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image_slots/image_slots.h"
#include "powerspec/windows.h"
#include "ripplegen/grating.h"
#include "tests/correctly_rounded_golden.h"
#include "transform/any_length.h"
#include "transform/radix2.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"

namespace {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f(x) rounded to the nearest double by MPFR.
double mpfr_reference(MpfrFunction f, double x) {
    static mpfr_t value;
    static const bool ready = [] {
        mpfr_set_emin(-1073);  // the smallest subnormal, 2^-1074, has exponent -1073
        mpfr_set_emax(1024);
        mpfr_init2(value, 53);
        return true;
    }();
    static_cast<void>(ready);
    mpfr_set_d(value, x, MPFR_RNDN);  // exact
    const int ternary = f(value, value, MPFR_RNDN);
    mpfr_subnormalize(value, ternary, MPFR_RNDN);
    return mpfr_get_d(value, MPFR_RNDN);
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

double next_up(double x) {  // for finite x > 0
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1);
}

double next_down(double x) {  // for finite x > 0
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1);
}

// A way to compute sin and cos at once: false when it leaves the angle undecided.
using SinCos = bool (*)(double, double&, double&);

bool all_phases(double x, double& sine, double& cosine) {
    correctly_rounded_sin_cos(x, sine, cosine);
    return true;
}

bool accurate_phase(double x, double& sine, double& cosine) {
    accurate_phase_sin_cos(x, sine, cosine);
    return true;
}

// The angles among `angles` at which sin or cos differs from MPFR, as text
// (the first few), empty when none does; `undecided` (when given) counts the
// angles that `sin_cos` leaves undecided. For all_phases,
// correctly_rounded_sin and correctly_rounded_cos are checked too.
std::string sin_cos_mismatches(const std::vector<double>& angles, SinCos sin_cos = all_phases,
                               long* undecided = nullptr) {
    std::ostringstream report;
    report << std::hexfloat;
    int count = 0;
    for (const double x : angles) {
        double sine;
        double cosine;
        if (!sin_cos(x, sine, cosine)) {
            if (undecided != nullptr) ++*undecided;
            continue;
        }
        const double sine_expected = mpfr_reference(mpfr_sin, x);
        const double cosine_expected = mpfr_reference(mpfr_cos, x);
        const bool single_functions_agree =
            sin_cos != all_phases || (same_bits(correctly_rounded_sin(x), sine) &&
                                      same_bits(correctly_rounded_cos(x), cosine));
        if (same_bits(sine, sine_expected) && same_bits(cosine, cosine_expected) &&
            single_functions_agree) {
            continue;
        }
        if (++count <= 5) {
            report << "x = " << x << ": sin " << sine << " (MPFR " << sine_expected << "), cos "
                   << cosine << " (MPFR " << cosine_expected << ")"
                   << (single_functions_agree ? "" : ", single functions differ") << "\n";
        }
    }
    if (count > 5) report << count << " angles in all\n";
    return report.str();
}

// The arguments among `xs` at which `function` differs from MPFR's `reference`,
// as text (the first few), empty when none does.
std::string mismatches(const std::vector<double>& xs, double (*function)(double),
                       MpfrFunction reference) {
    std::ostringstream report;
    report << std::hexfloat;
    int count = 0;
    for (const double x : xs) {
        const double value = function(x);
        const double expected = mpfr_reference(reference, x);
        if (same_bits(value, expected)) continue;
        if (++count <= 5) report << "x = " << x << ": " << value << " (MPFR " << expected << ")\n";
    }
    if (count > 5) report << count << " arguments in all\n";
    return report.str();
}

std::vector<double> distinct(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Every accumulated angle of every stage of every radix-2 length.
std::vector<double> radix2_angles() {
    std::vector<double> angles;
    double row[RADIX2_LENGTH_MAX];
    for (int n = 1; n <= RADIX2_LENGTH_MAX; n *= 2) {
        for (int c = 2; c <= n; c *= 2) {
            radix2_stage_angles(n, c, row);
            angles.insert(angles.end(), row, row + c);
        }
    }
    return distinct(angles);
}

// The lengths of the twiddle tables of every transform of length 1 .. ANY_LENGTH_MAX.
std::vector<int> twiddle_lengths() {
    std::vector<int> lengths;
    for (int n = 1; n <= ANY_LENGTH_MAX; ++n) lengths.push_back(any_length_fft_length(n));
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

std::vector<double> every_any_length_twiddle_angle() {
    std::vector<double> angles;
    for (const int length : twiddle_lengths()) {
        std::vector<double> row(static_cast<std::size_t>(length));  // at most `length` angles
        const int count = any_length_twiddle_angles(length, row.data());
        angles.insert(angles.end(), row.begin(), row.begin() + count);
    }
    return distinct(angles);
}

// Every length up to the former longest line, 2048, and, of the longer ones up
// to ANY_LENGTH_MAX (all of them are too many to check), a few: photographs'
// sides, primes, the longest.
constexpr int EVERY_LENGTH_UP_TO = 2048;
constexpr int LONG_LENGTHS[] = {3000, 3024, 4095, 7919, 65521, ANY_LENGTH_MAX};

std::vector<double> chirp_angles() {
    std::vector<double> angles;
    const auto add = [&angles](int n) {
        for (int k = 0; k < n; ++k) angles.push_back(chirp_angle(k, n).angle);
    };
    for (int n = 1; n <= EVERY_LENGTH_UP_TO; ++n) add(n);
    for (const int n : LONG_LENGTHS) add(n);
    return distinct(angles);
}

// The angles of the Hann window of every image side.
std::vector<double> hann_window_angles() {
    std::vector<double> angles;
    const auto add = [&angles](int length) {
        for (int n = 0; n < length; ++n) angles.push_back(hann_window_angle(n, length));
    };
    for (int length = 1; length <= IMAGE_SIDE_MAX; ++length) add(length);
    for (const int length : LONG_LENGTHS) add(length);
    return distinct(angles);
}

// The angles of the other windows: blackman's 2a (hamming takes hann's) for every image side,
// tukey's tapers for a table of parameters.
std::vector<double> other_window_angles() {
    std::vector<double> angles;
    const auto add = [&angles](const WindowChoice& choice, int length) {
        for (const double angle : window_cos_angles(choice, length)) angles.push_back(angle);
    };
    for (int length = 1; length <= IMAGE_SIDE_MAX; ++length) {
        add({SpectrumWindow::blackman, 1.0}, length);
    }
    for (const double alpha : {0.1, 0.25, 0.3, 0.5, 0.75, 0.9}) {
        for (int length = 1; length <= 512; ++length) add({SpectrumWindow::tukey, alpha}, length);
        for (const int length : LONG_LENGTHS) add({SpectrumWindow::tukey, alpha}, length);
    }
    return distinct(angles);
}

// The angles of the grating's pixels.
std::vector<double> grating_phases() {
    std::vector<double> phases;
    for (int x = 0; x < GRATING_SIDE; ++x) {
        for (int y = 0; y < GRATING_SIDE; ++y) phases.push_back(grating_angle(x, y));
    }
    return distinct(phases);
}

// Doubles of either sign whose binary exponents lie in [low, high), uniform in
// the exponent and the mantissa; low = -1075 stands for the subnormals.
struct MagnitudeRange {
    int low;
    int high;
};

std::vector<double> random_doubles(MagnitudeRange range, int count, std::mt19937_64& random) {
    std::vector<double> values;
    std::uniform_int_distribution<int> exponent(range.low, range.high - 1);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t bits = random();
        const int e = exponent(random);
        const std::uint64_t biased = e < -1022 ? 0 : static_cast<std::uint64_t>(e + 1023);
        values.push_back(std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFu) | (biased << 52)));
    }
    return values;
}

const MagnitudeRange sample_ranges[] = {
    {-1075, -1022},                        // subnormal
    {-1022, -28},                          // sin x = x, cos x = 1 after rounding
    {-28, -1},                             // small
    {-1, 3},                               // 0.5 .. 8, the angles of the programs
    {3, 20},        {20, 64}, {64, 1024},  // the reduction reads far into 2/pi
};

// The doubles nearest to k * pi/2 and their neighbours, where the reduced
// argument is smallest.
std::vector<double> near_half_pi_multiples() {
    std::vector<std::uint64_t> multiples;
    for (std::uint64_t k = 1; k <= 2000; ++k) multiples.push_back(k);
    for (std::uint64_t k = 1u << 20; k < (1u << 20) + 50; ++k) multiples.push_back(k);
    for (const std::uint64_t k : {0xFFFFFFFFull, 0x123456789ABCull, 0x1FFFFFFFFFFFFFull}) {
        multiples.push_back(k);
    }
    mpfr_t product;
    mpfr_init2(product, 400);
    std::vector<double> values;
    for (const std::uint64_t k : multiples) {
        mpfr_const_pi(product, MPFR_RNDN);
        mpfr_mul_ui(product, product, static_cast<unsigned long>(k), MPFR_RNDN);
        mpfr_div_2ui(product, product, 1, MPFR_RNDN);
        const double nearest = mpfr_get_d(product, MPFR_RNDN);
        values.insert(values.end(), {next_down(next_down(nearest)), next_down(nearest), nearest,
                                     next_up(nearest), next_up(next_up(nearest))});
    }
    mpfr_clear(product);
    return values;
}

// Zeros, subnormals, the thresholds of the method and its neighbours, large
// arguments, and the double closest to a multiple of pi/2.
std::vector<double> edge_cases() {
    const double closest_to_half_pi_multiple = 0x1.6ac5b262ca1ffp+849;  // 6381956970095103 * 2^797
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  1.0,
                                  FFT_TWO_PI,
                                  GRATING_TWO_PI,
                                  std::numbers::pi,
                                  2.0 * std::numbers::pi,
                                  std::numbers::pi / 2.0,
                                  0x1p52,
                                  0x1p1023,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    for (const double around :
         {0x1p-27, 0x1p-26, 0.78125, std::numbers::pi / 4.0, 0x1p53, closest_to_half_pi_multiple}) {
        values.insert(values.end(), {next_down(around), around, next_up(around), -around});
    }
    return values;
}

}  // namespace

TEST(CorrectlyRoundedSinCos, EveryRadix2TwiddleAngle) {
    EXPECT_EQ(sin_cos_mismatches(radix2_angles()), "");
}

TEST(CorrectlyRoundedSinCos, EveryAnyLengthTwiddleAngle) {
    EXPECT_EQ(sin_cos_mismatches(every_any_length_twiddle_angle()), "");
}

TEST(CorrectlyRoundedSinCos, EveryChirpAngle) {
    EXPECT_EQ(sin_cos_mismatches(chirp_angles()), "");
}

TEST(CorrectlyRoundedSinCos, EveryHannWindowAngle) {
    EXPECT_EQ(sin_cos_mismatches(hann_window_angles()), "");
}

TEST(CorrectlyRoundedSinCos, EveryOtherWindowAngle) {
    EXPECT_EQ(sin_cos_mismatches(other_window_angles()), "");
}

TEST(CorrectlyRoundedSinCos, EveryGratingPhase) {
    EXPECT_EQ(sin_cos_mismatches(grating_phases()), "");
}

TEST(CorrectlyRoundedSinCos, RandomSampleOfEveryMagnitude) {
    std::mt19937_64 random(20261222);
    for (const MagnitudeRange& range : sample_ranges) {
        SCOPED_TRACE(::testing::Message() << "exponents " << range.low << " .. " << range.high);
        EXPECT_EQ(sin_cos_mismatches(random_doubles(range, 30000, random)), "");
    }
}

TEST(CorrectlyRoundedSinCos, NearMultiplesOfHalfPi) {
    EXPECT_EQ(sin_cos_mismatches(near_half_pi_multiples()), "");
}

TEST(CorrectlyRoundedSinCos, EdgeCases) {
    EXPECT_EQ(sin_cos_mismatches(edge_cases()), "");
}

TEST(CorrectlyRoundedSinCos, NotFiniteGivesNan) {
    for (const double x :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(::testing::Message() << "x = " << x);
        double sine;
        double cosine;
        correctly_rounded_sin_cos(x, sine, cosine);
        EXPECT_NE(sine, sine);
        EXPECT_NE(cosine, cosine);
        EXPECT_NE(correctly_rounded_sin(x), correctly_rounded_sin(x));
        EXPECT_NE(correctly_rounded_cos(x), correctly_rounded_cos(x));
    }
}

// The accurate phase decides only the rare hard cases, so it is checked on its
// own over samples of its own.
TEST(CorrectlyRoundedSinCos, AccuratePhaseAlone) {
    std::mt19937_64 random(7);
    for (const MagnitudeRange& range : sample_ranges) {
        SCOPED_TRACE(::testing::Message() << "exponents " << range.low << " .. " << range.high);
        EXPECT_EQ(sin_cos_mismatches(random_doubles(range, 2000, random), accurate_phase), "");
    }
    EXPECT_EQ(sin_cos_mismatches(radix2_angles(), accurate_phase), "");
    EXPECT_EQ(sin_cos_mismatches(grating_phases(), accurate_phase), "");
    EXPECT_EQ(sin_cos_mismatches(edge_cases(), accurate_phase), "");
}

namespace {

// The arguments of the small-argument phase, 2^-27 <= |x| < 2^10, by parts of the range: uniform in
// [low, high) with a random sign.
struct UniformRange {
    double low;
    double high;
    int count;
};

const UniformRange small_argument_ranges[] = {
    {0x1p-27, 0x1p-8, 100000},  // j = 0: the series alone
    {0x1p-8, 0.78125, 200000},  // no reduction, every row of the table
    {0.78125, 8.0, 400000},     // the angles of the programs: k = 1 .. 5
    {8.0, 16.0, 100000},        // the grating's phases reach 12.5
    {16.0, 0x1p10, 200000},     // k up to 652
};

std::vector<double> uniform_doubles(const UniformRange& range, std::mt19937_64& random) {
    std::uniform_real_distribution<double> value(range.low, range.high);
    std::vector<double> values;
    for (int i = 0; i < range.count; ++i) {
        const double x = value(random);
        values.push_back((random() & 1) != 0 ? -x : x);
    }
    return values;
}

// The double nearest to `value` (a multiple `k` of pi/2 plus `offset`, computed to 400 bits) and
// its neighbours up to `spread` places away.
void append_near(std::vector<double>& values, unsigned long k, double offset, int spread) {
    mpfr_t angle;
    mpfr_init2(angle, 400);
    mpfr_const_pi(angle, MPFR_RNDN);
    mpfr_mul_ui(angle, angle, k, MPFR_RNDN);
    mpfr_div_2ui(angle, angle, 1, MPFR_RNDN);
    mpfr_add_d(angle, angle, offset, MPFR_RNDN);
    double x = mpfr_get_d(angle, MPFR_RNDN);
    mpfr_clear(angle);
    if (!(x > 0.0)) return;
    for (int i = 0; i < spread; ++i) x = next_down(x);
    for (int i = -spread; i <= spread; ++i, x = next_up(x)) values.push_back(x);
}

// Arguments where the small-argument phase changes its course: near multiples of pi/4 (the
// quadrant's choice, r near 0 or near its largest), at r = +/-(j/128) and +/-(j + 1/2)/128 for
// every row j of the table (t near 0, the choice of the row), the ends of its range.
std::vector<double> small_argument_edges() {
    std::vector<double> values;
    for (unsigned long k = 1; k <= 1303; ++k) {  // k pi/4 up to 2^10
        if (k % 2 == 0) {
            append_near(values, k / 2, 0.0, 3);
        } else {
            append_near(values, k / 2, std::numbers::pi / 4.0, 3);
        }
    }
    for (const unsigned long k : {0ul, 1ul, 2ul, 3ul, 4ul, 7ul, 100ul, 651ul}) {
        for (int j = 0; j <= 101; ++j) {
            for (const double offset : {j / 128.0, (j + 0.5) / 128.0}) {
                append_near(values, k, offset, 2);
                append_near(values, k, -offset, 2);
            }
        }
    }
    for (const double around : {0x1p-27, 0x1p-8, 0.78125, 0x1p10}) {
        values.insert(values.end(), {next_down(next_down(around)), next_down(around), around,
                                     next_up(around), -next_down(around), -around});
    }
    for (const GoldenResult& row : GOLDEN_RESULTS) {
        if (row.function != GoldenFunction::LOG1P) values.push_back(row.x);
    }
    return values;
}

}  // namespace

// Whatever the small-argument phase decides is MPFR's result, over a dense sample of its range and
// where its course changes; how often it leaves a call to the general path is reported. At the
// edges every call, decided or not, is checked through correctly_rounded_sin_cos too.
TEST(CorrectlyRoundedSinCos, SmallArgumentPhase) {
    std::mt19937_64 random(20261223);
    long undecided = 0;
    long total = 0;
    for (const UniformRange& range : small_argument_ranges) {
        SCOPED_TRACE(::testing::Message() << "|x| in [" << range.low << ", " << range.high << ")");
        const std::vector<double> xs = uniform_doubles(range, random);
        EXPECT_EQ(sin_cos_mismatches(xs, small_argument_phase_sin_cos, &undecided), "");
        total += range.count;
    }
    const std::vector<double> edges = small_argument_edges();
    long edge_undecided = 0;
    EXPECT_EQ(sin_cos_mismatches(edges, small_argument_phase_sin_cos, &edge_undecided), "");
    EXPECT_EQ(sin_cos_mismatches(edges), "");
    std::printf(
        "small-argument phase: %ld of %ld random arguments left to the general path (one in "
        "%.0f); %ld of %zu at its edges\n",
        undecided, total, static_cast<double>(total) / static_cast<double>(undecided),
        edge_undecided, edges.size());
    // Beyond its range it decides nothing.
    for (const double x : {0x1p10, -0x1p10, 1e6, std::numeric_limits<double>::infinity()}) {
        double sine;
        double cosine;
        EXPECT_FALSE(small_argument_phase_sin_cos(x, sine, cosine)) << x;
    }
}

// The premise of the small-argument reduction's error bound: no double below 2^10 lies within
// 2^-61 of a nonzero multiple of pi/2. The doubles nearest to k pi/2 from below and from above, for
// every k whose multiple lies below 2^10 + 1.
TEST(CorrectlyRoundedSinCos, NoDoubleBelow1024IsNearAMultipleOfHalfPi) {
    mpfr_t multiple;
    mpfr_t distance;
    mpfr_inits2(400, multiple, distance, static_cast<mpfr_ptr>(nullptr));
    double closest = 1.0;
    for (unsigned long k = 1; k <= 652; ++k) {
        mpfr_const_pi(multiple, MPFR_RNDN);
        mpfr_mul_ui(multiple, multiple, k, MPFR_RNDN);
        mpfr_div_2ui(multiple, multiple, 1, MPFR_RNDN);
        for (const mpfr_rnd_t side : {MPFR_RNDD, MPFR_RNDU}) {
            mpfr_set_d(distance, mpfr_get_d(multiple, side), MPFR_RNDN);
            mpfr_sub(distance, distance, multiple, MPFR_RNDN);
            closest = std::min(closest, std::fabs(mpfr_get_d(distance, MPFR_RNDN)));
        }
    }
    mpfr_clears(multiple, distance, static_cast<mpfr_ptr>(nullptr));
    EXPECT_GE(closest, 0x1p-61) << std::hexfloat << closest;
}

namespace {

// Arguments of log1p: the ranges of magnitudes above, and (-1, 0).
std::vector<double> log1p_arguments(MagnitudeRange range, bool negative, int count,
                                    std::mt19937_64& random) {
    std::vector<double> values = random_doubles(range, count, random);
    for (double& x : values) x = negative == (x < 0.0) ? x : -x;
    return values;
}

const MagnitudeRange log1p_negative_ranges[] = {
    {-1075, -1022}, {-1022, -54}, {-54, -20}, {-20, -1}, {-1, 0},  // x in (-1, -0.5]
};

// Zeros, subnormals, the thresholds of the method, the ends of the domain.
std::vector<double> log1p_edge_cases() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  -1.0 + 0x1p-53,
                                  -1.0 + 0x1p-52,
                                  -0.5,
                                  1.0,
                                  2e17,
                                  std::numeric_limits<double>::max()};
    for (const double around : {0x1p-53, 0x1p-52, std::numbers::sqrt2 - 1.0,
                                1.0 - std::numbers::sqrt2 / 2.0, 0x1p53, 0x1p54, 0x1p1023}) {
        values.insert(values.end(), {next_down(around), around, next_up(around)});
        if (around < 1.0)
            values.insert(values.end(), {-next_down(around), -around, -next_up(around)});
    }
    return values;
}

// `function` against MPFR's log1p on `count` random arguments from each range:
// positive ones from sample_ranges, then negative ones from log1p_negative_ranges.
void expect_log1p_on_random_sample(double (*function)(double), int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto sample = [&](const auto& ranges, bool negative) {
        for (const MagnitudeRange& range : ranges) {
            SCOPED_TRACE(::testing::Message() << (negative ? "x < 0" : "x > 0") << ", exponents "
                                              << range.low << " .. " << range.high);
            EXPECT_EQ(
                mismatches(log1p_arguments(range, negative, count, random), function, mpfr_log1p),
                "");
        }
    };
    sample(sample_ranges, false);
    sample(log1p_negative_ranges, true);
}

}  // namespace

TEST(CorrectlyRoundedLog1p, RandomSampleOfEveryMagnitude) {
    expect_log1p_on_random_sample(correctly_rounded_log1p, 30000, 1222);
}

// Powers of a spectrum: sums of squares of transform outputs, from 0 to about
// 2e17; whole numbers and their neighbours densely, then every binade.
TEST(CorrectlyRoundedLog1p, PowersOfASpectrum) {
    std::vector<double> powers;
    for (int k = 0; k <= 100000; ++k) powers.push_back(k);
    for (double p = 1.0; p < 4e17; p *= 1.0625) {
        powers.insert(powers.end(), {next_down(p), p, next_up(p)});
    }
    EXPECT_EQ(mismatches(powers, correctly_rounded_log1p, mpfr_log1p), "");
}

TEST(CorrectlyRoundedLog1p, EdgeCases) {
    EXPECT_EQ(mismatches(log1p_edge_cases(), correctly_rounded_log1p, mpfr_log1p), "");
}

TEST(CorrectlyRoundedLog1p, OutsideTheFiniteRange) {
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(correctly_rounded_log1p(-1.0), -infinity);
    EXPECT_EQ(correctly_rounded_log1p(infinity), infinity);
    for (const double x :
         {-1.0 - 0x1p-52, -2.0, -infinity, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(::testing::Message() << "x = " << x);
        EXPECT_NE(correctly_rounded_log1p(x), correctly_rounded_log1p(x));
    }
}

TEST(CorrectlyRoundedLog1p, AccuratePhaseAlone) {
    expect_log1p_on_random_sample(accurate_phase_log1p, 2000, 5);
    EXPECT_EQ(mismatches(log1p_edge_cases(), accurate_phase_log1p, mpfr_log1p), "");
}

namespace {

MpfrFunction mpfr_function(GoldenFunction function) {
    switch (function) {
        case GoldenFunction::SIN:
            return mpfr_sin;
        case GoldenFunction::COS:
            return mpfr_cos;
        default:
            return mpfr_log1p;
    }
}

// log2 of the distance of f(x) from the nearest midpoint between two doubles (MIDPOINT) or from
// the nearest double (DOUBLE), in ulps of the double nearest to f(x), from f(x) to 600 bits.
double log2_distance(MpfrFunction f, double x, HardTo near) {
    mpfr_t exact;
    mpfr_t nearest;
    mpfr_inits2(600, exact, nearest, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(exact, x, MPFR_RNDN);
    f(exact, exact, MPFR_RNDN);
    const double rounded = mpfr_get_d(exact, MPFR_RNDN);
    mpfr_set_d(nearest, rounded, MPFR_RNDN);
    // The ulp on the side of the exact value.
    const bool above = mpfr_cmp(exact, nearest) > 0;
    const double neighbour = std::nextafter(rounded, above ? HUGE_VAL : -HUGE_VAL);
    mpfr_sub(exact, exact, nearest, MPFR_RNDN);
    mpfr_div_d(exact, exact, std::fabs(neighbour - rounded), MPFR_RNDN);
    mpfr_abs(exact, exact, MPFR_RNDN);
    if (near == HardTo::MIDPOINT) mpfr_d_sub(exact, 0.5, exact, MPFR_RNDN);
    mpfr_log2(exact, exact, MPFR_RNDN);
    const double distance = mpfr_get_d(exact, MPFR_RNDN);
    mpfr_clears(exact, nearest, static_cast<mpfr_ptr>(nullptr));
    return distance;
}

}  // namespace

// The golden results of the unit tests are MPFR's, and the hard cases among them as hard as said.
TEST(CorrectlyRoundedGolden, EveryGoldenResultIsMpfrs) {
    for (const GoldenResult& row : GOLDEN_RESULTS) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << "x = " << row.x);
        const MpfrFunction f = mpfr_function(row.function);
        const double expected = mpfr_reference(f, row.x);
        EXPECT_TRUE(same_bits(row.result, expected)) << std::hexfloat << "MPFR: " << expected;
        if (row.hard.near != HardTo::NONE) {
            EXPECT_LT(log2_distance(f, row.x, row.hard.near), -row.hard.bits);
        }
    }
}
