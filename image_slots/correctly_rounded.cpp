#include "image_slots/correctly_rounded.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

static_assert(FLT_EVAL_METHOD == 0, "every double operation is rounded to double at once");

// How the results are made, and why they are correctly rounded. All arithmetic
// is IEEE double, each operation rounded to nearest once (no wider evaluation,
// no contraction into fused multiply-add), and 32-bit integer limbs.
//
// sin and cos. Argument reduction is exact in integers: |x| = m * 2^E (m an
// integer of 53 bits) times 2/pi is formed from the 352 bits of 2/pi that
// matter for E (Payne and Hanek), giving the quadrant and the fraction f in
// [-1/2, 1/2] with an absolute error below 2^-256; r = f * pi/2 then carries 256
// fraction bits and an absolute error below 4 * 2^-256. No double is closer than
// 2^-62 to a nonzero multiple of pi/2, so r has at least 190 correct bits.
//
// Fast phase: sin r and cos r in double-double arithmetic (Dekker's exact sum
// and product, Veltkamp splitting, no fused multiply-add), Taylor series in
// z = r^2 by Horner's rule, |r| <= pi/4, the smallest terms in plain doubles.
// About 30 operations of relative error below 2^-103 each, on terms no larger
// than the result (no cancellation: cos r >= 0.7, sin(r)/r >= 0.9), and a series
// remainder below 2^-106: the error is below 2^-95 of the result. The result
// h + l is used only when the whole interval h + l +/- 2^-90 * |h| lies strictly
// inside the rounding interval of h (Ziv's test); then h is the correctly
// rounded value.
//
// Accurate phase, when that test fails (about once in 2^37 calls): the same
// series nested as 1 - z/(k(k+1)) * (...), in fixed point with 256 fraction
// bits, every step truncated, an error below 32 * 2^-256, better than 2^-185 of
// the result. The rounding test is repeated on it. The published searches for
// the hardest-to-round arguments of sin and cos in double precision (Lefevre and
// Muller) found none that comes anywhere near needing that accuracy, so this
// phase decides; if it ever did not, the result would be the double nearest to
// the 256-bit value.
//
// Special cases: |x| < 2^-27 gives sin x = x and cos x = 1 directly: the exact
// values lie within a quarter of the gap to the neighbouring doubles.
//
// log1p: 1 + x = v * 2^e exactly (as a double-double), v in [0.70, 1.42), and
// log1p(x) = e ln 2 + 2 atanh(s), s = (v - 1)/(v + 1), |s| <= 0.1716. The fast
// phase evaluates the series of atanh in double-double (about 35 operations of
// relative error below 2^-101 on terms at most three times the result, which
// is at least 0.34 when e != 0): an error below 2^-95, the same rounding test
// at 2^-90. The accurate phase repeats it in 256-bit fixed point (s from a
// Newton reciprocal), an error below 2048 * 2^-256, better than 2^-190 of the
// result; the hardest cases of log found by the same searches need far less.
// Below 2^-53 in magnitude log1p(x) rounds to x.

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

DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble high = two_sum(a.hi, b.hi);
    const DoubleDouble low = two_sum(a.lo, b.lo);
    DoubleDouble sum = fast_two_sum(high.hi, high.lo + low.hi);
    return fast_two_sum(sum.hi, sum.lo + low.lo);
}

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

// The double nearest to v = hi + lo (v != 0) when every value within
// 2^-90 * |v| of it rounds to the same double; false otherwise.
bool round_double_double(DoubleDouble v, double& result) {
    const bool negative = v.hi < 0.0;
    const DoubleDouble n = negative ? fast_two_sum(-v.hi, -v.lo) : fast_two_sum(v.hi, v.lo);
    const double h = n.hi;
    // The gap to the next double toward zero is the smaller of h's two gaps.
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(h) - 1);
    const double half_gap = (h - below) * 0.5;
    const double error = h * 0x1p-90;
    const double distance = (n.lo < 0.0 ? -n.lo : n.lo) + error;
    // half_gap is a power of two, so a rounded distance below it means the exact
    // one is below it too.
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
constexpr int FIXED_BITS = 32 * FIXED_LIMBS;

struct Fixed {
    Limb limb[FIXED_LIMBS];
};

// An error bound of the accurate phase of sin and cos, in units of 2^-256.
constexpr std::uint64_t SIN_COS_FIXED_ERROR = 32;

constexpr Fixed FIXED_ONE = {{0, 0, 0, 0, 0, 0, 0, 0, 1}};

// pi/2, truncated to 256 fraction bits.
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

// Bits [low, low + count) of the fixed-point integer as an integer, count <= 64;
// bits below position 0 are zero.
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

