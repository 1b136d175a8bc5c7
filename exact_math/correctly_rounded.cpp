#include "exact_math/correctly_rounded.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "exact_math/exact_arithmetic.h"

// How the results are made, and why they are correctly rounded. All arithmetic is IEEE double, each
// operation rounded to nearest once (no wider evaluation, no contraction into fused multiply-add),
// and 32-bit integer limbs.
//
// sin and cos. Arguments from 2^-27 to 2^10, among them every angle the programs use, go first
// through the small-argument phase (described at its code): a reduction by pi/2 in four parts, a
// table of sin and cos at multiples of 1/128 and short series, an error below 2^-65.4 of the
// result, tested at 2^-64; about one call in 600 goes on to the general path below.
//
// General path. Argument reduction is exact in integers: |x| = m * 2^E (m an integer of 53 bits)
// times 2/pi is formed from the 352 bits of 2/pi that matter for E (Payne and Hanek), giving the
// quadrant and the fraction f in [-1/2, 1/2] with an absolute error below 2^-256; r = f * pi/2 then
// carries 256 fraction bits and an absolute error below 4 * 2^-256. No double is closer than 2^-62
// to a nonzero multiple of pi/2, so r has at least 190 correct bits.
//
// Fast phases: sin r and cos r in double-double arithmetic (Dekker's exact sum and product,
// Veltkamp splitting, no fused multiply-add), Taylor series in z = r^2 by Horner's rule,
// |r| <= pi/4, the smallest terms in plain doubles. About 30 operations of relative error below
// 2^-103 each, on terms no larger than the result (no cancellation: cos r >= 0.7, sin(r)/r >= 0.9),
// and a series remainder below 2^-106: the error is below 2^-95 of the result. The result h + l is
// used only when the whole interval h + l +/- 2^-90 * |h| lies strictly inside the rounding
// interval of h (Ziv's test); then h is the correctly rounded value. A quick phase runs first with
// only the first four terms in double-double, an error below 2^-66, tested at 2^-62; about one call
// in 150 goes on to the full double-double phase.
//
// Accurate phase, when the double-double test fails (about once in 2^37 calls): the same series
// nested as 1 - z/(k(k+1)) * (...), in fixed point with 256 fraction bits, every step truncated, an
// error below 32 * 2^-256, better than 2^-185 of the result. The rounding test is repeated on it.
// The published searches for the hardest-to-round arguments of sin and cos in double precision
// (Lefevre and Muller) found none that comes anywhere near needing that accuracy, so this phase
// decides; if it ever did not, the result would be the double nearest to the 256-bit value.
//
// Special cases: |x| < 2^-27 gives sin x = x and cos x = 1 directly: the exact values lie within a
// quarter of the gap to the neighbouring doubles.
//
// log1p: 1 + x = v * 2^e exactly (as a double-double), v in [0.70, 1.42), and
// log1p(x) = e ln 2 + log v. The quick phase takes log v = -log r + log(1 + t) from a table of r
// near 1/v, |t| < 2^-7.4, with a short series in doubles beyond t^2: an error below 2^-64 of the
// result (2^-68 observed), tested at 2^-62; about one call in 400 goes on. The double-double phase
// uses log v = 2 atanh(s), s = (v - 1)/(v + 1), |s| <= 0.1716 (about 35 operations of relative
// error below 2^-101 on terms at most three times the result, which is at least 0.34 when e != 0):
// an error below 2^-95, tested at 2^-90. The accurate phase repeats that in 256-bit fixed point (s
// from a Newton reciprocal), an error below 2048 * 2^-256, better than 2^-190 of the result; the
// hardest cases of log found by the same searches need far less. Below 2^-53 in magnitude
// log1p(x) rounds to x.

namespace {

// ---------------------------------------------------------------------------
// Bits of doubles.

// 2^e, for -1022 <= e <= 1023.
double power_of_two(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// |d| = mantissa * 2^exponent, for finite nonzero d.
struct Decomposed {
    std::uint64_t mantissa;
    int exponent;
};

Decomposed decompose(double d) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// ---------------------------------------------------------------------------
// Double-double arithmetic: a value hi + lo with |lo| at most about ulp(hi).

struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly.
DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    const double b_part = s - a;
    const double a_part = s - b_part;
    return {s, (a - a_part) + (b - b_part)};
}

// a + b exactly, for |a| >= |b| or a = 0.
DoubleDouble fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi of 26 significant bits at most and lo of 26.
DoubleDouble split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b exactly (Dekker), for products far from overflow and underflow.
DoubleDouble two_product(double a, double b) {
    const double p = a * b;
    const DoubleDouble as = split(a);
    const DoubleDouble bs = split(b);
    const double error = (((as.hi * bs.hi - p) + as.hi * bs.lo) + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, error};
}

// a + b with a relative error below 3 * 2^-106, cancellation included (the bound of Joldes, Muller
// and Popescu for this algorithm; 2.3 * 2^-106 observed).
DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble high = two_sum(a.hi, b.hi);
    const DoubleDouble low = two_sum(a.lo, b.lo);
    DoubleDouble sum = fast_two_sum(high.hi, high.lo + low.hi);
    return fast_two_sum(sum.hi, sum.lo + low.lo);
}

// a + b with an error below 2^-104 (|a| + |b|): for sums that do not cancel by more than a small
// factor.
DoubleDouble dd_add_quick(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble high = two_sum(a.hi, b.hi);
    return fast_two_sum(high.hi, high.lo + (a.lo + b.lo));
}

// a * b with a relative error below 7 * 2^-106, about 2^-103.2 (the bound of Joldes, Muller and
// Popescu for this algorithm; 4.4 * 2^-106 observed). a.lo * b.lo, below 2^-106 of the product, is
// left out.
DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = two_product(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a / d for a double d.
DoubleDouble dd_div(DoubleDouble a, double d) {
    const double q1 = a.hi / d;
    const DoubleDouble p = two_product(q1, d);
    const double remainder = ((a.hi - p.hi) - p.lo) + a.lo;
    return fast_two_sum(q1, remainder / d);
}

// The double nearest to v = hi + lo (v != 0) when every value within relative_error * |v| of it
// rounds to the same double (relative_error a power of two); false otherwise.
bool round_double_double(DoubleDouble v, double relative_error, double& result) {
    const bool negative = v.hi < 0.0;
    const DoubleDouble n = negative ? fast_two_sum(-v.hi, -v.lo) : fast_two_sum(v.hi, v.lo);
    const double h = n.hi;
    // The gap to the next double toward zero is the smaller of h's two gaps.
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(h) - 1);
    const double half_gap = (h - below) * 0.5;
    const double error = h * relative_error;
    const double distance = (n.lo < 0.0 ? -n.lo : n.lo) + error;
    // half_gap is a power of two, so a rounded distance below it means the exact one is below it
    // too.
    if (!(distance < half_gap)) return false;
    result = negative ? -h : h;
    return true;
}

// ---------------------------------------------------------------------------
// Fixed point: value = sum of limb[i] * 2^(32 i - 256), limb[8] the integer part.

using Limb = std::uint32_t;
constexpr int FRACTION_LIMBS = 8;
constexpr int FIXED_LIMBS = FRACTION_LIMBS + 1;
constexpr int FRACTION_BITS = 32 * FRACTION_LIMBS;

struct Fixed {
    Limb limb[FIXED_LIMBS];
};

// The error bounds that the rounding tests use, relative to the result: of the quick phases (whose
// errors stay below 2^-64) and of the double-double phases (below 2^-95).
constexpr double QUICK_ERROR = 0x1p-62;
constexpr double FAST_ERROR = 0x1p-90;

// An error bound of the accurate phase of sin and cos, in units of 2^-256.
constexpr std::uint64_t SIN_COS_FIXED_ERROR = 32;

constexpr Fixed FIXED_ONE = {{0, 0, 0, 0, 0, 0, 0, 0, 1}};

// pi/2, truncated to 256 fraction bits. Printed by exact_math/tools/print_tables.cpp.
constexpr Fixed PI_OVER_TWO = {{0x76273644, 0x04177D4C, 0x14CF98E8, 0x52049C11, 0x01B839A2,
                                0x898CC517, 0x42D18469, 0x921FB544, 0x00000001}};

