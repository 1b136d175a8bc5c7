#pragma once

// The log view: the grey level of a power p on the logarithmic scale,
// ((log(1 + p) - low) / span) * 255 truncated toward zero, log1p correctly
// rounded (docs/numeric_rules.md), found through 255 thresholds on the powers
// instead of a logarithm per pixel, with the same result.

#include <cstddef>
#include <cstdint>

#include "image_slots/image_slots.h"
#include "powerspec/powers.h"

// Powers fall into buckets by their top bits: the exponent and the first five
// fraction bits (order_bits(p) >> LOG_VIEW_BUCKET_SHIFT).
inline constexpr int LOG_VIEW_BUCKET_SHIFT = 47;
inline constexpr std::size_t LOG_VIEW_BUCKET_COUNT = std::size_t{1} << (63 - LOG_VIEW_BUCKET_SHIFT);

// The view of one spectrum: threshold[k], the smallest power in [min, max] of
// level k or more, and the level at which the search for a power of each
// bucket of [min, max] starts.
struct LogView {
    double threshold[PIXEL_MAX + 1];
    std::uint8_t bucket_level[LOG_VIEW_BUCKET_COUNT];
};

// Fills `view` for powers in [min, max] with low = log1p(min) and
// span = log1p(max) - low > 0, both correctly rounded.
void prepare_log_view(LogView& view, double min, double max, double low, double span);

// The grey levels of the powers of elements 0 .. count-1 of a column into
// grey[0 .. count-1]: the largest k with threshold[k] <= p. `Values` says
// whether re and im hold the transform or re the powers (powers.h).
template <WorkValues Values>
void scale_log_powers(const LogView& view, const double* re, const double* im, int count,
                      std::uint8_t* grey);
