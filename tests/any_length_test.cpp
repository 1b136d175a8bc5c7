#include "transform/any_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "tests/oracles/transform_support.h"
#include "tests/work_area_access.h"
#include "transform/transform.h"

// The one-dimensional transform of every length is checked through fft_1d in
// transform_test.cpp; here the backend's own two-dimensional routine and its
// guards.

namespace {

// The promise of any_length.h: every output within this fraction of the
// largest output magnitude of the exact DFT.
constexpr double TOLERANCE = 1e-13;

// The backend on the square of the work area.
void transform_work_area(int direction) {
    any_length_transform_2d(work_re, work_im, work_stride(), work_width, work_height,
                            direction == FFT_INVERSE);
}

}  // namespace

TEST(AnyLength, LengthsOutsideTheRangeLeaveTheLineAlone) {
    std::mt19937 random(7);
    for (const int n : {0, -1, ANY_LENGTH_MAX + 1}) {
        SCOPED_TRACE(::testing::Message() << "n = " << n);
        Line line = random_line(4, random, true);
        const Line input = line;
        any_length_transform_line(line.re.data(), line.im.data(), n, false);
        EXPECT_TRUE(same_bits(line.re.data(), input.re.data(), 4 + LINE_GUARD));
        EXPECT_TRUE(same_bits(line.im.data(), input.im.data(), 4 + LINE_GUARD));
    }
}

namespace {

enum class Image { real, complex, real_but_one_imaginary };

// Fills the square with random values of the kind asked for, and puts guard
// values into every value of the work arrays around it.
void set_work(int side, Image kind, std::mt19937& random) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> grey(0, 255);
    set_work_shape(side, side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            work_re_at(x, y) = kind == Image::complex ? value(random) : grey(random);
            work_im_at(x, y) = kind == Image::complex ? value(random) : 0.0;
        }
    }
    // The last element: a check that looks at less than the whole square misses it.
    if (kind == Image::real_but_one_imaginary) work_im_at(side - 1, side - 1) = 0.5;
    for_each_index_around_work_shape([](std::ptrdiff_t i) {
        work_re[i] = guard_value();
        work_im[i] = guard_value();
    });
}

::testing::AssertionResult work_guards_intact() {
    std::ptrdiff_t changed = -1;
    for_each_index_around_work_shape([&changed](std::ptrdiff_t i) {
        if (changed < 0 && (!std::isnan(work_re[i]) || !std::isnan(work_im[i]))) changed = i;
    });
    if (changed < 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "guard at index " << changed << " changed";
}

// The square as exact values, [x][y] at x * side + y.
std::vector<Exact> work_values(int side) {
    std::vector<Exact> values;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) values.emplace_back(work_re_at(x, y), work_im_at(x, y));
    }
    return values;
}

// The columns and then the rows of the square, each with
// any_length_transform_line.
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
            any_length_transform_line(re.data(), im.data(), side, direction == FFT_INVERSE);
            for (int i = 0; i < side; ++i) {
                values[index(fixed * across + i * along)] = Exact(re[index(i)], im[index(i)]);
            }
        }
    }
    return values;
}

// The largest error over the square of the work area as a fraction of the
// largest expected magnitude, expected[x * side + y] for [x][y].
double work_error(const std::vector<Exact>& expected, int side) {
    long double largest = 0.0L;  // squared magnitudes
    long double worst = 0.0L;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const Exact& e = expected[index(x * side + y)];
            largest = std::max(largest, std::norm(e));
            worst = std::max(worst, std::norm(Exact(work_re_at(x, y), work_im_at(x, y)) - e));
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
        transform_work_area(c.direction);
        EXPECT_LE(work_error(expected, c.side), TOLERANCE);
        EXPECT_TRUE(work_guards_intact());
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
                    exact_dft_2d(work_values(side), side, direction == FFT_INVERSE);
                transform_work_area(direction);
                EXPECT_LE(work_error(expected, side), TOLERANCE);
                EXPECT_TRUE(work_guards_intact());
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
        transform_work_area(FFT_FORWARD);
        transform_work_area(FFT_INVERSE);
        EXPECT_LE(work_error(original, side), TOLERANCE);
        EXPECT_TRUE(work_guards_intact());
    }
}

