#include "powerspec/any_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "powerspec/transform.h"

namespace {

using Exact = std::complex<long double>;

// The promise of any_length.h: every output within this fraction of the
// largest output magnitude of the exact DFT.
constexpr double TOLERANCE = 1e-13;

// Values behind a line, and around the used square of the work area, that the
// transforms must neither change nor read: a NaN that is read spoils the result.
const double GUARD_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr int GUARD = 8;

std::size_t index(int i) {
    return static_cast<std::size_t>(i);
}

struct Line {
    std::vector<double> re;
    std::vector<double> im;
};

// n zeros, then GUARD guard values.
Line zero_line(int n) {
    Line line{std::vector<double>(index(n + GUARD), GUARD_VALUE),
              std::vector<double>(index(n + GUARD), GUARD_VALUE)};
    for (int i = 0; i < n; ++i) line.re[index(i)] = line.im[index(i)] = 0.0;
    return line;
}

// n random values in -1 .. 1 (imaginary parts zero when not `complex_input`),
// then GUARD guard values.
Line random_line(int n, std::mt19937& random, bool complex_input) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Line line = zero_line(n);
    for (int i = 0; i < n; ++i) {
        line.re[index(i)] = value(random);
        line.im[index(i)] = complex_input ? value(random) : 0.0;
    }
    return line;
}

::testing::AssertionResult guards_intact(const Line& line, int n) {
    for (int i = n; i < n + GUARD; ++i) {
        if (!std::isnan(line.re[index(i)]) || !std::isnan(line.im[index(i)])) {
            return ::testing::AssertionFailure() << "element " << i << " behind the line changed";
        }
    }
    return ::testing::AssertionSuccess();
}

// exp(-2*pi*i*r/n) for r = 0 .. n-1 in long double, each from its own angle.
std::vector<Exact> exact_roots(int n) {
    std::vector<Exact> roots(index(n));
    for (int r = 0; r < n; ++r) {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * r / n;
        roots[index(r)] = Exact(std::cos(angle), -std::sin(angle));
    }
    return roots;
}

// The DFT by its definition, in long double; the inverse conjugates the roots
// and divides by n.
std::vector<Exact> exact_dft(const std::vector<Exact>& x, int direction) {
    const int n = static_cast<int>(x.size());
    const std::vector<Exact> roots = exact_roots(n);
    std::vector<Exact> result(index(n));
    for (int k = 0; k < n; ++k) {
        Exact sum = 0.0L;
        for (int m = 0; m < n; ++m) {
            const Exact root = roots[index(static_cast<int>(static_cast<long long>(m) * k % n))];
            sum += x[index(m)] * (direction == FFT_INVERSE ? std::conj(root) : root);
        }
        result[index(k)] = direction == FFT_INVERSE ? sum / static_cast<long double>(n) : sum;
    }
    return result;
}

std::vector<Exact> exact_values(const Line& line, int n) {
    std::vector<Exact> values(index(n));
    for (int i = 0; i < n; ++i) values[index(i)] = Exact(line.re[index(i)], line.im[index(i)]);
    return values;
}

// The largest |actual - expected| as a fraction of the largest |expected|.
double relative_error(const double* re, const double* im, const std::vector<Exact>& expected) {
    long double largest = 0.0L;  // squared magnitudes
    long double worst = 0.0L;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Exact actual(re[i], im[i]);
        largest = std::max(largest, std::norm(expected[i]));
        worst = std::max(worst, std::norm(actual - expected[i]));
    }
    // An all-zero expectation: the error itself must be zero.
    return static_cast<double>(std::sqrt(largest > 0.0L ? worst / largest : worst));
}

// Primes (from 3 up to 1279, the largest prime side), products of small
// primes, and powers of two; 1277 and 1279 share their convolution length, so
// tables kept from one must not be used for the other.
const int table_lengths[] = {1,    2,    3,    4,    5,    6,    7,    8,   11,
                             12,   13,   16,   100,  101,  255,  257,  300, 1000,
                             1009, 1024, 1277, 1279, 1280, 2047, 2048, 1279};

}  // namespace

TEST(DftAnyLength, MatchesTheExactDftForATableOfLengths) {
    std::mt19937 random(1279);
    for (const int n : table_lengths) {
        for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
            SCOPED_TRACE(::testing::Message() << "n = " << n << ", direction " << direction);
            Line line = random_line(n, random, true);
            const std::vector<Exact> expected = exact_dft(exact_values(line, n), direction);
            dft_any_length(line.re.data(), line.im.data(), n, direction);
            EXPECT_LE(relative_error(line.re.data(), line.im.data(), expected), TOLERANCE);
            EXPECT_TRUE(guards_intact(line, n));
        }
    }
}

