#include "powerspec/spectrum.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "powerspec/powers.h"
#include "powerspec/profile.h"
#include "transform/lanes.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");
static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");
static_assert(SPECTRUM_SIDE_MAX <= IMAGE_SIDE_MAX, "the spectrum is written into a slot");

namespace {

// Widens [min, max] to hold the powers of elements 0 .. count-1 of a column.
[[gnu::always_inline]] inline void widen_range_body(const double* re, const double* im, int count,
                                                    double& min, double& max) {
    int i = 0;
    if (count >= LANES) {
        PowerRange range = start_range(min, max);
        for (; i + LANES <= count; i += LANES) {
            Lanes p;
            powers_of(p, re, im, i);
            widen(range, p);
        }
        fold_range(range, min, max);
    }
    for (; i < count; ++i) widen(min, max, power_of(re, im, i));
}

// Grey values of the powers of elements 0 .. count-1 of a column, stretched
// from `low` over `span`: ((p - low) / span) * 255, truncated toward zero.
[[gnu::always_inline]] inline void scale_powers_body(const double* __restrict re,
                                                     const double* __restrict im, int count,
                                                     double low, double span,
                                                     std::uint8_t* __restrict grey) {
    for (int i = 0; i < count; ++i) {
        const double scaled = ((power_of(re, im, i) - low) / span) * 255.0;
        grey[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled));
    }
}

// The two loops in the variant of the kernels this process runs (lanes.h).
void widen_range(const double* re, const double* im, int count, double& min, double& max) {
    run_kernel([&]() __attribute__((always_inline)) { widen_range_body(re, im, count, min, max); });
}

void scale_powers(const double* re, const double* im, int count, double low, double span,
                  std::uint8_t* grey) {
    run_kernel([=]() __attribute__((always_inline)) {
        scale_powers_body(re, im, count, low, span, grey);
    });
}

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

// The bits of a double that is not negative, as an integer in the same order.
std::uint64_t order_bits(double p) {
    return std::bit_cast<std::uint64_t>(p);
}
double from_order_bits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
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
// Each search keeps a bracket: `below` has a level under k (it is min, level 0,
// or a power the search has tried), `at_or_above` a level of k or more (max, or
// a tried power). It starts from threshold_guess, gallops from there in steps of
// 1, 2, 4, ... units in the last place until the bracket closes around the
// boundary, then halves it down to two neighbouring doubles. The guess only
// decides where the search looks first, so the platform's expm1 changes no
// threshold: the result is always the smallest power whose level, by
// log_grey_level, is k or more.
void find_log_thresholds(double min, double max, double low, double span,
                         double (&threshold)[PIXEL_MAX + 1]) {
    threshold[0] = min;
    const std::uint64_t top = order_bits(max);
    std::uint64_t below = order_bits(min);
    const auto reaches = [&](std::uint64_t bits, int k) {
        return log_grey_level(from_order_bits(bits), low, span) >= k;
    };
    for (int k = 1; k <= PIXEL_MAX; ++k) {
        std::uint64_t at_or_above = top;
        const double guess = threshold_guess(k, low, span);
        // A guess outside the bracket (or NaN) is not tried.
        if (guess > from_order_bits(below) && guess < max) {
            const std::uint64_t probe = order_bits(guess);
            if (reaches(probe, k)) {
                at_or_above = probe;
                for (std::uint64_t step = 1; at_or_above - below > step; step *= 2) {
                    if (!reaches(at_or_above - step, k)) {
                        below = at_or_above - step;
                        break;
                    }
                    at_or_above -= step;
                }
            } else {
                below = probe;
                for (std::uint64_t step = 1; at_or_above - below > step; step *= 2) {
                    if (reaches(below + step, k)) {
                        at_or_above = below + step;
                        break;
                    }
                    below += step;
                }
            }
        }
        while (at_or_above - below > 1) {
            const std::uint64_t middle = below + (at_or_above - below) / 2;
            if (reaches(middle, k)) {
                at_or_above = middle;
            } else {
                below = middle;
            }
        }
        threshold[k] = from_order_bits(at_or_above);
    }
}