Fixed fixed_add(const Fixed& a, const Fixed& b) {  // the sum below 2^32
    Fixed sum{};
    std::uint64_t carry = 0;
    for (int i = 0; i < FIXED_LIMBS; ++i) {
        const std::uint64_t t = std::uint64_t{a.limb[i]} + b.limb[i] + carry;
        sum.limb[i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    return sum;
}

bool fixed_less(const Fixed& a, const Fixed& b) {
    for (int i = FIXED_LIMBS - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
    }
    return false;
}

// a * m exactly, for a small integer m (the product below 2^32).
Fixed fixed_mul_small(const Fixed& a, Limb m) {
    Fixed p{};
    std::uint64_t carry = 0;
    for (int i = 0; i < FIXED_LIMBS; ++i) {
        const std::uint64_t t = std::uint64_t{a.limb[i]} * m + carry;
        p.limb[i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    return p;
}

Fixed fixed_sub(const Fixed& a, const Fixed& b) {  // a >= b
    Fixed d{};
    std::uint64_t borrow = 0;
    for (int i = 0; i < FIXED_LIMBS; ++i) {
        const std::uint64_t diff = std::uint64_t{a.limb[i]} - b.limb[i] - borrow;
        d.limb[i] = static_cast<Limb>(diff);
        borrow = (diff >> 32) & 1;
    }
    return d;
}

// a * b truncated to 256 fraction bits (the integer part must stay below 2^32).
Fixed fixed_mul(const Fixed& a, const Fixed& b) {
    std::uint32_t product[2 * FIXED_LIMBS] = {};
    for (int i = 0; i < FIXED_LIMBS; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < FIXED_LIMBS; ++j) {
            const std::uint64_t t = std::uint64_t{a.limb[i]} * b.limb[j] + product[i + j] + carry;
            product[i + j] = static_cast<Limb>(t);
            carry = t >> 32;
        }
        product[i + FIXED_LIMBS] = static_cast<Limb>(carry);
    }
    Fixed p{};
    for (int i = 0; i < FIXED_LIMBS; ++i) p.limb[i] = product[i + FRACTION_LIMBS];
    return p;
}

// a / d truncated, for 0 < d < 2^32.
Fixed fixed_div(const Fixed& a, Limb d) {
    Fixed q{};
    std::uint64_t remainder = 0;
    for (int i = FIXED_LIMBS - 1; i >= 0; --i) {
        const std::uint64_t t = (remainder << 32) | a.limb[i];
        q.limb[i] = static_cast<Limb>(t / d);
        remainder = t % d;
    }
    return q;
}

int fixed_bit(const Fixed& v, int i) {
    return static_cast<int>((v.limb[i / 32] >> (i % 32)) & 1);
}

// Bits [low, low + count) of the fixed-point integer as an integer, count <= 64; bits below
// position 0 are zero.
std::uint64_t fixed_bits(const Fixed& v, int low, int count) {
    std::uint64_t bits = 0;
    for (int w = low < 0 ? 0 : low / 32; w < FIXED_LIMBS && 32 * w < low + count; ++w) {
        const int shift = 32 * w - low;  // where bit 0 of the limb lands
        const std::uint64_t limb = v.limb[w];
        if (shift < 0) {
            bits |= limb >> -shift;
        } else if (shift < 64) {
            bits |= limb << shift;
        }
    }
    return count == 64 ? bits : bits & ((std::uint64_t{1} << count) - 1);
}

// Position of the highest set bit, -1 for zero.
int leading_bit(const Fixed& v) {
    for (int i = FIXED_LIMBS - 1; i >= 0; --i) {
        if (v.limb[i] != 0) return 32 * i + 31 - std::countl_zero(v.limb[i]);
    }
    return -1;
}

// The fixed-point value of a double 0 <= d < 2^32, bits below 2^-256 dropped.
Fixed fixed_from_double(double d) {
    Fixed v{};
    if (d == 0.0) return v;
    const Decomposed parts = decompose(d);
    for (int b = 0; b < 53; ++b) {
        const int position = parts.exponent + FRACTION_BITS + b;
        if (((parts.mantissa >> b) & 1) != 0 && position >= 0) {
            v.limb[position / 32] |= Limb{1} << (position % 32);
        }
    }
    return v;
}

// The fixed-point value v (>= 2^-200) as a double-double, truncated: relative error below 2^-104.
DoubleDouble fixed_to_double_double(const Fixed& v) {
    const int top = leading_bit(v);
    const double hi =
        static_cast<double>(fixed_bits(v, top - 52, 53)) * power_of_two(top - 52 - FRACTION_BITS);
    const double lo =
        static_cast<double>(fixed_bits(v, top - 105, 53)) * power_of_two(top - 105 - FRACTION_BITS);
    return {hi, lo};
}

// Whether bits [0, width) of v, each inverted when `inverted`, form a number above `bound`
// (bound < 2^40).
bool low_bits_above(const Fixed& v, int width, std::uint64_t bound, bool inverted) {
    std::uint64_t low = 0;
    for (int i = 0; i < width; ++i) {
        const bool set = (fixed_bit(v, i) != 0) != inverted;
        if (!set) continue;
        if (i >= 40) return true;
        low |= std::uint64_t{1} << i;
    }
    return low > bound;
}

// The double nearest to v (2^-200 <= v < 2^32). Returns false when a value within `error` units of
// 2^-256 (1 <= error < 2^40) of v could round otherwise; result is then the double nearest to v
// itself.
bool round_fixed(const Fixed& v, std::uint64_t error, double& result) {
    const int top = leading_bit(v);
    const int tail = top - 52;  // bits [0, tail) lie below the last place
    const std::uint64_t mantissa = fixed_bits(v, tail, 53);
    const bool above_half = fixed_bit(v, tail - 1) != 0;
    // Distance from the midpoint: the bits below the half bit, or their complement plus one.
    const bool decided = above_half ? low_bits_above(v, tail - 1, error, false)
                                    : low_bits_above(v, tail - 1, error - 1, true);
    result =
        static_cast<double>(mantissa + (above_half ? 1 : 0)) * power_of_two(tail - FRACTION_BITS);
    return decided;
}

// ---------------------------------------------------------------------------
// Argument reduction.

// The binary digits of 2/pi after 128 zero bits: bit p (from the top of word 0) is the digit of
// weight 2^(127 - p). Printed by exact_math/tools/print_tables.cpp.
constexpr int TWO_OVER_PI_PADDING = 128;
constexpr Limb TWO_OVER_PI_BITS[] = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
    0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4,
    0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7,
    0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08, 0x6599855F};
constexpr int TWO_OVER_PI_WORDS = sizeof TWO_OVER_PI_BITS / sizeof TWO_OVER_PI_BITS[0];

// Limbs of the window of 2/pi and of its product with the mantissa: the product has 320 fraction
// bits (10 limbs) above which lie the quadrant bits.
constexpr int WINDOW_LIMBS = 11;
constexpr int PRODUCT_LIMBS = WINDOW_LIMBS + 2;
constexpr int PRODUCT_FRACTION_LIMBS = 10;

// x * 2/pi = m * 2^E * 2/pi. Digits of 2/pi of weight 2^-i with i <= E - 32 add multiples of 2^32,
// which leave the quadrant (taken mod 4) alone, so the window starts at i = E - 31, table bit
// E - 31 + 127; its 352 digits leave an error below 2^53 * 2^-320. The product m * window, scaled
// by 2^-320, is then x * 2/pi up to a multiple of 2^32.
constexpr int window_start(int mantissa_exponent) {
    return mantissa_exponent - 31 + (TWO_OVER_PI_PADDING - 1);
}

// The exponents of the integer mantissas of 0.78125 and of the largest double.
constexpr int MANTISSA_EXPONENT_MIN = -53;
constexpr int MANTISSA_EXPONENT_MAX = 1023 - 52;
static_assert(window_start(MANTISSA_EXPONENT_MIN) >= 0, "the zero digits cover small arguments");
static_assert((window_start(MANTISSA_EXPONENT_MAX) + 32 * (WINDOW_LIMBS - 1)) / 32 + 1 <
                  TWO_OVER_PI_WORDS,
              "the table of 2/pi covers the window of the largest double");

// 32 digits of 2/pi from table bit p on.
Limb two_over_pi_word(int p) {
    const int word = p / 32;
    const int shift = p % 32;
    const std::uint64_t pair =
        (std::uint64_t{TWO_OVER_PI_BITS[word]} << 32) | TWO_OVER_PI_BITS[word + 1];
    return static_cast<Limb>(pair >> (32 - shift));
}

// x = k * pi/2 + r, |r| <= pi/4: the quadrant k mod 4, |r| and the sign of r.
struct Reduced {
    Fixed magnitude;
    bool negative;
    int quadrant;
};

// For x >= 2^-27.
Reduced reduce(double x) {
    if (x < 0.78125) return {fixed_from_double(x), false, 0};  // below pi/4: k = 0
    const Decomposed parts = decompose(x);
    const int start = window_start(parts.exponent);
    Limb window[WINDOW_LIMBS];
    for (int k = 0; k < WINDOW_LIMBS; ++k) {
        window[WINDOW_LIMBS - 1 - k] = two_over_pi_word(start + 32 * k);
    }
    const Limb mantissa[2] = {static_cast<Limb>(parts.mantissa),
                              static_cast<Limb>(parts.mantissa >> 32)};
    Limb product[PRODUCT_LIMBS] = {};
    for (int i = 0; i < 2; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < WINDOW_LIMBS; ++j) {
            const std::uint64_t t = std::uint64_t{mantissa[i]} * window[j] + product[i + j] + carry;
            product[i + j] = static_cast<Limb>(t);
            carry = t >> 32;
        }
        product[i + WINDOW_LIMBS] = static_cast<Limb>(carry);
    }
    // Round to the nearest quadrant: a fraction of one half or more counts from the next multiple,
    // as a negative r.
    const Limb top = product[PRODUCT_FRACTION_LIMBS - 1];
    const bool negative = (top >> 31) != 0;
    int quadrant = static_cast<int>(product[PRODUCT_FRACTION_LIMBS] & 3);
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        std::uint64_t borrow = 0;  // 2^320 - fraction
        for (int i = 0; i < PRODUCT_FRACTION_LIMBS; ++i) {
            const std::uint64_t diff = 0 - std::uint64_t{product[i]} - borrow;
            product[i] = static_cast<Limb>(diff);
            borrow = (diff >> 32) & 1;
        }
    }
    Fixed fraction{};
    for (int i = 0; i < FRACTION_LIMBS; ++i) {
        fraction.limb[i] = product[i + PRODUCT_FRACTION_LIMBS - FRACTION_LIMBS];
    }
    return {fixed_mul(fraction, PI_OVER_TWO), negative, quadrant};
}