TEST(Dft2dAnyLength, SidesOutsideTheRangeLeaveTheWorkAreaAlone) {
    ASSERT_TRUE(set_work_shape(1, 1));  // room for the element written below
    for (const int side : {0, TRANSFORM_SIDE_MAX + 1}) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        set_work_shape(side, side);
        work_re_at(0, 0) = 2.5;
        work_im_at(0, 0) = -1.0;
        transform_work_area(FFT_FORWARD);
        EXPECT_EQ(work_re_at(0, 0), 2.5);
        EXPECT_EQ(work_im_at(0, 0), -1.0);
    }
}

// The square may sit in any array with a row stride of at least its side: a
// packed copy (stride = side) gives the bits of the work area (its own stride,
// larger than these sides), and a stride below the side changes nothing.
TEST(Dft2dAnyLength, AnyRowStrideGivesTheSameBits) {
    std::mt19937 random(6);
    for (const int side : {3, 7, 100}) {
        for (const Image kind : {Image::real, Image::complex}) {
            SCOPED_TRACE(::testing::Message() << "side " << side << ", " << image_name(kind));
            set_work(side, kind, random);
            std::vector<double> re, im;
            for (int x = 0; x < side; ++x) {
                re.insert(re.end(), work_column_re(x), work_column_re(x) + side);
                im.insert(im.end(), work_column_im(x), work_column_im(x) + side);
            }
            const std::vector<double> input_re = re, input_im = im;
            any_length_transform_2d(re.data(), im.data(), side - 1, side, side, false);
            EXPECT_EQ(std::memcmp(re.data(), input_re.data(), sizeof(double) * re.size()), 0);
            EXPECT_EQ(std::memcmp(im.data(), input_im.data(), sizeof(double) * im.size()), 0);
            any_length_transform_2d(re.data(), im.data(), side, side, side, false);
            transform_work_area(FFT_FORWARD);
            for (int x = 0; x < side; ++x) {
                ASSERT_TRUE(same_bits(&re[index(x * side)], work_column_re(x), side))
                    << "x = " << x;
                ASSERT_TRUE(same_bits(&im[index(x * side)], work_column_im(x), side))
                    << "x = " << x;
            }
        }
    }
}

// Complex columns go through the transform four at a time, a single line one at
// a time, and the two take the middle of Bluestein's convolution block by block
// at different block lengths (and a short convolution whole): every output has
// the same bits either way. Smooth lengths, and convolutions from 2560 to
// 131072 values, with a column that fills only part of its batch.
TEST(AnyLength, ColumnsInBatchesGiveTheBitsOfOneLine) {
    std::mt19937 random(1279);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const int n : {1000, 1279, 2053, 4099, 9001, 65521}) {
        for (const bool inverse : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "n = " << n << (inverse ? ", inverse" : ""));
            constexpr int count = 5;
            std::vector<double> re(index(n * count));
            std::vector<double> im(index(n * count));
            for (std::size_t i = 0; i < re.size(); ++i) {
                re[i] = value(random);
                im[i] = value(random);
            }
            std::vector<double> single_re = re;
            std::vector<double> single_im = im;
            any_length_transform_columns(re.data(), im.data(), n, n, count, inverse);
            for (int x = 0; x < count; ++x) {
                any_length_transform_line(single_re.data() + index(x * n),
                                          single_im.data() + index(x * n), n, inverse);
            }
            EXPECT_TRUE(same_bits(re.data(), single_re.data(), n * count));
            EXPECT_TRUE(same_bits(im.data(), single_im.data(), n * count));
        }
    }
}
