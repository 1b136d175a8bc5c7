#pragma once

// The power re^2 + im^2 of a transformed value and the range [min, max] of
// powers, one value at a time or four side by side (lanes.h): the vocabulary of
// the spectrum step and the profile, which both read the work area's powers.

#include "transform/lanes.h"

// The power of one value (double) or of four side by side (Lanes, given back by
// reference as lanes.h asks). The square of a double, rounded to double, is
// re * re exactly.
template <typename Value>
[[gnu::always_inline]] inline void power(const Value& re, const Value& im, Value& p) {
    p = re * re + im * im;
}

// The power of element i of a column.
[[gnu::always_inline]] inline double power_of(const double* re, const double* im, int i) {
    double p;
    power(re[i], im[i], p);
    return p;
}

// The powers of elements i .. i+3 of a column, in lanes 0 .. 3.
[[gnu::always_inline]] inline void powers_of(Lanes& p, const double* re, const double* im, int i) {
    Lanes r;
    Lanes m;
    load_lanes(r, re + i);
    load_lanes(m, im + i);
    power(r, m, p);
}

// Widening a range of powers. Powers are never NaN and never -0, so the order of
// the comparisons, and of the powers, does not change the result, and four lanes
// can run side by side: start a PowerRange from [min, max], widen it, and fold
// it back into [min, max].
struct PowerRange {
    Lanes low;
    Lanes high;
};

[[gnu::always_inline]] inline void widen(double& min, double& max, double p) {
    if (min > p) min = p;
    if (p > max) max = p;
}

[[gnu::always_inline]] inline PowerRange start_range(double min, double max) {
    return PowerRange{Lanes{} + min, Lanes{} + max};
}

[[gnu::always_inline]] inline void widen(PowerRange& range, const Lanes& p) {
    range.low = range.low > p ? p : range.low;
    range.high = p > range.high ? p : range.high;
}

[[gnu::always_inline]] inline void fold_range(const PowerRange& range, double& min, double& max) {
    for (int lane = 0; lane < LANES; ++lane) {
        widen(min, max, range.low[lane]);
        widen(min, max, range.high[lane]);
    }
}