// ---------------------------------------------------------------------------
// Taylor series for 0 <= r <= pi/4, in z = r^2: cos r = 1 - z/2! + z^2/4! - ...,
// sin r = r (1 - z/3! + z^2/5! - ...).

// Terms of the fast phases: the remainder after z^13 is below 2^-106. The double-double phase sums
// the terms up to z^8 in double-double, those of z^9 and up (below 2^-50) in plain doubles. The
// quick phase before it takes only the terms up to z^3 in double-double: the rest, below 2^-18,
// carries an error below 2^-66 of the result into it (2^-71 observed), and its rounding test uses
// QUICK_ERROR.
constexpr int FAST_TERMS = 13;
constexpr int FAST_DOUBLE_DOUBLE_TERMS = 8;
constexpr int QUICK_DOUBLE_DOUBLE_TERMS = 3;

// The coefficients of z^i of the two series, (-1)^i / (2i+1)! for sin r / r and (-1)^i / (2i)! for
// cos r, each from the one before by a division (relative error below 2^-100 after 13 of them).
// Computed once, by the same IEEE operations everywhere.
struct SeriesCoefficients {
    DoubleDouble sine[FAST_TERMS + 1];
    DoubleDouble cosine[FAST_TERMS + 1];
};

const SeriesCoefficients& series_coefficients() {
    static const SeriesCoefficients coefficients = [] {
        SeriesCoefficients c{};
        c.sine[0] = {1.0, 0.0};
        c.cosine[0] = {1.0, 0.0};
        for (int i = 1; i <= FAST_TERMS; ++i) {
            const DoubleDouble s = dd_div(c.sine[i - 1], static_cast<double>(2 * i * (2 * i + 1)));
            const DoubleDouble k =
                dd_div(c.cosine[i - 1], static_cast<double>((2 * i - 1) * 2 * i));
            c.sine[i] = {-s.hi, -s.lo};
            c.cosine[i] = {-k.hi, -k.lo};
        }
        return c;
    }();
    return coefficients;
}

// The sum of coefficient[i] * z^i, i = 0 .. FAST_TERMS, by Horner's rule, the terms above
// z^double_double_terms in plain doubles.
DoubleDouble fast_series(DoubleDouble z, const DoubleDouble* coefficient, int double_double_terms) {
    double tail = coefficient[FAST_TERMS].hi;
    for (int i = FAST_TERMS - 1; i > double_double_terms; --i) {
        tail = coefficient[i].hi + z.hi * tail;
    }
    DoubleDouble value = {tail, 0.0};
    for (int i = double_double_terms; i >= 0; --i) value = dd_add(coefficient[i], dd_mul(z, value));
    return value;
}

// Terms of the accurate phase: the remainder after z^28 is below 2^-280.
constexpr int FIXED_TERMS = 28;

Fixed fixed_series(const Fixed& z, int first) {
    Fixed value = FIXED_ONE;
    for (int i = FIXED_TERMS; i >= 1; --i) {
        const int k = first + 2 * (i - 1);
        value =
            fixed_sub(FIXED_ONE, fixed_div(fixed_mul(z, value), static_cast<Limb>(k * (k + 1))));
    }
    return value;
}

// Which of the two values a caller asks for.
struct Wanted {
    bool sine;
    bool cosine;
};

// sin r and cos r (those wanted) for the reduced |r|, correctly rounded; the fast phase is skipped
// unless `try_fast`.
void sin_cos_reduced(const Fixed& r, Wanted wanted, bool try_fast, double& sine, double& cosine) {
    bool sine_done = !wanted.sine;
    bool cosine_done = !wanted.cosine;
    if (try_fast) {
        const DoubleDouble r_dd = fixed_to_double_double(r);
        const DoubleDouble z = dd_mul(r_dd, r_dd);
        const SeriesCoefficients& c = series_coefficients();
        // The quick phase, then the double-double phase.
        const int double_double_terms[2] = {QUICK_DOUBLE_DOUBLE_TERMS, FAST_DOUBLE_DOUBLE_TERMS};
        const double error[2] = {QUICK_ERROR, FAST_ERROR};
        for (int phase = 0; phase < 2; ++phase) {
            const int terms = double_double_terms[phase];
            if (!sine_done) {
                const DoubleDouble s = dd_mul(r_dd, fast_series(z, c.sine, terms));
                sine_done = round_double_double(s, error[phase], sine);
            }
            if (!cosine_done) {
                cosine_done =
                    round_double_double(fast_series(z, c.cosine, terms), error[phase], cosine);
            }
            if (sine_done && cosine_done) return;
        }
    }
    const Fixed z_fixed = fixed_mul(r, r);
    if (!sine_done) round_fixed(fixed_mul(r, fixed_series(z_fixed, 2)), SIN_COS_FIXED_ERROR, sine);
    if (!cosine_done) round_fixed(fixed_series(z_fixed, 1), SIN_COS_FIXED_ERROR, cosine);
}

// ---------------------------------------------------------------------------
// The small-argument phase, for 2^-27 <= |x| < 2^10 (every angle the programs use): a short
// reduction in double-double arithmetic and a table, then the rounding test. Where the test cannot
// decide, the general path above decides instead.
//
// Reduction: x = k pi/2 + r, k the integer nearest to the double x * TWO_OVER_PI, which lies
// within 1/2 + 2^-41 of x * 2/pi, so |r| <= pi/4 + 2^-40 and 0 <= k <= 652 < 2^10.
// pi/2 = P0 + P1 + P2 + P3 + e (HALF_PI_PARTS), P0 and P1 of 43 significant bits, |e| < 2^-195.
// - k P0 and k P1 are exact (k has 10 bits at most). x - k P0 is exact: for k > 0, x > 1/2 and
//   k P0 are both multiples of 2^-53 (P0's last place is 2^-42) and differ by less than 1.
// - (x - k P0) - k P1 = s.hi + s.lo exactly (two_sum); k P2 = q.hi + q.lo exactly (two_product).
// - r = (s.hi + s.lo) - (q.hi + (q.lo + k P3)): k P3 (below 2^-131) and q.lo + k P3 are rounded, an
//   error below 2^-183; fast_two_sum of q.hi and that sum is exact; dd_add adds a relative error
//   below 3 * 2^-106; k e is below 2^-185.
// No double below 2^10 lies closer than 2^-61 to a nonzero multiple of pi/2 (the test against MPFR
// checks every multiple in range), so the absolute errors are below 2^-121 of |r|, and r carries a
// relative error below 2^-104.3 (none for k = 0, where r = x). That error moves sin r by at most
// 2^-104.3 of its value (r cos r <= sin r), cos r by at most 2^-104.3 too (r sin r <= cos r).
//
// Evaluation, for 0 <= r <= pi/4 + 2^-40 (|r| and the sign kept): j the integer nearest to 128 r
// (0 .. 101), t = r - j/128, |t| <= 2^-8. 128 r.hi, its fraction f, f - 1 when f > 1/2 and the
// quotient by 128 are exact, so t = f/128 + r.lo exactly (two_sum). With S and C the table's
// sin(j/128) and cos(j/128) (double-doubles, each within 2^-106 of its value),
//   sin r = S + C t + (C sin3 - S cos2),   cos r = C - S t - (S sin3 + C cos2),
//   sin3 = sin t - t = t^3 (-1/6 + t^2/120 - t^4/5040),
//   cos2 = 1 - cos t = t^2 (1/2 - t^2/24 + t^4/720):
// the series remainders are below 2^-79 of the results. S + C t and C - S t are formed in
// double-double (dd_mul and dd_add_quick: the sums cancel by a factor of 3 at most), errors below
// 2^-101 of the result together with the table's. The corrections in brackets are below 2^-15.7 of
// sin r (|S| <= 2 sin r, cos2 <= 2^-17, |sin3| <= 2^-18.6 |t|, |t| <= 1.01 sin r) and below 2^-16.9
// of cos r (cos r >= 0.707); they are computed in plain doubles on t.hi and S.hi, C.hi. Their
// errors, each relative to the result: t.lo left out of sin3 and cos2 (|t.lo| <= 2^-53 |t|), 2^-70
// and 2^-68; the roundings of sin3 (five operations' worth) and cos2 (three), 2^-69.3 and 2^-67.4;
// S.lo and C.lo left out, 2^-71.6 and 2^-69; the two products, 2^-71.6 and 2^-69; the difference,
// 2^-68.7; the sum into the low part of the double-double, 2^-68.7. They add up to below 2^-65.5
// for sin r and below 2^-66.8 for cos r (the same terms, smaller: S sin3 is below 2^-26); with the
// series remainder, the double-double parts and the reduction's error both stay below 2^-65.4. The
// rounding test uses 2^-64; about one call in 600 falls through.
constexpr double SMALL_ARGUMENT_LIMIT = 0x1p10;
constexpr double SMALL_ARGUMENT_ERROR = 0x1p-64;

