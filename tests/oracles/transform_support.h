#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <random>
#include <vector>

// Shared helpers of the transform tests: lines with guards behind them, bit
// comparisons, and the one long-double DFT that every test checks against.

// An int index of a std::vector.
inline std::size_t index(int i) {
    return static_cast<std::size_t>(i);
}

// Elements behind a line that a transform must neither change nor read: a NaN,
// so that a read spoils the result, compared by its bits.
inline constexpr int LINE_GUARD = 16;
double guard_value();

struct Line {
    std::vector<double> re;
    std::vector<double> im;
};

// n zeros, then LINE_GUARD guard values.
Line zero_line(int n);

// n random values in -amplitude .. amplitude (imaginary parts zero unless
// `complex_input`), then LINE_GUARD guard values.
Line random_line(int n, std::mt19937& random, bool complex_input, double amplitude = 300.0);

// Whether the LINE_GUARD elements behind element n - 1 still hold the guard, bit
// for bit.
::testing::AssertionResult guards_intact(const Line& line, int n);

// Bit-for-bit equality of actual[0..n-1] and expected[0..n-1]; reports the first
// difference.
::testing::AssertionResult same_bits(const double* actual, const double* expected, int n);

using Exact = std::complex<long double>;

// The DFT by its definition, in long double: X[k] = sum over m of
// x[m] * exp(-2*pi*i*m*k/n), or (1/n) * sum of X[k] * exp(+2*pi*i*m*k/n) for the
// inverse. Each root from its own angle 2*pi*((m*k) mod n)/n.
std::vector<Exact> exact_dft(const std::vector<Exact>& x, bool inverse);

// The two-dimensional DFT of values[x * side + y]: exact_dft along y for every x,
// then along x for every y; the result in the same layout.
std::vector<Exact> exact_dft_2d(std::vector<Exact> values, int side, bool inverse);

// The same for a width x height array values[x * height + y].
std::vector<Exact> exact_dft_2d(std::vector<Exact> values, int width, int height, bool inverse);

// Elements 0..n-1 of a line as exact values.
std::vector<Exact> exact_values(const Line& line, int n);

// The largest |actual - expected| as a fraction of the largest |expected| (the
// error itself for an all-zero expectation); actual[i] = re[i] + i im[i].
double relative_error(const double* re, const double* im, const std::vector<Exact>& expected);
