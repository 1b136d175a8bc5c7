#pragma once

// The average of the powers of many transforms of one shape (the tiles of one
// image, the images of a list): their sum in doubles, element by element, in
// the order the transforms come, divided once by their count at the end
// (docs/numeric_rules.md, averages). One sum is kept, never the transforms.

#include <cstdint>
#include <vector>

#include "powerspec/profile.h"

// The sum of the powers of the work area's transforms of one width x height
// shape, and, when asked for, the spread of their ring means.
struct PowerAverage {
    int width = 0;
    int height = 0;
    std::int64_t count = 0;
    std::vector<double> sum;  // [x][y] at x * height + y
    // The spread: the ring means of every transform, gathered through a profile
    // of the shape, folded in one at a time (Welford's recurrence): per ring the
    // running mean and the running sum of squared deviations.
    bool with_spread = false;
    RadialProfile rings;
    std::vector<double> ring_mean;
    std::vector<double> ring_squares;
};

// Starts an empty average of width x height transforms; `with_spread` keeps
// the spread of their ring means too. Returns false when the memory of the sum
// cannot be had.
// The spread's rings are those of a profile of pixels of `pixel` (profile.h).
bool start_power_average(PowerAverage& average, int width, int height, bool with_spread,
                         const PixelSize& pixel);

// The bytes start_power_average takes for a width x height sum (the spread's
// rings aside, a few per side).
std::uint64_t power_average_bytes(int width, int height);

// Adds the powers re^2 + im^2 of the transformed work area (of the average's
// shape) to the sum, and its ring means to the spread.
void add_work_powers(PowerAverage& average);

// Puts the average, sum / count, into the work area (set to the average's
// shape) as values re + i im whose power re^2 + im^2, as the power step
// computes it, is the average exactly (encode_power), so that every output
// reads it as it reads a transform. count must be at least 1.
void put_average_into_work(const PowerAverage& average);

// re and im with re * re + im * im, each operation rounded, exactly `power`
// (a finite double >= 0).
void encode_power(double power, double& re, double& im);

// The spread of ring r over the transforms (count >= 2; 0 for a ring without
// pixels, which only pixels that are not square give): the sample standard
// deviation of their ring means, sqrt(squares / (count - 1)), and its standard
// error, that divided by sqrt(count).
double ring_spread_std(const PowerAverage& average, int r);
double ring_spread_error(const PowerAverage& average, int r);