// Printed by exact_math/tools/print_tables.cpp.
constexpr double HALF_PI_PARTS[] = {0x1.921fb54442cp+0, 0x1.18469898cc4p-44, 0x1.1701b839a252p-88,
                                    0x1.27044533e63ap-142};

constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

// sin(j/128) and cos(j/128), j = 0 .. 101. Printed by exact_math/tools/print_tables.cpp.
struct SinCosTableRow {
    DoubleDouble sine;
    DoubleDouble cosine;
};

constexpr SinCosTableRow SIN_COS_TABLE[] = {
    {{0x0p+0, 0x0p+0}, {0x1p+0, 0x0p+0}},  // 0
    {{0x1.fffeaaaaeeeefp-8, -0x1.e45e2ec67b77cp-62},
     {0x1.fffc000155552p-1, 0x1.f4a01a0196daep-55}},  // 1
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63},
     {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},  // 2
    {{0x1.7ff7001033255p-6, 0x1.efe2b51527336p-64},
     {0x1.ffdc006bff7e6p-1, 0x1.ae6dae86977bdp-55}},  // 3
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60},
     {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},  // 4
    {{0x1.3feb2b12d45d5p-5, 0x1.4ec54203d1c11p-60},
     {0x1.ff9c03414a7bap-1, 0x1.991f4be6c59bfp-57}},  // 5
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59},
     {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},  // 6
    {{0x1.bfc6d78586dacp-5, 0x1.8e4fd03dbf236p-62},
     {0x1.ff3c0c8103a31p-1, 0x1.4856dbddc0e66p-56}},  // 7
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59},
     {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},  // 8
    {{0x1.1fc343d808befp-4, -0x1.f3d32e6f3be4fp-58},
     {0x1.febc222a8ef9fp-1, 0x1.7934934f54c77p-58}},  // 9
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58},
     {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},  // 10
    {{0x1.5f911fd10b737p-4, -0x1.0184f02be9102p-58},
     {0x1.fe1c4c3c873ebp-1, -0x1.5a9c9057c4a02p-60}},  // 11
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60},
     {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},  // 12
    {{0x1.9f4902d55d1f9p-4, 0x1.2696d7eac1dc1p-58},
     {0x1.fd5c94b43ep-1, -0x1.2e768cb4f92f9p-57}},  // 13
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58},
     {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},  // 14
    {{0x1.dee6f16c1cce6p-4, -0x1.50f8e2fb71673p-59},
     {0x1.fc7d078d1bc88p-1, 0x1.075d2447db685p-55}},  // 15
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59},
     {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},  // 16
    {{0x1.0f3378ddd71d1p-3, 0x1.d8468724f0f9ep-57},
     {0x1.fb7db2bfe0695p-1, 0x1.21dadf4f65ab1p-55}},  // 17
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57},
     {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},  // 18
    {{0x1.2ee285e4ab88fp-3, -0x1.e4d0f05dee058p-57},
     {0x1.fa5ea641c36f2p-1, 0x1.04da6ed17cc7cp-59}},  // 19
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57},
     {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},  // 20
    {{0x1.4e7ea4dc5f27bp-3, 0x1.949db2ac072fcp-58},
     {0x1.f91ff40374d01p-1, -0x1.7d03f4d3a9e4cp-57}},  // 21
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57},
     {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},  // 22
    {{0x1.6e05dc05a4d4cp-3, -0x1.32c5c8b81c919p-66},
     {0x1.f7c1afeffde24p-1, -0x1.8f55bc47540b1p-56}},  // 23
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59},
     {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},  // 24
    {{0x1.8d7632efaa944p-3, -0x1.20fa262cbb953p-57},
     {0x1.f643efeb82acdp-1, 0x1.6b00ac1fe28acp-56}},  // 25
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58},
     {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},  // 26
    {{0x1.accdb297a0765p-3, -0x1.9883b57d6cdeap-58},
     {0x1.f4a6cbd1e3a79p-1, 0x1.13df0edaebb57p-55}},  // 27
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57},
     {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},  // 28
    {{0x1.cc0a6588289a3p-3, -0x1.868d09bc87c6bp-57},
     {0x1.f2ea5d753ffedp-1, 0x1.cc4215f56d583p-55}},  // 29
    {{0x1.db9e15fb5a5dp-3, -0x1.32e20d6cc6fc2p-57},
     {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},  // 30
    {{0x1.eb2a57f8ae5a3p-3, -0x1.0be06af572cebp-57},
     {0x1.f10ec09c5873bp-1, 0x1.d9072762c1283p-55}},  // 31
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57},
     {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},  // 32
    {{0x1.0515cbf65155cp-2, -0x1.9b8c29dfd8ec7p-56},
     {0x1.ef141300d2f26p-1, -0x1.2aa1b08ded372p-55}},  // 33
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56},
     {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},  // 34
    {{0x1.14861aa94ddebp-2, -0x1.be881b5b615a4p-57},
     {0x1.ecfa744d5efa1p-1, -0x1.56d0a4af541dp-58}},  // 35
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56},
     {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},  // 36
    {{0x1.23e52111aaf36p-2, -0x1.4f080334eff18p-56},
     {0x1.eac2061bbaf4fp-1, 0x1.2c1d53e94658dp-57}},  // 37
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57},
     {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},  // 38
    {{0x1.3331e94049f87p-2, 0x1.e0cb6b40c302cp-56},
     {0x1.e86aebf29a9edp-1, 0x1.9397afdbb58a7p-55}},  // 39
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63},
     {0x1.e733ea0193d4p-1, -0x1.6428b3546ce13p-55}},  // 40
    {{0x1.426b7e69ee697p-2, -0x1.f09c75705c59fp-56},
     {0x1.e5f54b436e9dp-1, 0x1.7eb0fd02fc8bcp-55}},  // 41
    {{0x1.4a00c9b0f3d2p-2, 0x1.823ba6bb08eadp-56},
     {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},  // 42
    {{0x1.5190ecf68a77ap-2, 0x1.b357155eef0f3p-56},
     {0x1.e3614b680d6a5p-1, -0x1.27793aa015237p-56}},  // 43
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57},
     {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},  // 44
    {{0x1.60a1429078775p-2, 0x1.b1fd80ba89133p-58},
     {0x1.e0af15a03dbcep-1, 0x1.fe8e702771ae6p-58}},  // 45
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56},
     {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},  // 46
    {{0x1.6f9b8e33a0255p-2, 0x1.42bc14ee9da0dp-56},
     {0x1.ddded50f228d6p-1, -0x1.e80c8d42ba2bfp-57}},  // 47
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57},
     {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},  // 48
    {{0x1.7e7ee03c86d4ep-2, -0x1.b63bcdabf5af2p-56},
     {0x1.daf0b6b888e83p-1, 0x1.a249e2b5e5ceap-55}},  // 49
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5facep-56},
     {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},  // 50
    {{0x1.8d4a4a774992fp-2, 0x1.44a02ea766326p-56},
     {0x1.d7e4e97e17b4ap-1, -0x1.3b770352bed94p-57}},  // 51
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56},
     {0x1.d653f073e404p-1, -0x1.76236434bec37p-55}},  // 52
    {{0x1.9bfce02e8051p-2, 0x1.09e39a320b0a4p-56},
     {0x1.d4bb9e1c619ep-1, 0x1.f34bb77858f61p-55}},  // 53
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58},
     {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},  // 54
    {{0x1.aa95b63a09277p-2, -0x1.6293eb13c0381p-57},
     {0x1.d1750727d94fp-1, 0x1.0d52b1ec1a48ep-55}},  // 55
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56},
     {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},  // 56
    {{0x1.b913e30dbac43p-2, -0x1.e38ad2f6c3ff1p-56},
     {0x1.ce115909a82e5p-1, 0x1.1f139bb31109ap-55}},  // 57
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57},
     {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},  // 58
    {{0x1.c7767ec7fd19ep-2, -0x1.eb14d1a3d5826p-58},
     {0x1.ca90c9fc67d0bp-1, -0x1.46a81485e3462p-57}},  // 59
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57},
     {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},  // 60
    {{0x1.d5bca34047661p-2, 0x1.28a44a75fc29cp-56},
     {0x1.c6f39208be53bp-1, -0x1.741dbfbaadb42p-55}},  // 61
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56},
     {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa88p-57}},  // 62
    {{0x1.e3e56c1582a69p-2, -0x1.0a4821099f88fp-58},
     {0x1.c339eb01ddd81p-1, -0x1.caaf5ee82c5cp-55}},  // 63
    {{0x1.eaee8744b05fp-2, -0x1.789b43c9b027dp-58},
     {0x1.c1528065b7d5p-1, -0x1.892111312e828p-55}},  // 64
    {{0x1.f1eff6bc4f97bp-2, 0x1.17212f8a7525cp-56},
     {0x1.bf641081e7536p-1, 0x1.b7bd71628a9a1p-55}},  // 65
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58},
     {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},  // 66
    {{0x1.ffdb628d2f57ap-2, 0x1.f4a992e905b6ap-57},
     {0x1.bb723fe630f32p-1, 0x1.72bd2452d0a39p-56}},  // 67
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55},
     {0x1.b96eeef58840ep-1, 0x1.45a3cc78fadep-58}},  // 68
    {{0x1.06d3686946e5bp-1, 0x1.3f5ae4538ff1bp-55},
     {0x1.b764b84b704c2p-1, -0x1.f5848c21b389bp-55}},  // 69
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55},
     {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},  // 70
    {{0x1.0da8b26b5672ep-1, -0x1.a58def0bee909p-55},
     {0x1.b33bba89c8948p-1, 0x1.ea6a51d1f6ca9p-55}},  // 71
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55},
     {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},  // 72
    {{0x1.146d21f8b7f82p-1, 0x1.bf9535e2739a8p-56},
     {0x1.aef78930bd275p-1, -0x1.f836279746f94p-56}},  // 73
    {{0x1.17c8e5f2eedbp-1, 0x1.35e57102e2488p-57},
     {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},  // 74
    {{0x1.1b204acb02fddp-1, -0x1.f190c70cbb5fep-58},
     {0x1.aa98688308913p-1, -0x1.b83d607cd5072p-63}},  // 75
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56},
     {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},  // 76
    {{0x1.21c1c1b0394cfp-1, 0x1.e5b324b23aa31p-58},
     {0x1.a61e9e72586afp-1, 0x1.58330e2fd453fp-55}},  // 77
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56},
     {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},  // 78
    {{0x1.28511c917a067p-1, -0x1.01df1d9a16b7p-55},
     {0x1.a18a729aee445p-1, 0x1.95e25736c0357p-60}},  // 79
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216abp-55},
     {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},  // 80
    {{0x1.2ecdf279a3082p-1, 0x1.d3557e0e7e37ep-55},
     {0x1.9cdc2e3f25e5cp-1, 0x1.3f99112993f62p-55}},  // 81
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55},
     {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},  // 82
    {{0x1.3537db9be0367p-1, 0x1.b327e7af040fp-57},
     {0x1.98141c42e131p-1, 0x1.d1ff80488f08dp-55}},  // 83
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56},
     {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},  // 84
    {{0x1.3b8e715a2840ap-1, -0x1.97653a7d2f07ap-56},
     {0x1.93328926d9e92p-1, -0x1.bb77003600cdap-55}},  // 85
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fcp-58},
     {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},  // 86
    {{0x1.41d14e4ba679p-1, 0x1.4608fd287ecf5p-55},
     {0x1.8e37c303d9ad1p-1, -0x1.463a4b53d4bf8p-57}},  // 87
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55},
     {0x1.8bb105a5dc9p-1, 0x1.863e03e9474c1p-55}},  // 88
    {{0x1.48000e431159fp-1, -0x1.b194a7463ed1p-55},
     {0x1.89241985d871fp-1, 0x1.c48d9c413ed84p-55}},  // 89
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61},
     {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},  // 90
    {{0x1.4e1a4e54ed51bp-1, -0x1.a492f89b7c76ap-55},
     {0x1.83f7dde701cap-1, -0x1.152cf609bc6e8p-59}},  // 91
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55},
     {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},  // 92
    {{0x1.541facddbb724p-1, 0x1.232c28520d391p-56},
     {0x1.7eb362eaa1488p-1, 0x1.a1d65a4a5959fp-58}},  // 93
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58},
     {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},  // 94
    {{0x1.5a0fc98813a12p-1, -0x1.d82e2b7d4227bp-55},
     {0x1.7956fcd7f6543p-1, -0x1.ab276e9d45ae4p-55}},  // 95
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55},
     {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},  // 96
    {{0x1.5fea4552a9e57p-1, 0x1.0b6cef7ee20b7p-55},
     {0x1.73e30174efba1p-1, -0x1.5d3ae3d94ad5fp-57}},  // 97
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55},
     {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},  // 98
    {{0x1.65aec2963e755p-1, 0x1.126f96b71053cp-55},
     {0x1.6e57c800cf55ep-1, 0x1.60286dedbd0a6p-55}},  // 99
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55},
     {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},  // 100
    {{0x1.6b5ce50b7821ap-1, -0x1.5d5158f702e0fp-57},
     {0x1.68b5a92eb6253p-1, -0x1.9a91ad985f89cp-55}},  // 101
};
static_assert(sizeof SIN_COS_TABLE / sizeof SIN_COS_TABLE[0] == 102,
              "the table covers 128 r up to 128 (pi/4 + 2^-40), rounded");

