#pragma once

// The angles whose cos and sin the transforms use, each written once, in the operation order that
// decides its bits, and the one function that takes their cos and sin. The transforms and the
// test that checks cos and sin at every one of these angles share these definitions.

#include <numbers>

#include "exact_math/correctly_rounded.h"
#include "exact_math/exact_arithmetic.h"

// The full turn of every radix-2 twiddle angle: 6.283185307178 as written (bits
// 401921FB5444261E), about 1.59e-12 below two pi.
inline constexpr double FFT_TWO_PI = 6.283185307178;

// Radix-2 transform of length n: the unit angle FFT_TWO_PI / n, one division.
inline double radix2_unit_angle(int n) {
    return FFT_TWO_PI / static_cast<double>(n);
}

// The angle step of the stage of block size c: (n / c) * unit angle, one
// multiplication.
inline double radix2_angle_step(int n, int c) {
    return static_cast<double>(n / c) * radix2_unit_angle(n);
}

// The angles of outputs k = 0 .. c-1 of every block of the stage of block size c
// in a transform of length n: 0.0, then a = a + step for each next k, never
// k * step.
inline void radix2_stage_angles(int n, int c, double* angles) {
    const double step = radix2_angle_step(n, c);
    double a = 0.0;
    for (int k = 0; k < c; ++k) {
        angles[k] = a;
        a = a + step;
    }
}

// The twiddle exp(-2*pi*i*t / length) of the mixed-radix transform has the
// angle (2 * pi * t) / length, pi the double nearest to it; used for
// t = 0 .. length/2, the rest as conjugates.
inline double any_length_twiddle_angle(int t, int length) {
    return 2.0 * std::numbers::pi * t / length;
}

// The angles of the twiddles t = 0 .. length/2 of a table of `length` into angles[0 ..];
// returns their count, length/2 + 1.
inline int any_length_twiddle_angles(int length, double* angles) {
    const int count = length / 2 + 1;
    for (int t = 0; t < count; ++t) angles[t] = any_length_twiddle_angle(t, length);
    return count;
}

// The chirp c[k] = exp(-i*pi*k^2/n) of Bluestein's method: with
// turn = k^2 mod 2n (in integers), folded to 2n - turn when above n, the angle is
// (pi * turn) / n; c[k] = cos(angle) - i*sin(angle), or + i*sin(angle) when
// folded.
struct ChirpAngle {
    double angle;
    bool folded;
};

inline ChirpAngle chirp_angle(int k, int n) {
    const long long turn = static_cast<long long>(k) * k % (2LL * n);
    const bool folded = turn > n;
    const double angle = std::numbers::pi * static_cast<double>(folded ? 2LL * n - turn : turn) / n;
    return {angle, folded};
}

// The periodic windows of the load (Hann, Hamming, Blackman) take the angle
// (2 * pi * n) / length, pi the double nearest to it, for n = 0 .. length-1.
inline double hann_window_angle(int n, int length) {
    return 2.0 * std::numbers::pi * n / length;
}

// The Tukey window's taper is the Hann window of `taper` = alpha * N points at
// the point m (n on the left, (n - N) + taper on the right): the angle
// (2 * pi * m) / taper. With alpha = 1 it is hann_window_angle's.
inline double tukey_window_angle(double m, double taper) {
    return 2.0 * std::numbers::pi * m / taper;
}

// The cosine and the sine of one angle.
struct CosSin {
    double cosine;
    double sine;
};

// The one place where the twiddles and the chirps of both transforms get their cos and sin:
// correctly rounded, so that the bits do not depend on the platform's math library.
inline CosSin twiddle_cos_sin(double angle) {
    CosSin result;
    correctly_rounded_sin_cos(angle, result.sine, result.cosine);
    return result;
}