// Powers fall into buckets by their top bits: the exponent and the first five
// fraction bits, so a bucket spans at most 1/32 of its values, less than a grey
// level on any log view of an image with structure. bucket_level[b] is the level
// at which the search for a power of bucket b starts: that of the bucket's
// smallest power, or of min in min's bucket. Only the buckets of [min, max] are
// set and used.
constexpr int BUCKET_SHIFT = 47;
constexpr std::size_t BUCKET_COUNT = std::size_t{1} << (63 - BUCKET_SHIFT);
std::uint8_t bucket_level[BUCKET_COUNT];

void fill_bucket_levels(double min, double max, const double (&threshold)[PIXEL_MAX + 1]) {
    int level = 0;
    for (std::uint64_t b = order_bits(min) >> BUCKET_SHIFT; b <= order_bits(max) >> BUCKET_SHIFT;
         ++b) {
        const double first = from_order_bits(b << BUCKET_SHIFT);
        const double start = first > min ? first : min;
        while (level < PIXEL_MAX && threshold[level + 1] <= start) ++level;
        bucket_level[b] = static_cast<std::uint8_t>(level);
    }
}

// Grey values of the powers of elements 0 .. count-1 of a column on the
// logarithmic scale: the largest k with threshold[k] <= p, searched upwards
// from the level of p's bucket.
void scale_log_powers(const double* __restrict re, const double* __restrict im, int count,
                      const double (&threshold)[PIXEL_MAX + 1], std::uint8_t* __restrict grey) {
    for (int i = 0; i < count; ++i) {
        const double p = power_of(re, im, i);
        int level = bucket_level[order_bits(p) >> BUCKET_SHIFT];
        // A bucket mostly holds one level boundary at most: the first step is taken
        // without a branch, which would be mispredicted about every other time in
        // such a bucket; the loop then rarely runs.
        const int next = level < PIXEL_MAX ? level + 1 : PIXEL_MAX;
        level += static_cast<int>(level < PIXEL_MAX) & static_cast<int>(threshold[next] <= p);
        while (level < PIXEL_MAX && threshold[level + 1] <= p) ++level;
        grey[i] = static_cast<std::uint8_t>(level);
    }
}

// The windows along x and along y of the last load.
double window_x[IMAGE_SIDE_MAX];
double window_y[IMAGE_SIDE_MAX];

// window[n] = 0.5 - 0.5 * cos(angle of n), n = 0 .. length-1: the periodic Hann
// window of `length` points. An axis of one point has no edges to taper, and
// the formula's 0 there would blank the whole image: its window is 1.
void fill_hann_window(double* window, int length) {
    if (length == 1) {
        window[0] = 1.0;
        return;
    }
    for (int n = 0; n < length; ++n) {
        window[n] = 0.5 - 0.5 * correctly_rounded_cos(hann_window_angle(n, length));
    }
}

}  // namespace

void load_work_from_slot(int slot, ImageShape shape, SpectrumWindow window) {
    if (shape == ImageShape::square && slot_width[slot] != slot_height[slot]) {
        fail_with_message(MESSAGE_NOT_SQUARE);
    }
    print_console(MESSAGE_SOURCE_DATA);
    set_work_shape(slot_width[slot], slot_height[slot]);
    const int width = work_width;
    const int height = work_height;
    if (window == SpectrumWindow::none) {
        for (int x = 0; x < width; ++x) {
            double* const re = work_column_re(x);
            double* const im = work_column_im(x);
            for (int y = 0; y < height; ++y) {
                re[y] = static_cast<double>(slot_pixels[slot][x][y]);
                im[y] = 0.0;
            }
        }
        return;
    }
    // The sum of at most 1280 x 1280 values up to 255 is exact in an integer and
    // in a double.
    std::int64_t sum = 0;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) sum += slot_pixels[slot][x][y];
    }
    const double mean =
        static_cast<double>(sum) / static_cast<double>(std::int64_t{width} * height);
    fill_hann_window(window_x, width);
    // A square needs its window once: each value costs a correctly rounded cos.
    if (height == width) {
        for (int n = 0; n < height; ++n) window_y[n] = window_x[n];
    } else {
        fill_hann_window(window_y, height);
    }
    for (int x = 0; x < width; ++x) {
        double* const re = work_column_re(x);
        double* const im = work_column_im(x);
        for (int y = 0; y < height; ++y) {
            const double centred = static_cast<double>(slot_pixels[slot][x][y]) - mean;
            re[y] = (centred * window_x[x]) * window_y[y];
            im[y] = 0.0;
        }
    }
}