// 0 <= x < 2^10 as k pi/2 + r: r (|r| <= pi/4 + 2^-40) as a double-double, k mod 4.
struct SmallReduced {
    DoubleDouble r;
    int quadrant;
};

// 1.5 * 2^52: (v + ROUNDING_SHIFT) - ROUNDING_SHIFT is the integer nearest to v (ties to even) for
// |v| < 2^51: the addition rounds v to an integer, the subtraction is exact.
constexpr double ROUNDING_SHIFT = 0x1.8p52;

SmallReduced reduce_small(double x) {
    const double kd = (x * TWO_OVER_PI + ROUNDING_SHIFT) - ROUNDING_SHIFT;
    const int k = static_cast<int>(kd);
    const DoubleDouble s = two_sum(x - kd * HALF_PI_PARTS[0], -(kd * HALF_PI_PARTS[1]));
    const DoubleDouble q = two_product(kd, HALF_PI_PARTS[2]);
    const DoubleDouble tail = fast_two_sum(q.hi, q.lo + kd * HALF_PI_PARTS[3]);
    return {dd_add(s, {-tail.hi, -tail.lo}), k & 3};
}

struct SinCosValues {
    DoubleDouble sine;
    DoubleDouble cosine;
};

// sin r and cos r for 0 <= r <= pi/4 + 2^-40, each within 2^-65.4 of its value.
SinCosValues table_sin_cos(DoubleDouble r) {
    // j the integer nearest to u = 128 r.hi, f = u - j, |f| <= 1/2, both exact.
    const double u = r.hi * 128.0;
    int j = static_cast<int>(u);
    double f = u - static_cast<double>(j);
    if (f > 0.5) {
        ++j;
        f -= 1.0;
    }
    const DoubleDouble t = two_sum(f * (1.0 / 128.0), r.lo);
    const double z = t.hi * t.hi;
    const double sin3 = t.hi * z * (-1.0 / 6.0 + z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
    const double cos2 = z * (0.5 - z * (1.0 / 24.0 - z * (1.0 / 720.0)));
    const SinCosTableRow& row = SIN_COS_TABLE[j];
    const DoubleDouble sine = dd_add_quick(row.sine, dd_mul(row.cosine, t));
    const DoubleDouble cosine = dd_add_quick(row.cosine, dd_mul(row.sine, {-t.hi, -t.lo}));
    const double sine_correction = row.cosine.hi * sin3 - row.sine.hi * cos2;
    const double cosine_correction = -(row.sine.hi * sin3 + row.cosine.hi * cos2);
    return {fast_two_sum(sine.hi, sine.lo + sine_correction),
            fast_two_sum(cosine.hi, cosine.lo + cosine_correction)};
}

// sin r and cos r of x = k pi/2 + r, where r may be negative.
struct ReducedSinCos {
    double sin_r;
    double cos_r;
    int quadrant;
};

// sin r and cos r (those wanted after the quadrant's swap) for 2^-27 <= x < 2^10 by the
// small-argument phase; false when its rounding test cannot decide one of them.
bool small_argument_sin_cos(double x, Wanted wanted, ReducedSinCos& result) {
    SmallReduced reduced = reduce_small(x);
    const bool negative = reduced.r.hi < 0.0;
    if (negative) reduced.r = {-reduced.r.hi, -reduced.r.lo};
    const SinCosValues values = table_sin_cos(reduced.r);
    const bool odd = (reduced.quadrant & 1) != 0;
    result = {0.0, 0.0, reduced.quadrant};
    if ((odd ? wanted.cosine : wanted.sine) &&
        !round_double_double(values.sine, SMALL_ARGUMENT_ERROR, result.sin_r)) {
        return false;
    }
    if ((odd ? wanted.sine : wanted.cosine) &&
        !round_double_double(values.cosine, SMALL_ARGUMENT_ERROR, result.cos_r)) {
        return false;
    }
    if (negative) result.sin_r = -result.sin_r;
    return true;
}

// Which phases sin_cos may use: all (the first that decides), the small-argument phase alone
// (for its tests; false when it does not decide), or the accurate phase alone.
enum class Phases { ALL, SMALL_ARGUMENT_ONLY, ACCURATE_ONLY };

// sin x and cos x (those wanted); false only with SMALL_ARGUMENT_ONLY when that phase does not
// decide. Inlined into each caller, where the values wanted and the phases are constants (about a
// fifth faster for sin or cos alone).
__attribute__((always_inline)) inline bool sin_cos(double x, Wanted wanted, Phases phases,
                                                   double& sine, double& cosine) {
    if (!(x - x == 0.0)) {  // NaN or infinite
        sine = x - x;
        cosine = sine;
        return phases != Phases::SMALL_ARGUMENT_ONLY;
    }
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude < 0x1p-27) {
        sine = x;
        cosine = 1.0;
        return true;
    }
    ReducedSinCos reduced;
    const bool small_decided = phases != Phases::ACCURATE_ONLY &&
                               magnitude < SMALL_ARGUMENT_LIMIT &&
                               small_argument_sin_cos(magnitude, wanted, reduced);
    if (!small_decided) {
        if (phases == Phases::SMALL_ARGUMENT_ONLY) return false;
        const Reduced general = reduce(magnitude);
        // An odd quadrant swaps the roles of sin r and cos r.
        const bool odd = (general.quadrant & 1) != 0;
        const Wanted of_r = {odd ? wanted.cosine : wanted.sine, odd ? wanted.sine : wanted.cosine};
        reduced = {0.0, 0.0, general.quadrant};
        sin_cos_reduced(general.magnitude, of_r, phases == Phases::ALL, reduced.sin_r,
                        reduced.cos_r);
        if (general.negative) reduced.sin_r = -reduced.sin_r;
    }
    // sin and cos of |x| = k * pi/2 + r by the quadrant k mod 4.
    const double sin_r = reduced.sin_r;
    const double cos_r = reduced.cos_r;
    double s;
    double c;
    switch (reduced.quadrant) {
        case 0:
            s = sin_r;
            c = cos_r;
            break;
        case 1:
            s = cos_r;
            c = -sin_r;
            break;
        case 2:
            s = -sin_r;
            c = -cos_r;
            break;
        default:
            s = -cos_r;
            c = sin_r;
            break;
    }
    sine = x < 0.0 ? -s : s;
    cosine = c;
    return true;
}