// The fixed-point value v (>= 2^-200) as a double-double, truncated: relative
// error below 2^-104.
DoubleDouble fixed_to_double_double(const Fixed& v) {
    const int top = leading_bit(v);
    const double hi =
        static_cast<double>(fixed_bits(v, top - 52, 53)) * power_of_two(top - 52 - FRACTION_BITS);
    const double lo =
        static_cast<double>(fixed_bits(v, top - 105, 53)) * power_of_two(top - 105 - FRACTION_BITS);
    return {hi, lo};
}

// Whether bits [0, width) of v, each inverted when `inverted`, form a number
// above `bound` (bound < 2^40).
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

// The double nearest to v (2^-200 <= v < 2^32). Returns false when a value
// within `error` units of 2^-256 (1 <= error < 2^40) of v could round otherwise;
// result is then the double nearest to v itself.
bool round_fixed(const Fixed& v, std::uint64_t error, double& result) {
    const int top = leading_bit(v);
    const int tail = top - 52;  // bits [0, tail) lie below the last place
    const std::uint64_t mantissa = fixed_bits(v, tail, 53);
    const bool above_half = fixed_bit(v, tail - 1) != 0;
    // Distance from the midpoint: the bits below the half bit, or their
    // complement plus one.
    const bool decided = above_half ? low_bits_above(v, tail - 1, error, false)
                                    : low_bits_above(v, tail - 1, error - 1, true);
    result =
        static_cast<double>(mantissa + (above_half ? 1 : 0)) * power_of_two(tail - FRACTION_BITS);
    return decided;
}

// ---------------------------------------------------------------------------
// Argument reduction.

// The binary digits of 2/pi after 128 zero bits: bit p (from the top of word 0)
// is the digit of weight 2^(127 - p).
constexpr int TWO_OVER_PI_PADDING = 128;
constexpr Limb TWO_OVER_PI_BITS[] = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
    0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4,
    0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7,
    0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08, 0x6599855F};
constexpr int TWO_OVER_PI_WORDS = sizeof TWO_OVER_PI_BITS / sizeof TWO_OVER_PI_BITS[0];

// Limbs of the window of 2/pi and of its product with the mantissa: the product
// has 320 fraction bits (10 limbs) above which lie the quadrant bits.
constexpr int WINDOW_LIMBS = 11;
constexpr int PRODUCT_LIMBS = WINDOW_LIMBS + 2;
constexpr int PRODUCT_FRACTION_LIMBS = 10;

