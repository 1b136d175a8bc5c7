// Prints every constant table of exact_math/correctly_rounded.cpp in the source's own spelling,
// computed with MPFR: the parts of pi/2 and of ln 2, the bits of 2/pi, the table of the small
// arguments of sin and cos and the table of the quick phase of log1p. The test exact_math_tables
// checks that the source holds exactly these tables.
//
//   print_tables > tables.txt

#include <mpfr.h>

#include <cstdint>
#include <cstdio>

namespace {

// Working precision: far beyond the 256 fraction bits and the 1376 bits of 2/pi printed.
constexpr mpfr_prec_t PRECISION = 2000;

// value truncated to 32 * count fraction bits, as `count` 32-bit limbs from the lowest, and the
// integer part as one more limb.
void print_fixed(const char* name, mpfr_srcptr value) {
    constexpr int FRACTION_LIMBS = 8;
    mpfr_t scaled;
    mpfr_init2(scaled, PRECISION);
    mpfr_mul_2ui(scaled, value, 32 * FRACTION_LIMBS, MPFR_RNDN);  // exact
    mpfr_trunc(scaled, scaled);
    std::uint32_t limbs[FRACTION_LIMBS + 1];
    for (std::uint32_t& limb : limbs) {
        mpfr_t quotient;
        mpfr_init2(quotient, PRECISION);
        mpfr_div_2ui(quotient, scaled, 32, MPFR_RNDN);
        mpfr_trunc(quotient, quotient);
        mpfr_t low;
        mpfr_init2(low, PRECISION);
        mpfr_mul_2ui(low, quotient, 32, MPFR_RNDN);
        mpfr_sub(low, scaled, low, MPFR_RNDN);
        limb = static_cast<std::uint32_t>(mpfr_get_ui(low, MPFR_RNDN));
        mpfr_set(scaled, quotient, MPFR_RNDN);
        mpfr_clears(quotient, low, static_cast<mpfr_ptr>(nullptr));
    }
    mpfr_clear(scaled);
    std::printf("constexpr Fixed %s = {{", name);
    for (int i = 0; i <= FRACTION_LIMBS; ++i) std::printf("%s0x%08X", i == 0 ? "" : ", ", limbs[i]);
    std::printf("}};\n\n");
}

void print_pi_over_two() {
    mpfr_t value;
    mpfr_init2(value, PRECISION);
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_div_2ui(value, value, 1, MPFR_RNDN);
    print_fixed("PI_OVER_TWO", value);
    mpfr_clear(value);
}

// The binary digits of 2/pi after 128 zero bits, 32 a word: 4 zero words and 43 of digits.
void print_two_over_pi() {
    constexpr int ZERO_WORDS = 4;
    constexpr int DIGIT_WORDS = 43;
    mpfr_t value;
    mpfr_t word;
    mpfr_inits2(PRECISION, value, word, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(value, MPFR_RNDN);
    mpfr_ui_div(value, 2, value, MPFR_RNDN);
    std::printf("constexpr Limb TWO_OVER_PI_BITS[] = {\n");
    for (int i = 0; i < ZERO_WORDS + DIGIT_WORDS; ++i) {
        std::uint32_t bits = 0;
        if (i >= ZERO_WORDS) {
            mpfr_mul_2ui(value, value, 32, MPFR_RNDN);
            mpfr_trunc(word, value);
            mpfr_sub(value, value, word, MPFR_RNDN);
            bits = static_cast<std::uint32_t>(mpfr_get_ui(word, MPFR_RNDN));
        }
        const bool last = i + 1 == ZERO_WORDS + DIGIT_WORDS;
        std::printf("%s0x%08X%s", i % 8 == 0 ? "    " : " ", bits, last ? "};\n\n" : ",");
        if (i % 8 == 7 && !last) std::printf("\n");
    }
    mpfr_clears(value, word, static_cast<mpfr_ptr>(nullptr));
}

// hi = value rounded to a double, lo = the rest rounded to a double.
struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble split(mpfr_srcptr value) {
    mpfr_t rest;
    mpfr_init2(rest, PRECISION);
    const double hi = mpfr_get_d(value, MPFR_RNDN);
    mpfr_sub_d(rest, value, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_clear(rest);
    return {hi, lo};
}

// pi/2 = HALF_PI_PARTS[0] + ... + HALF_PI_PARTS[3] + e: the first two parts of 43 significant bits
// (so that k times either is exact for k < 2^10), the other two of 53, each the rest rounded to
// nearest, |e| at most half an ulp of the last; and 2/pi rounded to a double.
void print_half_pi_parts() {
    constexpr int PART_BITS[4] = {43, 43, 53, 53};
    mpfr_t rest;
    mpfr_t part;
    mpfr_inits2(PRECISION, rest, part, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(rest, MPFR_RNDN);
    mpfr_div_2ui(rest, rest, 1, MPFR_RNDN);
    std::printf("constexpr double HALF_PI_PARTS[] = {");
    for (int i = 0; i < 4; ++i) {
        mpfr_set(part, rest, MPFR_RNDN);
        mpfr_prec_round(part, PART_BITS[i], MPFR_RNDN);
        std::printf("%s%a", i == 0 ? "" : ", ", mpfr_get_d(part, MPFR_RNDN));  // exact
        mpfr_prec_round(part, PRECISION, MPFR_RNDN);
        mpfr_sub(rest, rest, part, MPFR_RNDN);
    }
    std::printf("};\n\n");
    mpfr_const_pi(rest, MPFR_RNDN);
    mpfr_ui_div(rest, 2, rest, MPFR_RNDN);
    std::printf("constexpr double TWO_OVER_PI = %a;\n\n", mpfr_get_d(rest, MPFR_RNDN));
    mpfr_clears(rest, part, static_cast<mpfr_ptr>(nullptr));
}

// Rows j = 0 .. 101: sin(j/128) and cos(j/128), each as a double-double.
void print_sin_cos_table() {
    constexpr int LAST = 101;
    mpfr_t angle;
    mpfr_t value;
    mpfr_inits2(PRECISION, angle, value, static_cast<mpfr_ptr>(nullptr));
    std::printf("constexpr SinCosTableRow SIN_COS_TABLE[] = {\n");
    for (int j = 0; j <= LAST; ++j) {
        mpfr_set_si(angle, j, MPFR_RNDN);
        mpfr_div_2ui(angle, angle, 7, MPFR_RNDN);
        mpfr_sin(value, angle, MPFR_RNDN);
        const DoubleDouble sine = split(value);
        mpfr_cos(value, angle, MPFR_RNDN);
        const DoubleDouble cosine = split(value);
        std::printf("    {{%a, %a}, {%a, %a}},  // %d\n", sine.hi, sine.lo, cosine.hi, cosine.lo,
                    j);
    }
    std::printf("};\n\n");
    mpfr_clears(angle, value, static_cast<mpfr_ptr>(nullptr));
}

void print_ln2() {
    mpfr_t value;
    mpfr_init2(value, PRECISION);
    mpfr_const_log2(value, MPFR_RNDN);
    const DoubleDouble parts = split(value);
    std::printf("constexpr double LN2_HI = %a;\nconstexpr double LN2_LO = %a;\n\n", parts.hi,
                parts.lo);
    print_fixed("LN2", value);
    mpfr_clear(value);
}

// Rows j = -37 .. 53: r_j = 1 / (1 + j/128) rounded to a double, and -log r_j of that double as
// a double-double.
void print_log_table() {
    constexpr int FIRST = -37;
    constexpr int LAST = 53;
    mpfr_t value;
    mpfr_init2(value, PRECISION);
    std::printf("constexpr LogTableRow LOG_TABLE[] = {\n");
    for (int j = FIRST; j <= LAST; ++j) {
        mpfr_set_si(value, 128, MPFR_RNDN);
        mpfr_div_si(value, value, 128 + j, MPFR_RNDN);
        const double reciprocal = mpfr_get_d(value, MPFR_RNDN);
        mpfr_set_d(value, reciprocal, MPFR_RNDN);
        mpfr_log(value, value, MPFR_RNDN);
        mpfr_neg(value, value, MPFR_RNDN);
        if (mpfr_zero_p(value)) mpfr_set_zero(value, 1);  // r_0 = 1: +0, not -0
        const DoubleDouble minus_log = split(value);
        std::printf("    {%a, {%a, %a}},  // %d\n", reciprocal, minus_log.hi, minus_log.lo, j);
    }
    std::printf("};\n");
    mpfr_clear(value);
}

}  // namespace

int main() {
    print_pi_over_two();
    print_two_over_pi();
    print_half_pi_parts();
    print_sin_cos_table();
    print_ln2();
    print_log_table();
    return 0;
}