constexpr Wanted BOTH = {true, true};

// ---------------------------------------------------------------------------
// log1p.

// ln 2 = LN2_HI + LN2_LO to within 2^-110. Printed by exact_math/tools/print_tables.cpp.
constexpr double LN2_HI = 0x1.62e42fefa39efp-1;
constexpr double LN2_LO = 0x1.abc9e3b39803fp-56;

// ln 2, truncated to 256 fraction bits. Printed by exact_math/tools/print_tables.cpp.
constexpr Fixed LN2 = {{0x8BAAFA2B, 0x8A0D175B, 0x7298B62D, 0x40F34326, 0x03F2F6AF, 0xC9E3B398,
                        0xD1CF79AB, 0xB17217F7, 0x00000000}};

// 2^k d, exact while the result is normal or d has few enough bits.
double scale_by_power_of_two(double d, int k) {
    if (k < -1022) return d * power_of_two(-512) * power_of_two(k + 512);
    return d * power_of_two(k);
}

// 1 + x = (v.hi + v.lo) * 2^exponent exactly, v.hi in [0.70, 1.42), v.lo within half an ulp of
// v.hi, for x >= -1 + 2^-53.
struct LogArgument {
    DoubleDouble v;
    int exponent;
};

LogArgument split_log_argument(double x) {
    const DoubleDouble u = two_sum(1.0, x);
    int exponent = static_cast<int>((std::bit_cast<std::uint64_t>(u.hi) >> 52) & 0x7FF) - 1023;
    if (scale_by_power_of_two(u.hi, -exponent) >= 1.4142135623730951) ++exponent;
    return {{scale_by_power_of_two(u.hi, -exponent), scale_by_power_of_two(u.lo, -exponent)},
            exponent};
}

// a / b, relative error below 2^-102.
DoubleDouble dd_div_dd(DoubleDouble a, DoubleDouble b) {
    const double q1 = a.hi / b.hi;
    const DoubleDouble p = two_product(q1, b.hi);
    const DoubleDouble product = fast_two_sum(p.hi, p.lo + q1 * b.lo);
    const DoubleDouble remainder = dd_add(a, {-product.hi, -product.lo});
    return fast_two_sum(q1, remainder.hi / b.hi);
}

// log v = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (v - 1)/(v + 1), |s| <= 0.1716; in w = s^2
// the series is the sum of w^i / (2i + 1).
//
// Terms of the fast phase: the remainder after w^21 is below 2^-107; those of w^10 and up are small
// enough for plain doubles.
constexpr int LOG_FAST_TERMS = 21;
constexpr int LOG_FAST_DOUBLE_DOUBLE_TERMS = 9;

// The coefficients 1 / (2i + 1), computed once.
struct AtanhCoefficients {
    DoubleDouble c[LOG_FAST_TERMS + 1];
};

const DoubleDouble* atanh_coefficients() {
    static const AtanhCoefficients coefficients = [] {
        AtanhCoefficients table{};
        for (int i = 0; i <= LOG_FAST_TERMS; ++i) {
            table.c[i] = dd_div({1.0, 0.0}, static_cast<double>(2 * i + 1));
        }
        return table;
    }();
    return coefficients.c;
}

// The quick phase: log v = -log r_j + log(1 + t) with t = v r_j - 1 and r_j = 1 / (1 + j/128) for
// the j nearest to 128 (v - 1), so |t| < 2^-7.4. Each row holds r_j rounded to a double and -log of
// that double as a double-double (to 2^-106); r_0 = 1, so that for v near 1 no table value cancels
// against log(1 + t). The rows j = -37 .. 53 are printed by exact_math/tools/print_tables.cpp.
struct LogTableRow {
    double reciprocal;
    DoubleDouble minus_log;
};

