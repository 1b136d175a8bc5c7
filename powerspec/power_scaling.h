#pragma once

// What the numbers of --power and --profile are: the powers |F|^2 as they come
// (raw), per the height of a sinusoid's peak (spectrum) or as a density that
// integrates to the windowed mean square (density). The order of every
// operation is written in docs/numeric_rules.md (scaled powers).

// --scale=raw|spectrum|density.
enum class PowerScale { raw, spectrum, density };

// The scale's name as --scale takes it and the files write it.
const char* power_scale_name(PowerScale scale);

// The size of one pixel along x and y (--pixel-size), in the unit of --unit.
struct PixelSize {
    double dx = 1.0;
    double dy = 1.0;
};

// What the load's window leaves for the scalings: the sums of w_W(x) and of
// w_H(y), and of their squares, each added from 0.0 in index order (without a
// window every w is 1, and the sums are W and H).
struct WindowSums {
    double sum_x = 1.0;
    double sum_y = 1.0;
    double squares_x = 1.0;
    double squares_y = 1.0;
};

// A scaled power is (p * factor) / divisor, two rounded operations: raw 1 and 1
// (p itself), spectrum 1 and (Sw * Sw), density (dx * dy) and Qw, with
// Sw = sum_x * sum_y and Qw = squares_x * squares_y.
struct PowerScaling {
    double factor = 1.0;
    double divisor = 1.0;
};

PowerScaling power_scaling(PowerScale scale, const WindowSums& sums, const PixelSize& pixel);

// (p * factor) / divisor.
[[gnu::always_inline]] inline double scaled_power(double p, const PowerScaling& scaling) {
    return (p * scaling.factor) / scaling.divisor;
}