TEST(DftAnyLength, EveryLengthInvertsAndPutsAToneWhereItBelongs) {
    std::mt19937 random(2048);
    for (int n = 1; n <= TRANSFORM_SIDE_MAX; ++n) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        // Forward then inverse gives the line back.
        Line line = random_line(n, random, true);
        const Line original = line;
        dft_any_length(line.re.data(), line.im.data(), n, FFT_FORWARD);
        dft_any_length(line.re.data(), line.im.data(), n, FFT_INVERSE);
        EXPECT_LE(relative_error(line.re.data(), line.im.data(), exact_values(original, n)),
                  TOLERANCE);
        EXPECT_TRUE(guards_intact(line, n));
        // A unit value at index 1 becomes exp(-2*pi*i*k/n): sign and order of the
        // frequencies.
        Line tone = zero_line(n);
        tone.re[index(1 % n)] = 1.0;
        dft_any_length(tone.re.data(), tone.im.data(), n, FFT_FORWARD);
        std::vector<Exact> expected(index(n));
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * std::numbers::pi * k / n;
            expected[index(k)] = Exact(std::cos(angle), -std::sin(angle));
        }
        EXPECT_LE(relative_error(tone.re.data(), tone.im.data(), expected), TOLERANCE);
    }
}

TEST(DftAnyLength, EveryDirectionButInverseIsTheForwardTransform) {
    std::mt19937 random(3);
    for (const int n : {7, 12, 1279}) {
        for (const int direction : {0, 2, -2}) {
            SCOPED_TRACE(::testing::Message() << "n = " << n << ", direction " << direction);
            Line forward = random_line(n, random, true);
            Line other = forward;
            dft_any_length(forward.re.data(), forward.im.data(), n, FFT_FORWARD);
            dft_any_length(other.re.data(), other.im.data(), n, direction);
            EXPECT_EQ(std::memcmp(other.re.data(), forward.re.data(), sizeof(double) * index(n)),
                      0);
            EXPECT_EQ(std::memcmp(other.im.data(), forward.im.data(), sizeof(double) * index(n)),
                      0);
        }
    }
}

TEST(DftAnyLength, LengthsOutsideTheRangeLeaveTheLineAlone) {
    for (const int n : {0, -1, TRANSFORM_SIDE_MAX + 1}) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        double re[4] = {1.0, 2.0, 3.0, 4.0};
        double im[4] = {-1.0, -2.0, -3.0, -4.0};
        dft_any_length(re, im, n, FFT_FORWARD);
        EXPECT_EQ(re[0], 1.0);
        EXPECT_EQ(re[3], 4.0);
        EXPECT_EQ(im[0], -1.0);
        EXPECT_EQ(im[3], -4.0);
    }
}

namespace {

enum class Image { real, complex, real_but_one_imaginary };

// Fills the square with random values of the kind asked for, and puts guard
// values on the row and the column just outside it.
void set_work(int side, Image kind, std::mt19937& random) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> grey(0, 255);
    work_side = side;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            work_re[x][y] = kind == Image::complex ? value(random) : grey(random);
            work_im[x][y] = kind == Image::complex ? value(random) : 0.0;
        }
    }
    // The last element: a check that looks at less than the whole square misses it.
    if (kind == Image::real_but_one_imaginary) work_im[side - 1][side - 1] = 0.5;
    for (int i = 0; i <= side && side < TRANSFORM_SIDE_MAX; ++i) {
        work_re[side][i] = work_re[i][side] = GUARD_VALUE;
        work_im[side][i] = work_im[i][side] = GUARD_VALUE;
    }
}

::testing::AssertionResult work_guards_intact(int side) {
    for (int i = 0; i <= side && side < TRANSFORM_SIDE_MAX; ++i) {
        if (!std::isnan(work_re[side][i]) || !std::isnan(work_re[i][side]) ||
            !std::isnan(work_im[side][i]) || !std::isnan(work_im[i][side])) {
            return ::testing::AssertionFailure() << "guard " << i << " outside the square changed";
        }
    }
    return ::testing::AssertionSuccess();
}

// The square as exact values, [x][y] at x * side + y.
std::vector<Exact> work_values(int side) {
    std::vector<Exact> values;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) values.emplace_back(work_re[x][y], work_im[x][y]);
    }
    return values;
}

// The columns and then the rows of the square, each with dft_any_length.
std::vector<Exact> line_by_line(std::vector<Exact> values, int side, int direction) {
    std::vector<double> re(index(side));
    std::vector<double> im(index(side));
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0: the line at `fixed` = x along y; pass 1: the line at y along x.
        const int along = pass == 0 ? 1 : side;
        const int across = pass == 0 ? side : 1;
        for (int fixed = 0; fixed < side; ++fixed) {
            for (int i = 0; i < side; ++i) {
                const Exact& v = values[index(fixed * across + i * along)];
                re[index(i)] = static_cast<double>(v.real());
                im[index(i)] = static_cast<double>(v.imag());
            }
            dft_any_length(re.data(), im.data(), side, direction);
            for (int i = 0; i < side; ++i) {
                values[index(fixed * across + i * along)] = Exact(re[index(i)], im[index(i)]);
            }
        }
    }
    return values;
}

