#include "powerspec/spectrum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "powerspec/log_view.h"
#include "powerspec/powers.h"
#include "transform/lanes.h"
#include "transform/transform.h"

static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");
static_assert(SPECTRUM_SIDE_MAX <= IMAGE_SIDE_LIMIT, "the spectrum is written into a slot");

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

}  // namespace

PowerExtent find_power_extent(RadialProfile* profile) {
    // Neither the smallest nor the largest power depends on the order the pixels
    // are visited in, so with a profile the profile's gathering, which computes
    // every power in its pairs of columns of u and -u, finds the extent on its way.
    PowerExtent extent{power_of(work_re, work_im, 0), power_of(work_re, work_im, 0)};
    if (profile != nullptr) {
        start_radial_profile(*profile);
        for (int u = 0; u <= work_width / 2; ++u) {
            add_radial_profile_columns(*profile, u, extent.min, extent.max);
        }
        add_radial_profile_deviations(*profile);
    } else {
        for (int x = 0; x < work_width; ++x) {
            widen_range(work_column_re(x), work_column_im(x), work_height, extent.min, extent.max);
        }
    }
    return extent;
}

void power_spectrum_to_slot(int slot, SpectrumScale scale) {
    const int width = work_width;
    const int height = work_height;
    if (width < 1 || width > SPECTRUM_SIDE_MAX || height < 1 || height > SPECTRUM_SIDE_MAX) return;
    power_spectrum_to_slot(slot, scale, find_power_extent());
}

void power_spectrum_to_slot(int slot, SpectrumScale scale, const PowerExtent& extent) {
    const int width = work_width;
    const int height = work_height;
    if (width < 1 || width > SPECTRUM_SIDE_MAX || height < 1 || height > SPECTRUM_SIDE_MAX) return;
    // Output coordinate c shows frequency c - half (mod the side): the two halves
    // of each axis swap for an even side, and every frequency appears once for
    // any side. Along a column, outputs 0 .. half-1 come from the contiguous
    // source elements height-half .. height-1, and outputs half .. height-1 from
    // elements 0 .. height-half-1. The powers are computed where they are
    // needed, rather than kept in a W x H scratch array: the same bits, and
    // 8 W H bytes less memory to touch.
    const int half_x = width / 2;
    const auto source = [width, half_x](int c) {
        return c < half_x ? c + (width - half_x) : c - half_x;
    };
    const int half = height / 2;
    const int upper = height - half;
    const double min = extent.min;
    const double max = extent.max;

    if (!set_slot_shape(slot, width, height)) {
        fail_for_memory(slot_plane_bytes(width, height, SampleSize::byte));
    }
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
    // The view's tables are large: static, filled for each spectrum.
    static LogView view;
    if (logarithmic && !black) prepare_log_view(view, min, max, low, span);
    for (int x = 0; x < width; ++x) {
        std::uint8_t* grey = slot_column(slot, x);
        if (black) {
            for (int y = 0; y < height; ++y) grey[y] = 0;
            continue;
        }
        const double* re = work_column_re(source(x));
        const double* im = work_column_im(source(x));
        if (logarithmic) {
            scale_log_powers(view, re + upper, im + upper, half, grey);
            scale_log_powers(view, re, im, upper, grey + half);
        } else {
            scale_powers(re + upper, im + upper, half, low, span, grey);
            scale_powers(re, im, upper, low, span, grey + half);
        }
    }
}

std::uint64_t spectrum_run_bytes(int width, int height) {
    return 2 * sizeof(double) * work_area_elements(width, height) +
           slot_plane_bytes(width, height, SampleSize::byte);
}

void fail_for_memory(std::uint64_t bytes) {
    char message[256];
    std::snprintf(message, sizeof message, FORMAT_MEMORY_SHORT, std::to_string(bytes).c_str());
    fail_with_message(message);
}
