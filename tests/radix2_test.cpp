#include "transform/radix2.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/oracles/literal_fft.h"
#include "tests/oracles/transform_support.h"

// The backend's batched pass over the lines of an array with a row stride of
// its own; fft_2d uses it on the work area with the stride of its shape.

// The lines l of an array of n-point lines at element i * stride + l: each gets
// the bits of the literal transform of that line, and the padding between the
// rows stays. Line counts that are no multiple of the batch fill a last batch in
// part.
TEST(Radix2Rows, EveryLineGetsTheLiteralBitsAtAnyStride) {
    struct Case {
        int n;
        int lines;
        int stride;
        bool inverse;
    };
    // Every way of running the stages between the first two and the last two:
    // none (16), one (32), chunked pairs only, an odd chunked count, pairs over
    // the whole batch (512 and up), both directions; with full and part-filled
    // last batches, lane groups filled in part, and more lines than points.
    const Case cases[] = {
        {16, 16, 16, false},      {16, 16, 19, true},        {32, 32, 40, false},
        {32, 32, 33, true},       {64, 64, 64, true},        {128, 128, 131, false},
        {128, 128, 128, true},    {256, 256, 256, false},    {256, 256, 260, true},
        {512, 512, 515, true},    {1024, 1024, 1024, false}, {2048, 2048, 2048, true},
        {16, 5, 5, false},        {32, 37, 40, true},        {64, 1, 1, false},
        {16, 100, 100, false},    {128, 45, 45, true},       {512, 7, 9, false},
        {1024, 1023, 1023, true}, {2048, 17, 17, false},     {256, 3, 3, true}};
    std::mt19937 random(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n = " << c.n << ", lines " << c.lines << ", stride "
                                          << c.stride << (c.inverse ? ", inverse" : ""));
        const int size = (c.n - 1) * c.stride + c.lines;
        Line array = random_line(size, random, true);
        Line expected = array;
        std::vector<double> re(index(c.n)), im(index(c.n));
        for (int l = 0; l < c.lines; ++l) {
            for (int i = 0; i < c.n; ++i) {
                re[index(i)] = expected.re[index(i * c.stride + l)];
                im[index(i)] = expected.im[index(i * c.stride + l)];
            }
            literal_fft_1d(re.data(), im.data(), c.n, c.inverse ? -1 : 1);
            for (int i = 0; i < c.n; ++i) {
                expected.re[index(i * c.stride + l)] = re[index(i)];
                expected.im[index(i * c.stride + l)] = im[index(i)];
            }
        }
        radix2_transform_rows(array.re.data(), array.im.data(), c.stride, c.n, c.lines, c.inverse);
        EXPECT_TRUE(same_bits(array.re.data(), expected.re.data(), size)) << "re";
        EXPECT_TRUE(same_bits(array.im.data(), expected.im.data(), size)) << "im";
        EXPECT_TRUE(guards_intact(array, size));
    }
}

// Lengths below the batch, lengths that are not powers of two, no lines and
// strides below the line count leave the arrays alone.
TEST(Radix2Rows, RefusedCallsLeaveTheArrayAlone) {
    struct Case {
        int n;
        int lines;
        int stride;
    };
    const Case cases[] = {{8, 8, 8},    {RADIX2_ROW_BATCH, RADIX2_ROW_BATCH, RADIX2_ROW_BATCH - 1},
                          {24, 24, 24}, {0, 0, 0},
                          {16, 0, 16},  {16, 9, 8}};
    std::mt19937 random(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "n = " << c.n << ", lines " << c.lines << ", stride " << c.stride);
        const int size = 32 * 32;
        Line array = random_line(size, random, true);
        const Line input = array;
        radix2_transform_rows(array.re.data(), array.im.data(), c.stride, c.n, c.lines, false);
        EXPECT_TRUE(same_bits(array.re.data(), input.re.data(), size + LINE_GUARD));
        EXPECT_TRUE(same_bits(array.im.data(), input.im.data(), size + LINE_GUARD));
    }
}

// The columns of an array stored column by column, line x at x * stride: each
// gets the bits of the literal transform of that line, and the padding after
// each column stays. Lengths below the vector kernels' (scalar stages), every
// vector length with an odd and an even number of stages after the first two,
// both directions.
TEST(Radix2Columns, EveryColumnGetsTheLiteralBitsAtAnyStride) {
    struct Case {
        int n;
        int columns;
        int stride;
        bool inverse;
    };
    const Case cases[] = {{1, 3, 1, false},     {2, 4, 3, true},       {8, 5, 8, false},
                          {16, 16, 16, false},  {16, 3, 24, true},     {32, 7, 40, false},
                          {64, 64, 72, true},   {128, 9, 131, false},  {256, 5, 264, true},
                          {512, 3, 520, false}, {1024, 2, 1033, true}, {2048, 2, 2048, false},
                          {64, 1, 64, false},   {256, 256, 264, false}};
    std::mt19937 random(18);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "n = " << c.n << ", columns " << c.columns << ", stride " << c.stride
                     << (c.inverse ? ", inverse" : ""));
        const int size = (c.columns - 1) * c.stride + c.n;
        Line array = random_line(size, random, true);
        Line expected = array;
        for (int x = 0; x < c.columns; ++x) {
            literal_fft_1d(expected.re.data() + x * c.stride, expected.im.data() + x * c.stride,
                           c.n, c.inverse ? -1 : 1);
        }
        radix2_transform_columns(array.re.data(), array.im.data(), c.stride, c.n, c.columns,
                                 c.inverse);
        EXPECT_TRUE(same_bits(array.re.data(), expected.re.data(), size)) << "re";
        EXPECT_TRUE(same_bits(array.im.data(), expected.im.data(), size)) << "im";
        EXPECT_TRUE(guards_intact(array, size));
    }
}

// Lengths that are not powers of two or too long, no columns and strides below
// the length leave the arrays alone.
TEST(Radix2Columns, RefusedCallsLeaveTheArrayAlone) {
    struct Case {
        int n;
        int columns;
        int stride;
    };
    const Case cases[] = {
        {24, 2, 24}, {0, 2, 16}, {16, 0, 16}, {16, 2, 15}, {2 * RADIX2_LENGTH_MAX, 1, 4096}};
    std::mt19937 random(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "n = " << c.n << ", columns " << c.columns << ", stride " << c.stride);
        const int size = 64 * 64;
        Line array = random_line(size, random, true);
        const Line input = array;
        radix2_transform_columns(array.re.data(), array.im.data(), c.stride, c.n, c.columns, false);
        EXPECT_TRUE(same_bits(array.re.data(), input.re.data(), size + LINE_GUARD));
        EXPECT_TRUE(same_bits(array.im.data(), input.im.data(), size + LINE_GUARD));
    }
}
