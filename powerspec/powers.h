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

// What the work area holds after the power step: the transform, whose powers
// are re * re + im * im, or (when the run gathers a profile) those powers
// themselves in the re array, each stored where its element was read, so that
// the later steps read one array and square nothing: the same doubles. The im
// array is then read no more: the profile's first pass keeps its groups there,
// the power file its blocks.
enum class WorkValues { transform, powers };

// The power of element i of a column, of four from i on in lanes 0 .. 3.
template <WorkValues Values>
[[gnu::always_inline]] inline double work_power(const double* re, const double* im, int i) {
    if constexpr (Values == WorkValues::powers) {
        return re[i];
    } else {
        return power_of(re, im, i);
    }
}

template <WorkValues Values>
[[gnu::always_inline]] inline void work_powers(Lanes& p, const double* re, const double* im,
                                               int i) {
    if constexpr (Values == WorkValues::powers) {
        // Through a value of its own, which stays in a register (as powers_of's).
        Lanes stored;
        load_lanes(stored, re + i);
        p = stored;
    } else {
        powers_of(p, re, im, i);
    }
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
