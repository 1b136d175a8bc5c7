#pragma once

// The one bracketing search of the spectrum program: the smallest double at which
// a rule that never falls as its argument rises first reaches a level. The log
// view's grey-level thresholds and the profile's ring starts are both found by it.

#include <bit>
#include <cstdint>

// The bits of a double that is not negative, as an integer in the same order.
inline std::uint64_t order_bits(double p) {
    return std::bit_cast<std::uint64_t>(p);
}
inline double from_order_bits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// The smallest double in (below, at_or_above] for which reaches(double) is true,
// where below and at_or_above are non-negative doubles as order_bits,
// reaches(below) is false, reaches(at_or_above) is true and reaches never falls
// as its argument rises. The search looks first at `guess` (tried only when it
// lies strictly inside the bracket; NaN never does), gallops from there in steps
// of 1, 2, 4, ... units in the last place until the bracket closes around the
// boundary, then halves it down to two neighbouring doubles. The guess only
// decides where the search looks, never the result. `below` is left at the
// largest double tried that does not reach: a bracket for a higher level.
template <typename Reaches>
double smallest_reaching(std::uint64_t& below, std::uint64_t at_or_above, double guess,
                         Reaches reaches) {
    const auto reaches_bits = [&](std::uint64_t bits) { return reaches(from_order_bits(bits)); };
    if (guess > from_order_bits(below) && guess < from_order_bits(at_or_above)) {
        const std::uint64_t probe = order_bits(guess);
        if (reaches_bits(probe)) {
            at_or_above = probe;
            for (std::uint64_t step = 1; at_or_above - below > step; step *= 2) {
                if (!reaches_bits(at_or_above - step)) {
                    below = at_or_above - step;
                    break;
                }
                at_or_above -= step;
            }
        } else {
            below = probe;
            for (std::uint64_t step = 1; at_or_above - below > step; step *= 2) {
                if (reaches_bits(below + step)) {
                    at_or_above = below + step;
                    break;
                }
                below += step;
            }
        }
    }
    while (at_or_above - below > 1) {
        const std::uint64_t middle = below + (at_or_above - below) / 2;
        if (reaches_bits(middle)) {
            at_or_above = middle;
        } else {
            below = middle;
        }
    }
    return from_order_bits(at_or_above);
}
