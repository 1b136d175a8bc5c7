#include "powerspec/spectrum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "parallel/parallel.h"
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
template <WorkValues Values>
[[gnu::always_inline]] inline void scale_powers_body(const double* __restrict re,
                                                     const double* __restrict im, int count,
                                                     double low, double span,
                                                     std::uint8_t* __restrict grey) {
    for (int i = 0; i < count; ++i) {
        const double scaled = ((work_power<Values>(re, im, i) - low) / span) * 255.0;
        grey[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled));
    }
}

// The two loops in the variant of the kernels this process runs (lanes.h).
void widen_range(const double* re, const double* im, int count, double& min, double& max) {
    run_kernel([&]() __attribute__((always_inline)) { widen_range_body(re, im, count, min, max); });
}

template <WorkValues Values>
void scale_powers(const double* re, const double* im, int count, double low, double span,
                  std::uint8_t* grey) {
    run_kernel([=]() __attribute__((always_inline)) {
        scale_powers_body<Values>(re, im, count, low, span, grey);
    });
}

// Calls body(first, end) for runs of the columns 0 .. width-1 of a width x height
// image, on the threads of parallel.h when the image is large enough to gain:
// several runs a thread, so that a thread slowed by other work leaves its share
// to the others. Returns the count of runs; run k is columns
// k * per_run .. (k + 1) * per_run - 1.
struct ColumnRuns {
    int per_run;
    int runs;
    int workers;
};

ColumnRuns column_runs(int width, int height) {
    const int workers = workers_for(std::int64_t{width} * height, width);
    const int per_run = workers == 1 ? width : (width + 8 * workers - 1) / (8 * workers);
    return ColumnRuns{per_run, (width + per_run - 1) / per_run, workers};
}

template <typename Body>
void for_column_runs(const ColumnRuns& runs, int width, const Body& body) {
    run_tasks(runs.runs, runs.workers, [&](int run, int) {
        const int first = run * runs.per_run;
        body(run, first, first + runs.per_run < width ? first + runs.per_run : width);
    });
}

// The grey levels of one column of the image, from the column of the work area
// at re and im: outputs 0 .. half-1 from elements upper .. height-1, outputs
// half .. height-1 from elements 0 .. upper-1.
template <WorkValues Values>
void scale_column(const LogView& view, bool logarithmic, const double* re, const double* im,
                  double low, double span, std::uint8_t* grey) {
    const int height = work_height;
    const int half = height / 2;
    const int upper = height - half;
    if (logarithmic) {
        scale_log_powers<Values>(view, re + upper, im + upper, half, grey);
        scale_log_powers<Values>(view, re, im, upper, grey + half);
    } else {
        scale_powers<Values>(re + upper, im + upper, half, low, span, grey);
        scale_powers<Values>(re, im, upper, low, span, grey + half);
    }
}

}  // namespace

PowerExtent find_power_extent(RadialProfile* profile, bool keep_powers) {
    // Neither the smallest nor the largest power depends on the order the pixels
    // are visited in, so with a profile the profile's gathering, which computes
    // every power in its pairs of columns of u and -u, finds the extent on its way.
    PowerExtent extent{power_of(work_re, work_im, 0), power_of(work_re, work_im, 0),
                       WorkValues::transform};
    if (profile != nullptr) {
        profile->keep_powers = keep_powers;
        if (keep_powers) extent.values = WorkValues::powers;
        gather_radial_profile_in_parallel(
            *profile, workers_for(std::int64_t{work_width} * work_height, work_width), extent.min,
            extent.max);
    } else {
        // Each run of columns widens a range of its own, and the ranges are
        // folded together afterwards: neither end depends on the order.
        const int width = work_width;
        const int height = work_height;
        const ColumnRuns runs = column_runs(width, height);
        std::vector<PowerExtent> partial(static_cast<std::size_t>(runs.runs), extent);
        for_column_runs(runs, width, [&](int run, int first, int end) {
            PowerExtent& range = partial[static_cast<std::size_t>(run)];
            for (int x = first; x < end; ++x) {
                widen_range(work_column_re(x), work_column_im(x), height, range.min, range.max);
            }
        });
        for (const PowerExtent& range : partial) {
            widen(extent.min, extent.max, range.min);
            widen(extent.min, extent.max, range.max);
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
    // elements 0 .. height-half-1 (scale_column). The powers are computed where
    // they are needed, rather than kept in a W x H scratch array: the same bits,
    // and 8 W H bytes less memory to touch; after a profile they are read from
    // where its pass left them.
    const int half_x = width / 2;
    const auto source = [width, half_x](int c) {
        return c < half_x ? c + (width - half_x) : c - half_x;
    };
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
    // Every column of the image is its own: the columns are shared among the threads.
    for_column_runs(column_runs(width, height), width, [&](int, int first, int end) {
        for (int x = first; x < end; ++x) {
            std::uint8_t* grey = slot_column(slot, x);
            if (black) {
                for (int y = 0; y < height; ++y) grey[y] = 0;
                continue;
            }
            const double* re = work_column_re(source(x));
            const double* im = work_column_im(source(x));
            if (extent.values == WorkValues::powers) {
                scale_column<WorkValues::powers>(view, logarithmic, re, im, low, span, grey);
            } else {
                scale_column<WorkValues::transform>(view, logarithmic, re, im, low, span, grey);
            }
        }
    });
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