void power_spectrum_to_slot(int slot, SpectrumScale scale, bool gather_profile) {
    const int width = work_width;
    const int height = work_height;
    if (width < 1 || width > SPECTRUM_SIDE_MAX || height < 1 || height > SPECTRUM_SIDE_MAX) return;
    // Output coordinate c shows frequency c - half (mod the side): the two halves
    // of each axis swap for an even side, and every frequency appears once for
    // any side. Along a column, outputs 0 .. half-1 come from the contiguous
    // source elements height-half .. height-1, and outputs half .. height-1 from
    // elements 0 .. height-half-1.
    const int half_x = width / 2;
    const auto source = [width, half_x](int c) {
        return c < half_x ? c + (width - half_x) : c - half_x;
    };
    const int half = height / 2;
    const int upper = height - half;

    // The powers are computed where they are needed, once for the range and once
    // for the scaling, rather than kept in an N x N scratch array: the same bits,
    // and 13 MB less memory to touch. Neither the smallest nor the largest power
    // depends on the order the pixels are visited in, so with a profile the
    // profile step, which computes every power in its pairs of columns of u and
    // -u, finds the range on its way.
    double min = power_of(work_re, work_im, 0);
    double max = min;
    if (gather_profile) {
        start_radial_profile();
        for (int u = 0; u <= width / 2; ++u) add_radial_profile_columns(u, min, max);
    } else {
        for (int x = 0; x < width; ++x) {
            widen_range(work_column_re(source(x)), work_column_im(source(x)), height, min, max);
        }
    }

    slot_width[slot] = width;
    slot_height[slot] = height;
    // A spread within the transform's accuracy is rounding of a flat spectrum
    // (one bright pixel gives one), shown flat rather than stretched to 0..255.
    // This also covers max == min, where the stretch would divide 0 by 0.
    const bool flat = max - min <= max * SPREAD_BELOW_ACCURACY;
    const bool logarithmic = scale == SpectrumScale::logarithmic;
    // log(1 + p) rises with p, and so does its correct rounding: the smallest and
    // largest powers give the smallest and largest values.
    const double low = logarithmic ? correctly_rounded_log1p(min) : min;
    const double span = (logarithmic ? correctly_rounded_log1p(max) : max) - low;
    const bool black = flat || !(span > 0.0);
    double threshold[PIXEL_MAX + 1];
    if (logarithmic && !black) {
        find_log_thresholds(min, max, low, span, threshold);
        fill_bucket_levels(min, max, threshold);
    }
    for (int x = 0; x < width; ++x) {
        std::uint8_t* grey = slot_pixels[slot][x];
        if (black) {
            for (int y = 0; y < height; ++y) grey[y] = 0;
            continue;
        }
        const double* re = work_column_re(source(x));
        const double* im = work_column_im(source(x));
        if (logarithmic) {
            scale_log_powers(re + upper, im + upper, half, threshold, grey);
            scale_log_powers(re, im, upper, threshold, grey + half);
        } else {
            scale_powers(re + upper, im + upper, half, low, span, grey);
            scale_powers(re, im, upper, low, span, grey + half);
        }
    }
}