constexpr int LOG_TABLE_FIRST = -37;
constexpr LogTableRow LOG_TABLE[] = {
    {0x1.6816816816817p+0, {-0x1.5d5bddf595f31p-2, -0x1.d5f75b9a23ae4p-59}},  // -37
    {0x1.642c8590b2164p+0, {-0x1.522ae0738a3d7p-2, -0x1.3840b263acb43p-56}},  // -36
    {0x1.6058160581606p+0, {-0x1.4718dc271c41cp-2, -0x1.d8fb4c14c56eep-56}},  // -35
    {0x1.5c9882b931057p+0, {-0x1.3c25277333183p-2, -0x1.152d81af5713ap-56}},  // -34
    {0x1.58ed2308158edp+0, {-0x1.314f1e1d35ce3p-2, -0x1.22966f61a3c23p-56}},  // -33
    {0x1.5555555555555p+0, {-0x1.269621134db91p-2, -0x1.e0efadd9db02ap-56}},  // -32
    {0x1.51d07eae2f815p+0, {-0x1.1bf99635a6b95p-2, 0x1.e9575c2124912p-56}},   // -31
    {0x1.4e5e0a72f0539p+0, {-0x1.1178e8227e47ap-2, -0x1.b8ce2d07f1cb7p-56}},  // -30
    {0x1.4afd6a052bf5bp+0, {-0x1.07138604d5864p-2, 0x1.24e912b16ec8bp-60}},   // -29
    {0x1.47ae147ae147bp+0, {-0x1.f991c6cb3b37ap-3, -0x1.ecca0cdf30143p-58}},  // -28
    {0x1.446f86562d9fbp+0, {-0x1.e530effe71013p-3, 0x1.f7627ef82f3fp-57}},    // -27
    {0x1.4141414141414p+0, {-0x1.d1037f2655e7bp-3, 0x1.3f3adb7b71cbcp-58}},   // -26
    {0x1.3e22cbce4a902p+0, {-0x1.bd087383bd8aap-3, 0x1.1165504ad749ep-59}},   // -25
    {0x1.3b13b13b13b14p+0, {-0x1.a93ed3c8ad9e5p-3, -0x1.bcafa9de97202p-57}},  // -24
    {0x1.3813813813814p+0, {-0x1.95a5adcf70182p-3, -0x1.8a16283fdbd1cp-57}},  // -23
    {0x1.3521cfb2b78c1p+0, {-0x1.823c16551a3cp-3, -0x1.6dcd318f4187ep-57}},   // -22
    {0x1.323e34a2b10bfp+0, {-0x1.6f0128b756ab9p-3, 0x1.37967087859b9p-59}},   // -21
    {0x1.2f684bda12f68p+0, {-0x1.5bf406b543dbp-3, 0x1.1f5b44c0df7f7p-61}},    // -20
    {0x1.2c9fb4d812cap+0, {-0x1.4913d8333b563p-3, 0x1.0d5604930f137p-58}},    // -19
    {0x1.29e4129e4129ep+0, {-0x1.365fcb0159014p-3, -0x1.bea08d2dca256p-57}},  // -18
    {0x1.27350b8812735p+0, {-0x1.23d712a49c201p-3, -0x1.51c7e9efae297p-57}},  // -17
    {0x1.2492492492492p+0, {-0x1.1178e8227e47ap-3, 0x1.0e63a5f01c693p-58}},   // -16
    {0x1.21fb78121fb78p+0, {-0x1.fe89139dbd565p-4, 0x1.ac9f4215f9394p-58}},   // -15
    {0x1.1f7047dc11f7p+0, {-0x1.da7276384469ep-4, -0x1.401fa71733017p-58}},   // -14
    {0x1.1cf06ada2811dp+0, {-0x1.b6ac88dad5b1dp-4, 0x1.002bf768e52dp-58}},    // -13
    {0x1.1a7b9611a7b96p+0, {-0x1.9335e5d594988p-4, 0x1.478a85704ccb7p-58}},   // -12
    {0x1.1811811811812p+0, {-0x1.700d30aeac0e8p-4, -0x1.a36a677b4c8b2p-59}},  // -11
    {0x1.15b1e5f75270dp+0, {-0x1.4d3115d207eacp-4, -0x1.da7d0b1e10b2fp-60}},  // -10
    {0x1.135c81135c811p+0, {-0x1.2aa04a44717a1p-4, -0x1.aea2c72d05c08p-58}},  // -9
    {0x1.1111111111111p+0, {-0x1.08598b59e3a06p-4, 0x1.dd7009902bf32p-58}},   // -8
    {0x1.0ecf56be69c9p+0, {-0x1.ccb73cdddb2dp-5, 0x1.e48fb0500efd5p-59}},     // -7
    {0x1.0c9714fbcda3bp+0, {-0x1.894aa149fb34bp-5, 0x1.2ba0b44cfaee5p-59}},   // -6
    {0x1.0a6810a6810a7p+0, {-0x1.466aed42de3f9p-5, 0x1.9badefe942718p-60}},   // -5
    {0x1.0842108421084p+0, {-0x1.0415d89e7444p-5, -0x1.c05cf1d753621p-59}},   // -4
    {0x1.0624dd2f1a9fcp+0, {-0x1.8492528c8cac5p-6, 0x1.d192d0619fa68p-60}},   // -3
    {0x1.041041041041p+0, {-0x1.0205658935837p-6, -0x1.27c8e8416e717p-60}},   // -2
    {0x1.0204081020408p+0, {-0x1.010157588de69p-7, -0x1.46662d417cecep-62}},  // -1
    {0x1p+0, {0x0p+0, 0x0p+0}},                                               // 0
    {0x1.fc07f01fc07fp-1, {0x1.fe02a6b106799p-8, -0x1.e44b7e3711e7fp-67}},    // 1
    {0x1.f81f81f81f82p-1, {0x1.fc0a8b0fc03c4p-7, -0x1.83092c5964281p-62}},    // 2
    {0x1.f44659e4a4271p-1, {0x1.7b91b07d5b126p-6, -0x1.6d80ab38e943p-62}},    // 3
    {0x1.f07c1f07c1f08p-1, {0x1.f829b0e7832f8p-6, 0x1.33e3f04f1ef25p-60}},    // 4
    {0x1.ecc07b301eccp-1, {0x1.39e87b9febd68p-5, -0x1.5bfa937f551b7p-59}},    // 5
    {0x1.e9131abf0b767p-1, {0x1.77458f632dcffp-5, 0x1.8d3ca87b92968p-63}},    // 6
    {0x1.e573ac901e574p-1, {0x1.b42dd711971b9p-5, 0x1.0a34531f67db5p-59}},    // 7
    {0x1.e1e1e1e1e1e1ep-1, {0x1.f0a30c01162a8p-5, 0x1.85f325c5bbacdp-59}},    // 8
    {0x1.de5d6e3f8868ap-1, {0x1.16536eea37ae3p-4, 0x1.2189705cf74cap-58}},    // 9
    {0x1.dae6076b981dbp-1, {0x1.341d7961bd1dp-4, -0x1.3599f227becbbp-58}},    // 10
    {0x1.d77b654b82c34p-1, {0x1.51b073f06183cp-4, -0x1.5b61c65e5741ap-58}},   // 11
    {0x1.d41d41d41d41dp-1, {0x1.6f0d28ae56b4ep-4, -0x1.20db323097324p-59}},   // 12
    {0x1.d0cb58f6ec074p-1, {0x1.8c345d6319b23p-4, -0x1.294d2f5668495p-58}},   // 13
    {0x1.cd85689039b0bp-1, {0x1.a926d3a4ad562p-4, -0x1.d7a16eab1e2adp-59}},   // 14
    {0x1.ca4b3055ee191p-1, {0x1.c5e548f5bc743p-4, 0x1.2eb0bf7c0b0d9p-59}},    // 15
    {0x1.c71c71c71c71cp-1, {0x1.e27076e2af2eap-4, -0x1.61578001e015ap-60}},   // 16
    {0x1.c3f8f01c3f8fp-1, {0x1.fec9131dbeabcp-4, -0x1.5746b9981b36cp-58}},    // 17
    {0x1.c0e070381c0ep-1, {0x1.0d77e7cd08e5bp-3, 0x1.9a5dc5e9030adp-57}},     // 18
    {0x1.bdd2b899406f7p-1, {0x1.1b72ad52f67a2p-3, -0x1.fbe7ee5c69946p-57}},   // 19
    {0x1.bacf914c1badp-1, {0x1.29552f81ff521p-3, 0x1.301771c407dcp-57}},      // 20
    {0x1.b7d6c3dda338bp-1, {0x1.371fc201e8f75p-3, 0x1.e6cb62af18a02p-62}},    // 21
    {0x1.b4e81b4e81b4fp-1, {0x1.44d2b6ccb7d1cp-3, 0x1.7d3d950f87e23p-59}},    // 22
    {0x1.b2036406c80d9p-1, {0x1.526e5e3a1b438p-3, -0x1.546ff8a470d3ap-57}},   // 23
    {0x1.af286bca1af28p-1, {0x1.5ff3070a793d6p-3, -0x1.bc60efafc6f6cp-58}},   // 24
    {0x1.ac5701ac5701bp-1, {0x1.6d60fe719d21bp-3, 0x1.d551d97132e87p-57}},    // 25
    {0x1.a98ef606a63bep-1, {0x1.7ab890210d907p-3, -0x1.1072534a57e7dp-57}},   // 26
    {0x1.a6d01a6d01a6dp-1, {0x1.87fa06520c911p-3, -0x1.9f7fdbfa08d9ap-57}},   // 27
    {0x1.a41a41a41a41ap-1, {0x1.9525a9cf456b6p-3, -0x1.26fb3e2b1d1dap-57}},   // 28
    {0x1.a16d3f97a4b02p-1, {0x1.a23bc1fe2b561p-3, 0x1.24dc46c1ea664p-57}},    // 29
    {0x1.9ec8e951033d9p-1, {0x1.af3c94e80bff3p-3, 0x1.a3398064df33ep-57}},    // 30
    {0x1.9c2d14ee4a102p-1, {0x1.bc286742d8cd4p-3, 0x1.cfce744870f57p-58}},    // 31
    {0x1.999999999999ap-1, {0x1.c8ff7c79a9a2p-3, -0x1.4f689f8434011p-57}},    // 32
    {0x1.970e4f80cb872p-1, {0x1.d5c216b4fbb94p-3, -0x1.a37794d03657dp-58}},   // 33
    {0x1.948b0fcd6e9ep-1, {0x1.e27076e2af2e8p-3, -0x1.61578001e015ep-59}},    // 34
    {0x1.920fb49d0e229p-1, {0x1.ef0adcbdc5935p-3, 0x1.e8637950dc20dp-57}},    // 35
    {0x1.8f9c18f9c18fap-1, {0x1.fb9186d5e3e29p-3, 0x1.355519b0de535p-57}},    // 36
    {0x1.8d3018d3018d3p-1, {0x1.0402594b4d041p-2, -0x1.08ec217a5022dp-57}},   // 37
    {0x1.8acb90f6bf3aap-1, {0x1.0a324e27390e2p-2, 0x1.bdcfde8061c03p-56}},    // 38
    {0x1.886e5f0abb04ap-1, {0x1.1058bf9ae4ad4p-2, 0x1.3f415699663ecp-63}},    // 39
    {0x1.8618618618618p-1, {0x1.1675cababa60fp-2, 0x1.ce63eab883727p-61}},    // 40
    {0x1.83c977ab2beddp-1, {0x1.1c898c16999fbp-2, 0x1.9f1a39d500e3cp-56}},    // 41
    {0x1.8181818181818p-1, {0x1.22941fbcf7966p-2, -0x1.dbd7ac258a2bdp-58}},   // 42
    {0x1.7f405fd017f4p-1, {0x1.2895a13de86a4p-2, 0x1.7ad24c13f040fp-56}},     // 43
    {0x1.7d05f417d05f4p-1, {0x1.2e8e2bae11d31p-2, -0x1.1e99b72bd7bf2p-57}},   // 44
    {0x1.7ad2208e0ecc3p-1, {0x1.347dd9a987d56p-2, -0x1.16ea62c048cfbp-56}},   // 45
    {0x1.78a4c8178a4c8p-1, {0x1.3a64c556945eap-2, 0x1.cbcd735d03424p-60}},    // 46
    {0x1.767dce434a9b1p-1, {0x1.404308686a7e4p-2, -0x1.f79f6c1059cdbp-57}},   // 47
    {0x1.745d1745d1746p-1, {0x1.4618bc21c5ec2p-2, -0x1.7a42642661c62p-61}},   // 48
    {0x1.724287f46debcp-1, {0x1.4be5f957778a1p-2, -0x1.4b366b609027ap-58}},   // 49
    {0x1.702e05c0b817p-1, {0x1.51aad872df82ep-2, -0x1.d8db0a7cc1543p-56}},    // 50
    {0x1.6e1f76b4337c7p-1, {0x1.5767717455a6cp-2, -0x1.fb2a49af933e8p-57}},   // 51
    {0x1.6c16c16c16c17p-1, {0x1.5d1bdbf5809cap-2, -0x1.7dc9c7c23801fp-56}},   // 52
    {0x1.6a13cd153729p-1, {0x1.62c82f2b9c796p-2, -0x1.090a0dd59fe35p-58}},    // 53
};
constexpr int LOG_TABLE_LAST =
    LOG_TABLE_FIRST + static_cast<int>(sizeof LOG_TABLE / sizeof LOG_TABLE[0]) - 1;
