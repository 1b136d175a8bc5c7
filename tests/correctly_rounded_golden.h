#pragma once

// Golden results of the correctly rounded functions: each is the product's own result, taken once
// and checked against MPFR wherever MPFR is installed (correctly_rounded_tests). The unit tests of
// every build, cross builds included, compare with these bits, so that a build whose arithmetic
// differs (multiply-adds contracted into fused ones, wider intermediates) fails there too.
//
// Among them are hard cases, whose exact value lies very close to a midpoint between two doubles
// (only the accurate phase decides their rounding) or to a double (hard for the directed
// roundings; published worst cases among them). `hard` says how close; the MPFR test checks it.

enum class GoldenFunction { SIN, COS, LOG1P };

// The exact value lies within 2^-bits ulp of a midpoint or of a double, or no claim (NONE).
enum class HardTo { NONE, MIDPOINT, DOUBLE };
struct Hardness {
    HardTo near = HardTo::NONE;
    int bits = 0;
};

struct GoldenResult {
    GoldenFunction function;
    double x;
    double result;
    Hardness hard;
};

namespace golden {
using enum GoldenFunction;
using enum HardTo;

inline constexpr GoldenResult GOLDEN_RESULTS[] = {
    // 1, 0.1, 2.5, 10, 10^6, 10^22 and the largest double: the argument reduction at every scale.
    {SIN, 0x1p+0, 0x1.aed548f090ceep-1, {}},
    {COS, 0x1p+0, 0x1.14a280fb5068cp-1, {}},
    {SIN, 0x1.999999999999ap-4, 0x1.98eaecb8bcb2cp-4, {}},
    {COS, 0x1.999999999999ap-4, 0x1.fd712f9a817c1p-1, {}},
    {SIN, 0x1.4p+1, 0x1.326af0dcfcab1p-1, {}},
    {COS, 0x1.4p+1, -0x1.9a2f7ef858b7dp-1, {}},
    {SIN, 0x1.4p+3, -0x1.1689ef5f34f52p-1, {}},
    {COS, 0x1.4p+3, -0x1.ad9ac890c6b1fp-1, {}},
    {SIN, 0x1.e848p+19, -0x1.6664b2568d867p-2, {}},
    {COS, 0x1.e848p+19, 0x1.df9df9906d32cp-1, {}},
    {SIN, 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, {}},
    {COS, 0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1, {}},
    {SIN, 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, {}},
    {COS, 0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1, {}},
    // The doubles nearest to pi/4, pi/2, pi and 3 pi/4.
    {SIN, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, {}},
    {COS, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1, {}},
    {COS, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, {}},
    {SIN, 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, {}},
    {SIN, 0x1.2d97c7f3321d2p+1, 0x1.6a09e667f3bcdp-1, {}},
    // At the thresholds of the method: 0.78125 (the reduction starts) and 2^-27 (below it sin x
    // is x).
    {SIN, 0x1.8ffffffffffffp-1, 0x1.6888a4e134b2ep-1, {}},
    {COS, 0x1.9p-1, 0x1.6b898fa9efb5dp-1, {}},
    {SIN, 0x1p-27, 0x1p-27, {}},
    // Angles of the programs: the radix-2 angles k = 1 and k = 3 of length 1024, the grating's
    // phase step and its phase at column 200.
    {SIN, 0x1.921fb5444261ep-8, 0x1.921f0fe66f977p-8, {}},
    {COS, 0x1.921fb5444261ep-8, 0x1.fffd8858e8a92p-1, {}},
    {SIN, 0x1.2d97c7f331c96p-6, 0x1.2d936bbe309c1p-6, {}},
    {COS, 0x1.2d97c7f331c96p-6, 0x1.ffe9cb44b51a2p-1, {}},
    {SIN, 0x1.921fb53c8d4f1p-5, 0x1.91f65f092a5f6p-5, {}},
    {SIN, 0x1.3a28c5974e65cp+3, -0x1.87de29b8dc74ep-2, {}},
    // Where the small-argument phase ends (below 2^10), and the double below 2^10 closest to a
    // multiple of pi/2 (29 pi/2, 2^-60.5 away): its smallest reduced argument.
    {SIN, 0x1.fffffffffffffp+9, -0x1.44ad2614e9078p-3, {}},
    {COS, 0x1.fffffffffffffp+9, 0x1.f98669d7aed15p-1, {}},
    {SIN, 0x1p+10, -0x1.44ad2614e80abp-3, {}},
    {COS, 0x1p+10, 0x1.f98669d7aedb8p-1, {}},
    {SIN, 0x1.6c6cbc45dc8dep+5, 0x1p+0, {DOUBLE, 68}},
    {COS, 0x1.6c6cbc45dc8dep+5, -0x1.6d61b58c99c43p-61, {}},
    // The double closest to a multiple of pi/2 (6381956970095103 * 2^797): the smallest reduced
    // argument of all doubles.
    {SIN, 0x1.6ac5b262ca1ffp+849, 0x1p+0, {DOUBLE, 69}},
    {COS, 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61, {}},
    // Worst cases of sin and cos from the published searches (Lefevre and Muller).
    {SIN, 0x1.e0000000001c2p-20, 0x1.dfffffffff02ep-20, {DOUBLE, 72}},
    {COS, 0x1.8000000000009p-23, 0x1.fffffffffff7p-1, {DOUBLE, 88}},
    // Midpoint cases: x^3/6 is 2.5 and 0.5 ulp of x, x^2/2 is 0.5 and 1.5 ulp below 1.
    {SIN, 0x1.8db9cb7511e9ep-25, 0x1.8db9cb7511e9bp-25, {MIDPOINT, 50}},
    {SIN, 0x1.7137449123ef6p-26, 0x1.7137449123ef6p-26, {MIDPOINT, 50}},
    {COS, 0x1.6a09e667f3bcdp-27, 0x1.fffffffffffffp-1, {MIDPOINT, 50}},
    {COS, 0x1.3988e1409212fp-26, 0x1.ffffffffffffep-1, {MIDPOINT, 50}},
    // Results within 2^-24 ulp of a midpoint, found by a random search with MPFR over 2^-8 .. 2^10:
    // a rounding test that trusts an error bound too small rounds some of them the wrong way.
    {COS, 0x1.93641fdcf43cfp-6, 0x1.ffd8463d4dbcbp-1, {MIDPOINT, 24}},
    {SIN, 0x1.3a43525d27fa2p-3, 0x1.3907f7f67cccbp-3, {MIDPOINT, 25}},
    {COS, 0x1.af9e390df061p-2, 0x1.d32ffb734b9a9p-1, {MIDPOINT, 25}},
    {COS, 0x1.b59c326683cf2p-2, 0x1.d1f4234a629b9p-1, {MIDPOINT, 26}},
    {SIN, 0x1.225f9a8a71c9ep+2, -0x1.f827235cafe5fp-1, {MIDPOINT, 26}},
    {SIN, 0x1.277500d2a6edep+2, -0x1.fda61524b255p-1, {MIDPOINT, 26}},
    {COS, 0x1.087c738a6092bp+3, -0x1.994fea5f3b0ep-2, {MIDPOINT, 25}},
    {COS, 0x1.21442a3d34663p+3, -0x1.da7b214a6355p-1, {MIDPOINT, 25}},
    {SIN, 0x1.3c3fbe52e7cfcp+3, -0x1.c4c511763d393p-2, {MIDPOINT, 29}},
    {COS, 0x1.443e341a2a64dp+3, -0x1.85026e0bff2edp-1, {MIDPOINT, 25}},
    {SIN, 0x1.7e902e5dab61ap+3, -0x1.25d74dc312cfcp-1, {MIDPOINT, 26}},
    {SIN, 0x1.e8ebf37bbf8b3p+3, 0x1.aa18239ef6be9p-2, {MIDPOINT, 26}},
    {COS, 0x1.72de626dc26e6p+4, -0x1.7e57cd005b4b4p-2, {MIDPOINT, 27}},
    {COS, 0x1.8d2721ff163eap+5, 0x1.a04be306aae8p-1, {MIDPOINT, 25}},
    {COS, 0x1.11686e4fbaae4p+6, 0x1.72096505b9074p-1, {MIDPOINT, 25}},
    {SIN, 0x1.2320e917c2f11p+8, 0x1.b96fd892aa2e2p-1, {MIDPOINT, 25}},

    // Powers of a spectrum: small whole numbers, 255^2, 10^5, 2e17 (about the largest).
    {LOG1P, 0x1p+0, 0x1.62e42fefa39efp-1, {}},
    {LOG1P, 0x1.8p+2, 0x1.f2272ae325a57p+0, {}},
    {LOG1P, 0x1.2p+3, 0x1.26bb1bbb55516p+1, {}},
    {LOG1P, 0x1.ap+3, 0x1.51cca16d7bba7p+1, {}},
    {LOG1P, 0x1.1p+4, 0x1.71f7b3a6b9186p+1, {}},
    {LOG1P, 0x1.fc02p+15, 0x1.62a4301a8e7cdp+3, {}},
    {LOG1P, 0x1.86ap+16, 0x1.7069f7a2d94f6p+3, {}},
    {LOG1P, 0x1.6345785d8ap+57, 0x1.3eb25e36c934fp+5, {}},
    // Near sqrt(2) - 1 and sqrt(2)/2 - 1, where the exponent of 1 + x changes; -1/2, the argument
    // nearest to -1, 2^-30 and the largest double.
    {LOG1P, 0x1.a827999fcef34p-2, 0x1.62e42fefa39fp-2, {}},
    {LOG1P, 0x1.6a09e667f3bccp-1, 0x1.11d14e1fcb72fp-1, {}},
    {LOG1P, -0x1.2bec333018866p-2, -0x1.62e42fefa39eep-2, {}},
    {LOG1P, -0x1p-1, -0x1.62e42fefa39efp-1, {}},
    {LOG1P, -0x1.fffffffffffffp-1, -0x1.25e4f7b2737fap+5, {}},
    {LOG1P, 0x1p-30, 0x1.fffffffcp-31, {}},
    {LOG1P, 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9, {}},
    // Midpoint cases: 2^-53 (below it log1p x is x; x^2/2 is half an ulp), and x^2/2 is 65.5,
    // 100.5 and 200.5 ulp of x.
    {LOG1P, 0x1p-53, 0x1p-53, {MIDPOINT, 54}},
    {LOG1P, 0x1.02fb8d4e30f73p-45, 0x1.02fb8d4e30f32p-45, {MIDPOINT, 44}},
    {LOG1P, -0x1.40cc8b6d6577fp-45, -0x1.40cc8b6d657e4p-45, {MIDPOINT, 44}},
    {LOG1P, 0x1.c51d19a043999p-45, 0x1.c51d19a0438d1p-45, {MIDPOINT, 44}},
};
}  // namespace golden

using golden::GOLDEN_RESULTS;
