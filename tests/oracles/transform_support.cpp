/*
 * Builds input lines with guard values behind them, compares results bit by bit, and computes
 * long-double DFTs to measure errors against. A line goes from zero_line or random_line into a
 * transform, after which guards_intact inspects its tail; same_bits checks for identical output,
 * relative_error for closeness to exact_dft. Because exact_values copies what the line holds at
 * that moment, it has to run before an in-place transform replaces the input. No function here
 * keeps state between calls, though random_line advances the caller's generator.
 */
#include "tests/oracles/transform_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

double guard_value() {
    return std::numeric_limits<double>::quiet_NaN();
}

Line zero_line(int n) {
    // Both arrays start full of guards and only the first n elements are then zeroed: for n = 8,
    // elements 8 to 23 remain guards.
    Line line{std::vector<double>(index(n + LINE_GUARD), guard_value()),
              std::vector<double>(index(n + LINE_GUARD), guard_value())};
    for (int i = 0; i < n; ++i) line.re[index(i)] = line.im[index(i)] = 0.0;
    return line;
}

Line random_line(int n, std::mt19937& random, bool complex_input, double amplitude) {
    std::uniform_real_distribution<double> value(-amplitude, amplitude);
    Line line = zero_line(n);
    for (int i = 0; i < n; ++i) {
        line.re[index(i)] = value(random);
        // Complex input draws two numbers per element and real input one, so the same seed gives
        // different real parts in the two modes after element 0.
        line.im[index(i)] = complex_input ? value(random) : 0.0;
    }
    return line;
}

::testing::AssertionResult guards_intact(const Line& line, int n) {
    const double guard = guard_value();
    for (int i = n; i < n + LINE_GUARD; ++i) {
        // A NaN never equals itself, so == would report even an untouched guard as changed.
        if (std::memcmp(&line.re[index(i)], &guard, sizeof guard) != 0 ||
            std::memcmp(&line.im[index(i)], &guard, sizeof guard) != 0) {
            return ::testing::AssertionFailure() << "element " << i << " behind the line changed";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_bits(const double* actual, const double* expected, int n) {
    for (int i = 0; i < n; ++i) {
        // Stricter than ==: 0.0 and -0.0 differ here, while NaNs with the same bits match.
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0) {
            return ::testing::AssertionFailure()
                   << "first difference at " << i << ": " << actual[i] << " instead of "
                   << expected[i] << " (difference " << actual[i] - expected[i] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<Exact> exact_dft(const std::vector<Exact>& x, bool inverse) {
    const int n = static_cast<int>(x.size());
    std::vector<long double> cosine(index(n)), sine(index(n));
    // The platform's long-double cos and sin: an oracle independent of the product's correctly
    // rounded functions, so every comparison with it has a tolerance.
    for (int r = 0; r < n; ++r) {
        // Evaluated from left to right in long double; r / n on its own would be an integer
        // division.
        const long double angle = 2.0L * std::numbers::pi_v<long double> * r / n;
        cosine[index(r)] = std::cos(angle);
        sine[index(r)] = inverse ? std::sin(angle) : -std::sin(angle);
    }
    std::vector<Exact> result(index(n));
    for (int k = 0; k < n; ++k) {
        long double re = 0.0L, im = 0.0L;
        for (int m = 0; m < n; ++m) {
            // Roots repeat every n steps, so the table of n entries suffices: for n = 8, m = 3 and
            // k = 5, 15 % 8 = 7. The product needs long long, as int would overflow for lengths
            // above 46341.
            const std::size_t r = index(static_cast<int>(static_cast<long long>(m) * k % n));
            const long double a = x[index(m)].real(), b = x[index(m)].imag();
            re += a * cosine[r] - b * sine[r];
            im += a * sine[r] + b * cosine[r];
        }
        result[index(k)] = inverse ? Exact(re / n, im / n) : Exact(re, im);
    }
    return result;
}

std::vector<Exact> exact_dft_2d(std::vector<Exact> values, int width, int height, bool inverse) {
    // Pass 0: every column x (height values at x * height + y); pass 1: every row
    // y (width values at x * height + y).
    for (int pass = 0; pass < 2; ++pass) {
        const int length = pass == 0 ? height : width;
        const int lines = pass == 0 ? width : height;
        // For width 3 and height 2, pass 0 reads column 1 at indices 2 and 3, and pass 1 reads row
        // 1 at 1, 3 and 5. The inverse divides by height, then by width, which gives the full 1 /
        // (width * height).
        const int along = pass == 0 ? 1 : height;
        const int across = pass == 0 ? height : 1;
        std::vector<Exact> line(index(length));
        for (int fixed = 0; fixed < lines; ++fixed) {
            for (int i = 0; i < length; ++i) {
                line[index(i)] = values[index(fixed * across + i * along)];
            }
            const std::vector<Exact> transformed = exact_dft(line, inverse);
            for (int i = 0; i < length; ++i) {
                values[index(fixed * across + i * along)] = transformed[index(i)];
            }
        }
    }
    return values;
}

std::vector<Exact> exact_dft_2d(std::vector<Exact> values, int side, bool inverse) {
    return exact_dft_2d(std::move(values), side, side, inverse);
}

std::vector<Exact> exact_values(const Line& line, int n) {
    std::vector<Exact> values(index(n));
    for (int i = 0; i < n; ++i) values[index(i)] = Exact(line.re[index(i)], line.im[index(i)]);
    return values;
}

double relative_error(const double* re, const double* im, const std::vector<Exact>& expected) {
    long double largest = 0.0L;  // squared magnitudes
    long double worst = 0.0L;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const long double d_re = re[i] - expected[i].real();
        const long double d_im = im[i] - expected[i].imag();
        // The peak and the worst error may come from different elements. One square root at the
        // end serves both: a worst error of 25 against a peak of 10000 gives sqrt(0.0025) = 0.05.
        largest = std::max(largest, std::norm(expected[i]));
        worst = std::max(worst, d_re * d_re + d_im * d_im);
    }
    return static_cast<double>(std::sqrt(largest > 0.0L ? worst / largest : worst));
}
