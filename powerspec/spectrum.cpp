#include "powerspec/spectrum.h"

#include <cstdint>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "powerspec/lanes.h"
#include "powerspec/transform.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");
static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");

namespace {

// Relative spread of the powers under which the spectrum of a side that is not a
// power of two counts as flat.
constexpr double SPREAD_BELOW_ACCURACY = 1e-11;

// The power of element i of a column: re^2 + im^2. The square of a double,
// rounded to double, is re * re exactly.
inline double power_of(const double* re, const double* im, int i) {
    return re[i] * re[i] + im[i] * im[i];
}

// Widens [min, max] to hold the powers of elements 0 .. count-1 of a column.
// Powers are never NaN and never -0, so the order of the comparisons does not
// change the result, and four lanes can run side by side.
[[gnu::always_inline]] inline void widen_range_in_lanes(const double* re, const double* im,
                                                        int count, double& min, double& max) {
    int i = 0;
    if (count >= 4) {
        Lanes low = {min, min, min, min};
        Lanes high = {max, max, max, max};
        for (; i + 4 <= count; i += 4) {
            Lanes r;
            Lanes m;
            load_lanes(r, re + i);
            load_lanes(m, im + i);
            const Lanes p = r * r + m * m;
            low = low > p ? p : low;
            high = p > high ? p : high;
        }
        for (int lane = 0; lane < 4; ++lane) {
            if (min > low[lane]) min = low[lane];
            if (high[lane] > max) max = high[lane];
        }
    }
    for (; i < count; ++i) {
        const double p = power_of(re, im, i);
        if (min > p) min = p;
        if (p > max) max = p;
    }
}

// Scales the powers of elements 0 .. count-1 of a column into grey values:
// ((p - min) / range) * 255, truncated toward zero.
[[gnu::always_inline]] inline void scale_powers_in_place(const double* __restrict re,
                                                         const double* __restrict im, int count,
                                                         double min, double range,
                                                         std::uint8_t* __restrict grey) {
    for (int i = 0; i < count; ++i) {
        const double scaled = ((power_of(re, im, i) - min) / range) * 255.0;
        grey[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled));
    }
}

// The two loops in the variant of the kernels this process runs (lanes.h).
void widen_range(const double* re, const double* im, int count, double& min, double& max) {
    run_kernel([&]() __attribute__((always_inline)) {
        widen_range_in_lanes(re, im, count, min, max);
    });
}

void scale_powers(const double* re, const double* im, int count, double min, double range,
                  std::uint8_t* grey) {
    run_kernel([=]() __attribute__((always_inline)) {
        scale_powers_in_place(re, im, count, min, range, grey);
    });
}

}  // namespace

void load_work_from_slot(int slot) {
    if (slot_width[slot] != slot_height[slot]) fail_with_message(MESSAGE_NOT_SQUARE);
    print_console(MESSAGE_SOURCE_DATA);
    work_side = slot_width[slot];
    const int n = work_side;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            work_re[x][y] = static_cast<double>(slot_pixels[slot][x][y]);
            work_im[x][y] = 0.0;
        }
    }
}

void power_spectrum_to_slot(int slot) {
    const int n = work_side;
    const int half = n / 2;
    // Output coordinate c shows frequency c - half (mod n): the two halves of each
    // axis swap for an even side, and every frequency appears once for any side.
    // Along a column, outputs 0 .. half-1 come from the contiguous source elements
    // n-half .. n-1, and outputs half .. n-1 from elements 0 .. n-half-1.
    const auto source = [n, half](int c) { return c < half ? c + (n - half) : c - half; };
    const int upper = n - half;

    // The powers are computed where they are needed, once for the range and once
    // for the scaling, rather than kept in an N x N scratch array: the same bits,
    // and 13 MB less memory to touch. Neither the smallest nor the largest power
    // depends on the order the pixels are visited in.
    double min = power_of(work_re[source(0)], work_im[source(0)], source(0));
    double max = min;
    for (int x = 0; x < n; ++x) {
        widen_range(work_re[source(x)], work_im[source(x)], n, min, max);
    }

    slot_width[slot] = n;
    slot_height[slot] = n;
    const double range = max - min;
    // The radix-2 transform of a power-of-two side keeps an exactly flat spectrum
    // exactly flat. Other sides are transformed to about 1e-13 of the largest
    // output, so a spread of powers below that accuracy is rounding, not a
    // picture, and is shown flat instead of being stretched to 0..255.
    const bool flat =
        range == 0.0 || (!has_exact_transform(n) && range <= max * SPREAD_BELOW_ACCURACY);
    for (int x = 0; x < n; ++x) {
        std::uint8_t* grey = slot_pixels[slot][x];
        if (flat) {
            // A flat spectrum has no range to scale by: every pixel is 0.
            for (int y = 0; y < n; ++y) grey[y] = 0;
            continue;
        }
        const double* re = work_re[source(x)];
        const double* im = work_im[source(x)];
        scale_powers(re + upper, im + upper, half, min, range, grey);
        scale_powers(re, im, upper, min, range, grey + half);
    }
}