static_assert(LOG_TABLE_LAST == 53, "the table covers v - 1 from -0.293 to 0.415");

// The quick phase's error: log(1 + t) = t - t^2/2 + t^3 q(t) with the t^3 term in plain doubles
// (about 2^-66 of t, t at most 1.5 times the result), the rest in double-double.

// The coefficients of q(t) = 1/3 - t/4 + t^2/5 - ..., to t^10: the remainder is below 2^-90 of t.
constexpr int QUICK_TERMS = 11;
constexpr double QUICK_COEFFICIENTS[QUICK_TERMS] = {1.0 / 3.0,  -1.0 / 4.0,  1.0 / 5.0, -1.0 / 6.0,
                                                    1.0 / 7.0,  -1.0 / 8.0,  1.0 / 9.0, -1.0 / 10.0,
                                                    1.0 / 11.0, -1.0 / 12.0, 1.0 / 13.0};

// log1p by the quick phase: false when its rounding cannot be decided.
bool quick_log1p(const LogArgument& a, double& result) {
    const double v = a.v.hi;
    const int j = static_cast<int>((v - 1.0) * 128.0 + 64.5) - 64;
    const LogTableRow& row = LOG_TABLE[j - LOG_TABLE_FIRST];
    // t = v r - 1, exact but for the rounding of v.lo * r (below 2^-105).
    const DoubleDouble p = two_product(v, row.reciprocal);
    const DoubleDouble t = two_sum(p.hi - 1.0, p.lo + a.v.lo * row.reciprocal);
    double q = QUICK_COEFFICIENTS[QUICK_TERMS - 1];
    for (int i = QUICK_TERMS - 2; i >= 0; --i) q = QUICK_COEFFICIENTS[i] + t.hi * q;
    const double cubic = t.hi * t.hi * t.hi * q;
    // t - t^2/2: th - th^2/2 exactly as two parts, tl (1 - th) for the low part of t.
    const DoubleDouble minus_half_square = two_product(t.hi, -0.5 * t.hi);
    const DoubleDouble head = two_sum(t.hi, minus_half_square.hi);
    const double low = ((head.lo + (t.lo - t.hi * t.lo)) + minus_half_square.lo) + cubic;
    // Neither sum cancels by more than a factor of 3.
    const DoubleDouble log_v = dd_add_quick(row.minus_log, fast_two_sum(head.hi, low));
    const double e = static_cast<double>(a.exponent);
    const DoubleDouble e_ln2_product = two_product(e, LN2_HI);
    const DoubleDouble e_ln2 = fast_two_sum(e_ln2_product.hi, e_ln2_product.lo + e * LN2_LO);
    return round_double_double(dd_add_quick(e_ln2, log_v), QUICK_ERROR, result);
}

// log1p by the double-double phase: false when its rounding cannot be decided.
bool double_double_log1p(const LogArgument& a, double& result) {
    const DoubleDouble numerator = two_sum(a.v.hi - 1.0, a.v.lo);  // v.hi - 1 is exact
    const DoubleDouble denominator = dd_add(two_sum(a.v.hi, 1.0), {a.v.lo, 0.0});
    const DoubleDouble s = dd_div_dd(numerator, denominator);
    const DoubleDouble w = dd_mul(s, s);
    const DoubleDouble* c = atanh_coefficients();
    double tail = c[LOG_FAST_TERMS].hi;
    for (int i = LOG_FAST_TERMS - 1; i > LOG_FAST_DOUBLE_DOUBLE_TERMS; --i) {
        tail = c[i].hi + w.hi * tail;
    }
    DoubleDouble series = {tail, 0.0};
    for (int i = LOG_FAST_DOUBLE_DOUBLE_TERMS; i >= 0; --i)
        series = dd_add(c[i], dd_mul(w, series));
    const DoubleDouble log_v = dd_mul({2.0 * s.hi, 2.0 * s.lo}, series);
    const double e = static_cast<double>(a.exponent);
    const DoubleDouble e_ln2_product = two_product(e, LN2_HI);
    const DoubleDouble e_ln2 = fast_two_sum(e_ln2_product.hi, e_ln2_product.lo + e * LN2_LO);
    return round_double_double(dd_add(e_ln2, log_v), FAST_ERROR, result);
}

// Terms of the accurate phase (the remainder after w^52 is below 2^-260) and its error bound in
// units of 2^-256: |e| units from e * ln 2, a few more from the rest.
constexpr int LOG_FIXED_TERMS = 52;
constexpr std::uint64_t LOG_FIXED_ERROR = 2048;

// A signed fixed-point value.
struct SignedFixed {
    Fixed magnitude;
    bool negative;
};

SignedFixed signed_add(const SignedFixed& a, const SignedFixed& b) {
    if (a.negative == b.negative) return {fixed_add(a.magnitude, b.magnitude), a.negative};
    if (fixed_less(a.magnitude, b.magnitude))
        return {fixed_sub(b.magnitude, a.magnitude), b.negative};
    return {fixed_sub(a.magnitude, b.magnitude), a.negative};
}

// log1p by the accurate phase, in fixed point: the same series, s from a reciprocal refined by
// three Newton steps (2^-51, 2^-102, 2^-204, then the truncation of 256 bits).
bool accurate_log1p(const LogArgument& a, double& result) {
    const Fixed low = fixed_from_double(a.v.lo < 0.0 ? -a.v.lo : a.v.lo);
    const Fixed high = fixed_from_double(a.v.hi);
    const Fixed v = a.v.lo < 0.0 ? fixed_sub(high, low) : fixed_add(high, low);
    const bool below_one = fixed_less(v, FIXED_ONE);
    const Fixed numerator = below_one ? fixed_sub(FIXED_ONE, v) : fixed_sub(v, FIXED_ONE);
    const Fixed denominator = fixed_add(v, FIXED_ONE);
    const Fixed two = fixed_add(FIXED_ONE, FIXED_ONE);
    Fixed reciprocal = fixed_from_double(1.0 / (a.v.hi + 1.0));
    for (int step = 0; step < 3; ++step) {
        reciprocal = fixed_mul(reciprocal, fixed_sub(two, fixed_mul(denominator, reciprocal)));
    }
    const Fixed s = fixed_mul(numerator, reciprocal);
    const Fixed w = fixed_mul(s, s);
    Fixed series = fixed_div(FIXED_ONE, static_cast<Limb>(2 * LOG_FIXED_TERMS + 1));
    for (int i = LOG_FIXED_TERMS - 1; i >= 0; --i) {
        series =
            fixed_add(fixed_div(FIXED_ONE, static_cast<Limb>(2 * i + 1)), fixed_mul(w, series));
    }
    const Fixed half_log_v = fixed_mul(s, series);
    const SignedFixed log_v = {fixed_add(half_log_v, half_log_v), below_one};
    const int e = a.exponent;
    const SignedFixed e_ln2 = {fixed_mul_small(LN2, static_cast<Limb>(e < 0 ? -e : e)), e < 0};
    const SignedFixed sum = signed_add(e_ln2, log_v);
    const bool decided = round_fixed(sum.magnitude, LOG_FIXED_ERROR, result);
    if (sum.negative) result = -result;
    return decided;
}

// log1p(x) for every x, through the fast phase unless `try_fast` is false.
double log1p(double x, bool try_fast) {
    if (x != x) return x;
    if (x < -1.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == -1.0) return -std::numeric_limits<double>::infinity();
    if (x - x != 0.0) return x;  // +infinity
    // Below 2^-53 in magnitude, x - x^2/2 + ... lies within half the gap to the neighbouring
    // doubles of x.
    if ((x < 0.0 ? -x : x) < 0x1p-53) return x;
    const LogArgument a = split_log_argument(x);
    double result;
    if (try_fast && (quick_log1p(a, result) || double_double_log1p(a, result))) return result;
    accurate_log1p(a, result);
    return result;
}

}  // namespace

void correctly_rounded_sin_cos(double x, double& sine, double& cosine) {
    sin_cos(x, BOTH, Phases::ALL, sine, cosine);
}

bool small_argument_phase_sin_cos(double x, double& sine, double& cosine) {
    return sin_cos(x, BOTH, Phases::SMALL_ARGUMENT_ONLY, sine, cosine);
}

void accurate_phase_sin_cos(double x, double& sine, double& cosine) {
    sin_cos(x, BOTH, Phases::ACCURATE_ONLY, sine, cosine);
}

double correctly_rounded_log1p(double x) {
    return log1p(x, true);
}

double accurate_phase_log1p(double x) {
    return log1p(x, false);
}

double correctly_rounded_sin(double x) {
    double sine;
    double cosine;
    sin_cos(x, {true, false}, Phases::ALL, sine, cosine);
    return sine;
}

double correctly_rounded_cos(double x) {
    double sine;
    double cosine;
    sin_cos(x, {false, true}, Phases::ALL, sine, cosine);
    return cosine;
}
