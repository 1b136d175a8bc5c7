#include "powerspec/log_view.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "exact_math/correctly_rounded.h"
#include "powerspec/powers.h"
#include "powerspec/threshold_search.h"

namespace {

// The grey level of power p on the logarithmic scale, literally:
// ((log(1 + p) - low) / span) * 255, truncated toward zero.
int grey_level_of_log(double q, double low, double span) {
    return static_cast<std::int32_t>(((q - low) / span) * 255.0);
}

int log_grey_level(double p, double low, double span) {
    return grey_level_of_log(correctly_rounded_log1p(p), low, span);
}

// Where the search for threshold k starts: near the power whose log1p is the
// smallest double q with grey_level_of_log(q) >= k. That q is found exactly (the
// level of q never falls as q rises), from low + span * k / 255 a few doubles at
// a time; log1p rounds to nearest, so the powers whose log1p is q begin about
// half a unit in the last place of q lower, at expm1(q) - (1 + expm1(q)) * ulp / 2.
double threshold_guess(int k, double low, double span) {
    double q = low + span * k / 255.0;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (int step = 0; step < 64 && grey_level_of_log(q, low, span) >= k; ++step) {
        q = std::nextafter(q, -infinity);
    }
    for (int step = 0; step < 64 && grey_level_of_log(q, low, span) < k; ++step) {
        q = std::nextafter(q, infinity);
    }
    const double e = std::expm1(q);
    return e - (1.0 + e) * (0.5 * (std::nextafter(q, infinity) - q));
}

// threshold[k], k = 1 .. PIXEL_MAX, becomes the smallest power in [min, max]
// whose log grey level is k or more. Each step of log_grey_level is a correctly
// rounded operation that never falls as its argument rises (log1p, minus a
// constant, over a positive constant, times 255, truncation), so the level never
// falls as p rises: the level of any p in [min, max] is the largest k with
// threshold[k] <= p, the very value the literal formula gives. This replaces a
// logarithm per pixel by a few logarithms per grey level. The largest power has
// level 255 (span is exactly log1p(max) - low), so every threshold exists.
//
// Each search (threshold_search.h) keeps a bracket: below it a power of a level
// under k (min, level 0, or the last power the search for k - 1 found under it),
// above it max. It starts from threshold_guess, which only decides where the
// search looks first, so the platform's expm1 changes no threshold.
void find_log_thresholds(double min, double max, double low, double span,
                         double (&threshold)[PIXEL_MAX + 1]) {
    threshold[0] = min;
    std::uint64_t below = order_bits(min);
    for (int k = 1; k <= PIXEL_MAX; ++k) {
        threshold[k] =
            smallest_reaching(below, order_bits(max), threshold_guess(k, low, span),
                              [&](double p) { return log_grey_level(p, low, span) >= k; });
    }
}

// Powers fall into buckets by their top bits: the exponent and the first five
// fraction bits, so a bucket spans at most 1/32 of its values, less than a grey
// level on any log view of an image with structure. bucket_level[b] is the level
// at which the search for a power of bucket b starts: that of the bucket's
// smallest power, or of min in min's bucket. Only the buckets of [min, max] are
// set and used.
void fill_bucket_levels(double min, double max, const double (&threshold)[PIXEL_MAX + 1],
                        std::uint8_t* bucket_level) {
    int level = 0;
    for (std::uint64_t b = order_bits(min) >> LOG_VIEW_BUCKET_SHIFT;
         b <= order_bits(max) >> LOG_VIEW_BUCKET_SHIFT; ++b) {
        const double first = from_order_bits(b << LOG_VIEW_BUCKET_SHIFT);
        const double start = first > min ? first : min;
        while (level < PIXEL_MAX && threshold[level + 1] <= start) ++level;
        bucket_level[b] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace

void prepare_log_view(LogView& view, double min, double max, double low, double span) {
    find_log_thresholds(min, max, low, span, view.threshold);
    fill_bucket_levels(min, max, view.threshold, view.bucket_level);
}

template <WorkValues Values>
void scale_log_powers(const LogView& view, const double* __restrict re, const double* __restrict im,
                      int count, std::uint8_t* __restrict grey) {
    const double(&threshold)[PIXEL_MAX + 1] = view.threshold;
    for (int i = 0; i < count; ++i) {
        const double p = work_power<Values>(re, im, i);
        int level = view.bucket_level[order_bits(p) >> LOG_VIEW_BUCKET_SHIFT];
        // A bucket mostly holds one level boundary at most: the first step is taken
        // without a branch, which would be mispredicted about every other time in
        // such a bucket; the loop then rarely runs.
        const int next = level < PIXEL_MAX ? level + 1 : PIXEL_MAX;
        level += static_cast<int>(level < PIXEL_MAX) & static_cast<int>(threshold[next] <= p);
        while (level < PIXEL_MAX && threshold[level + 1] <= p) ++level;
        grey[i] = static_cast<std::uint8_t>(level);
    }
}

template void scale_log_powers<WorkValues::transform>(const LogView&, const double*, const double*,
                                                      int, std::uint8_t*);
template void scale_log_powers<WorkValues::powers>(const LogView&, const double*, const double*,
                                                   int, std::uint8_t*);