// The two-dimensional DFT by its definition, in long double.
std::vector<Exact> exact_dft_2d(const std::vector<Exact>& values, int side, int direction) {
    const std::vector<Exact> roots = exact_roots(side);
    std::vector<Exact> result(values.size());
    for (int u = 0; u < side; ++u) {
        for (int v = 0; v < side; ++v) {
            Exact sum = 0.0L;
            for (int x = 0; x < side; ++x) {
                for (int y = 0; y < side; ++y) {
                    const Exact root = roots[index((u * x + v * y) % side)];
                    sum += values[index(x * side + y)] *
                           (direction == FFT_INVERSE ? std::conj(root) : root);
                }
            }
            result[index(u * side + v)] =
                direction == FFT_INVERSE ? sum / static_cast<long double>(side * side) : sum;
        }
    }
    return result;
}

// The same for the square of the work area, expected[x * side + y] for [x][y].
double work_error(const std::vector<Exact>& expected, int side) {
    long double largest = 0.0L;  // squared magnitudes
    long double worst = 0.0L;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const Exact& e = expected[index(x * side + y)];
            largest = std::max(largest, std::norm(e));
            worst = std::max(worst, std::norm(Exact(work_re[x][y], work_im[x][y]) - e));
        }
    }
    return static_cast<double>(std::sqrt(worst / largest));
}

const char* image_name(Image kind) {
    switch (kind) {
        case Image::real:
            return "real";
        case Image::complex:
            return "complex";
        default:
            return "real but one imaginary";
    }
}

}  // namespace

TEST(Dft2dAnyLength, MatchesTheLineByLineTransform) {
    struct Case {
        int side;
        Image kind;
        int direction;
    };
    const Case cases[] = {
        {1, Image::real, FFT_FORWARD},
        {2, Image::real, FFT_FORWARD},
        {3, Image::real, FFT_FORWARD},
        {3, Image::complex, FFT_INVERSE},
        {5, Image::real_but_one_imaginary, FFT_FORWARD},
        {6, Image::real, FFT_INVERSE},
        {7, Image::real, FFT_FORWARD},
        {15, Image::complex, FFT_FORWARD},
        {15, Image::real, FFT_INVERSE},
        {100, Image::real, FFT_FORWARD},
        {101, Image::real_but_one_imaginary, FFT_FORWARD},
        {255, Image::real, FFT_FORWARD},
        {257, Image::complex, FFT_INVERSE},
        {300, Image::real, FFT_INVERSE},
        {1000, Image::real, FFT_FORWARD},
        {1279, Image::real, FFT_FORWARD},
        {1279, Image::complex, FFT_FORWARD},
        {1280, Image::real, FFT_FORWARD},
    };
    std::mt19937 random(255);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side << ", " << image_name(c.kind)
                                          << ", direction " << c.direction);
        set_work(c.side, c.kind, random);
        const std::vector<Exact> expected = line_by_line(work_values(c.side), c.side, c.direction);
        dft_2d_any_length(c.direction);
        EXPECT_LE(work_error(expected, c.side), TOLERANCE);
        EXPECT_TRUE(work_guards_intact(c.side));
    }
}

TEST(Dft2dAnyLength, MatchesTheExactTwoDimensionalDftAtSmallSides) {
    std::mt19937 random(15);
    for (const int side : {3, 5, 6, 15}) {
        for (const Image kind : {Image::real, Image::complex}) {
            for (const int direction : {FFT_FORWARD, FFT_INVERSE}) {
                SCOPED_TRACE(::testing::Message() << "side " << side << ", " << image_name(kind)
                                                  << ", direction " << direction);
                set_work(side, kind, random);
                const std::vector<Exact> expected =
                    exact_dft_2d(work_values(side), side, direction);
                dft_2d_any_length(direction);
                EXPECT_LE(work_error(expected, side), TOLERANCE);
                EXPECT_TRUE(work_guards_intact(side));
            }
        }
    }
}

TEST(Dft2dAnyLength, InverseUndoesForward) {
    std::mt19937 random(1009);
    for (const int side : {7, 255, 1009}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        set_work(side, Image::real, random);
        const std::vector<Exact> original = work_values(side);
        dft_2d_any_length(FFT_FORWARD);
        dft_2d_any_length(FFT_INVERSE);
        EXPECT_LE(work_error(original, side), TOLERANCE);
        EXPECT_TRUE(work_guards_intact(side));
    }
}

TEST(Dft2dAnyLength, SidesOutsideTheRangeLeaveTheWorkAreaAlone) {
    for (const int side : {0, TRANSFORM_SIDE_MAX + 1}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        work_side = side;
        work_re[0][0] = 2.5;
        work_im[0][0] = -1.0;
        dft_2d_any_length(FFT_FORWARD);
        EXPECT_EQ(work_re[0][0], 2.5);
        EXPECT_EQ(work_im[0][0], -1.0);
    }
}