// The largest exponent of a finite double's integer mantissa, and the last table
// bit that its window reads (plus the one word a shifted read looks past it).
constexpr int MANTISSA_EXPONENT_MAX = 1023 - 52;
static_assert((MANTISSA_EXPONENT_MAX + 96 + 32 * WINDOW_LIMBS) / 32 + 1 < TWO_OVER_PI_WORDS,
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
    // x * 2/pi = m * 2^E * 2/pi. Digits of 2/pi of weight 2^-i with i < E - 31 add
    // multiples of 4 (the quadrant is taken mod 4), so the window starts there;
    // its 352 digits leave an error below 2^53 * 2^-320. With 2^-i at table bit
    // i + 127, the window starts at bit E + 96, and the product m * window,
    // scaled by 2^-320, is x * 2/pi mod 2^33.
    const Decomposed parts = decompose(x);
    const int start = parts.exponent + 96;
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
    // Round to the nearest quadrant: a fraction of one half or more counts from
    // the next multiple, as a negative r.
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

// Terms of the fast phase: the remainder after z^13 is below 2^-106. Those of
// z^9 and up are small enough for plain doubles.
constexpr int FAST_TERMS = 13;
constexpr int FAST_DOUBLE_DOUBLE_TERMS = 8;

// The coefficients of z^i of the two series, (-1)^i / (2i+1)! for sin r / r and
// (-1)^i / (2i)! for cos r, each from the one before by a division (relative
// error below 2^-100 after 13 of them). Computed once, by the same IEEE
// operations everywhere.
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

// The sum of coefficient[i] * z^i, i = 0 .. FAST_TERMS, by Horner's rule.
DoubleDouble fast_series(DoubleDouble z, const DoubleDouble* coefficient) {
    double tail = coefficient[FAST_TERMS].hi;
    for (int i = FAST_TERMS - 1; i > FAST_DOUBLE_DOUBLE_TERMS; --i) {
        tail = coefficient[i].hi + z.hi * tail;
    }
    DoubleDouble value = {tail, 0.0};
    for (int i = FAST_DOUBLE_DOUBLE_TERMS; i >= 0; --i)
        value = dd_add(coefficient[i], dd_mul(z, value));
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

// sin r and cos r (those wanted) for the reduced |r|, correctly rounded; the
// fast phase is skipped unless `try_fast`.
void sin_cos_reduced(const Fixed& r, Wanted wanted, bool try_fast, double& sine, double& cosine) {
    bool sine_done = !wanted.sine;
    bool cosine_done = !wanted.cosine;
    if (try_fast) {
        const DoubleDouble r_dd = fixed_to_double_double(r);
        const DoubleDouble z = dd_mul(r_dd, r_dd);
        const SeriesCoefficients& c = series_coefficients();
        if (!sine_done) sine_done = round_double_double(dd_mul(r_dd, fast_series(z, c.sine)), sine);
        if (!cosine_done) cosine_done = round_double_double(fast_series(z, c.cosine), cosine);
        if (sine_done && cosine_done) return;
    }
    const Fixed z_fixed = fixed_mul(r, r);
    if (!sine_done) round_fixed(fixed_mul(r, fixed_series(z_fixed, 2)), SIN_COS_FIXED_ERROR, sine);
    if (!cosine_done) round_fixed(fixed_series(z_fixed, 1), SIN_COS_FIXED_ERROR, cosine);
}

void sin_cos(double x, Wanted wanted, bool try_fast, double& sine, double& cosine) {
    if (!(x - x == 0.0)) {  // NaN or infinite
        sine = x - x;
        cosine = sine;
        return;
    }
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude < 0x1p-27) {
        sine = x;
        cosine = 1.0;
        return;
    }
    const Reduced reduced = reduce(magnitude);
    // sin and cos of |x| = k * pi/2 + r by the quadrant k mod 4: an odd quadrant
    // swaps the roles of sin r and cos r.
    const bool odd = (reduced.quadrant & 1) != 0;
    const Wanted of_r = {odd ? wanted.cosine : wanted.sine, odd ? wanted.sine : wanted.cosine};
    double sin_r = 0.0;
    double cos_r = 0.0;
    sin_cos_reduced(reduced.magnitude, of_r, try_fast, sin_r, cos_r);
    if (reduced.negative) sin_r = -sin_r;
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
}

constexpr Wanted BOTH = {true, true};

// ---------------------------------------------------------------------------
// log1p.

// ln 2 = LN2_HI + LN2_LO to within 2^-110.
constexpr double LN2_HI = 0x1.62e42fefa39efp-1;
constexpr double LN2_LO = 0x1.abc9e3b39803fp-56;

// ln 2, truncated to 256 fraction bits.
constexpr Fixed LN2 = {{0x8BAAFA2B, 0x8A0D175B, 0x7298B62D, 0x40F34326, 0x03F2F6AF, 0xC9E3B398,
                        0xD1CF79AB, 0xB17217F7, 0x00000000}};

// 2^k d, exact while the result is normal or d has few enough bits.
double scale_by_power_of_two(double d, int k) {
    if (k < -1022) return d * power_of_two(-512) * power_of_two(k + 512);
    return d * power_of_two(k);
}

// 1 + x = (v.hi + v.lo) * 2^exponent exactly, v.hi in [0.70, 1.42), v.lo within
// half an ulp of v.hi, for x >= -1 + 2^-53.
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

// log v = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (v - 1)/(v + 1), |s| <= 0.1716;
// in w = s^2 the series is the sum of w^i / (2i + 1).
//
// Terms of the fast phase: the remainder after w^21 is below 2^-107; those of
// w^10 and up are small enough for plain doubles.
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

// log1p by the fast phase: false when its rounding cannot be decided.
bool fast_log1p(const LogArgument& a, double& result) {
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
    return round_double_double(dd_add(e_ln2, log_v), result);
}

// Terms of the accurate phase (the remainder after w^52 is below 2^-260) and its
// error bound in units of 2^-256: |e| units from e * ln 2, a few more from the
// rest.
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

// log1p by the accurate phase, in fixed point: the same series, s from a
// reciprocal refined by three Newton steps (2^-51, 2^-102, 2^-204, then the
// truncation of 256 bits).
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
    // Below 2^-53 in magnitude, x - x^2/2 + ... lies within half the gap to the
    // neighbouring doubles of x.
    if ((x < 0.0 ? -x : x) < 0x1p-53) return x;
    const LogArgument a = split_log_argument(x);
    double result;
    if (try_fast && fast_log1p(a, result)) return result;
    accurate_log1p(a, result);
    return result;
}

}  // namespace

void correctly_rounded_sin_cos(double x, double& sine, double& cosine) {
    sin_cos(x, BOTH, true, sine, cosine);
}

void accurate_phase_sin_cos(double x, double& sine, double& cosine) {
    sin_cos(x, BOTH, false, sine, cosine);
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
    sin_cos(x, {true, false}, true, sine, cosine);
    return sine;
}

double correctly_rounded_cos(double x) {
    double sine;
    double cosine;
    sin_cos(x, {false, true}, true, sine, cosine);
    return cosine;
}
