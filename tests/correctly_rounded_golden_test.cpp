// The correctly rounded functions against their golden results, and the arithmetic premise at run
// time: in every build, cross builds included, where the MPFR test is not built.

#include "tests/correctly_rounded_golden.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "exact_math/correctly_rounded.h"

namespace {

// Values the optimizer cannot see, so that the arithmetic below runs with this build's code
// generation rather than folded at compile time.
volatile double opaque_one_above = 1.0 + 0x1p-27;
volatile double opaque_one_below = 1.0 - 0x1p-27;
volatile double opaque_large = 0x1p1000;
volatile double opaque_scale = 0x1p100;

double separate_product_then_sum(double a, double b, double c) {
    const double product = a * b;
    return product + c;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

const char* name(GoldenFunction function) {
    switch (function) {
        case GoldenFunction::SIN:
            return "sin";
        case GoldenFunction::COS:
            return "cos";
        default:
            return "log1p";
    }
}

}  // namespace

// (1 + 2^-27)(1 - 2^-27) = 1 - 2^-54 rounds to 1, so a * b - 1 is 0; a fused multiply-add keeps
// the product exact and gives -2^-54. Within one expression and across two statements.
TEST(ArithmeticPremise, MultiplyAddIsNotContracted) {
    const double a = opaque_one_above;
    const double b = opaque_one_below;
    EXPECT_EQ(a * b - 1.0, 0.0);
    EXPECT_EQ(separate_product_then_sum(a, b, -1.0), 0.0);
}

// 2^1000 * 2^100 overflows a double: with wider intermediates (x87's long double) the quotient
// by 2^100 would come back to 2^1000.
TEST(ArithmeticPremise, IntermediatesAreDoubles) {
    const double large = opaque_large;
    const double scale = opaque_scale;
    EXPECT_EQ(large * scale / scale, std::numeric_limits<double>::infinity());
}

TEST(CorrectlyRoundedGolden, EveryResultHasItsGoldenBits) {
    for (const GoldenResult& row : GOLDEN_RESULTS) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << name(row.function) << "(" << row.x
                                          << ") = " << row.result);
        double value = 0.0;
        double accurate = 0.0;
        if (row.function == GoldenFunction::LOG1P) {
            value = correctly_rounded_log1p(row.x);
            accurate = accurate_phase_log1p(row.x);
        } else {
            double sine;
            double cosine;
            const bool is_sin = row.function == GoldenFunction::SIN;
            value = is_sin ? correctly_rounded_sin(row.x) : correctly_rounded_cos(row.x);
            accurate_phase_sin_cos(row.x, sine, cosine);
            accurate = is_sin ? sine : cosine;
            correctly_rounded_sin_cos(row.x, sine, cosine);
            EXPECT_TRUE(same_bits(is_sin ? sine : cosine, value))
                << "correctly_rounded_sin_cos differs: " << std::hexfloat
                << (is_sin ? sine : cosine);
        }
        EXPECT_TRUE(same_bits(value, row.result)) << "got " << std::hexfloat << value;
        EXPECT_TRUE(same_bits(accurate, row.result))
            << "the accurate phase alone gives " << std::hexfloat << accurate;
    }
}
