#include "powerspec/spectrum.h"

#include <cstdint>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "powerspec/transform.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");
static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");
static_assert(SPECTRUM_SIDE_MAX <= IMAGE_SIDE_MAX, "the spectrum is written into a slot");

namespace {

// The power of element i of a column: re^2 + im^2. The square of a double,
// rounded to double, is re * re exactly.
inline double power_of(const double* re, const double* im, int i) {
    return re[i] * re[i] + im[i] * im[i];
}

// Widens [min, max] to hold the powers of elements 0 .. count-1 of a column.
// Powers are never NaN and never -0, so the order of the comparisons does not
// change the result; four independent running pairs let the compiler keep them
// in vector registers.
void widen_range(const double* re, const double* im, int count, double& min, double& max) {
    double low[4] = {min, min, min, min};
    double high[4] = {max, max, max, max};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            const double p = power_of(re, im, i + lane);
            low[lane] = p < low[lane] ? p : low[lane];
            high[lane] = high[lane] < p ? p : high[lane];
        }
    }
    for (; i < count; ++i) {
        const double p = power_of(re, im, i);
        if (p < low[0]) low[0] = p;
        if (high[0] < p) high[0] = p;
    }
    for (int lane = 0; lane < 4; ++lane) {
        if (low[lane] < min) min = low[lane];
        if (max < high[lane]) max = high[lane];
    }
}

// The grey value of q on the stretch from `low` over `span`.
inline std::uint8_t grey_of(double q, double low, double span) {
    const double scaled = ((q - low) / span) * 255.0;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled));
}

// Grey values of the powers of elements 0 .. count-1 of a column, linear scale.
void scale_powers(const double* __restrict re, const double* __restrict im, int count, double low,
                  double span, std::uint8_t* __restrict grey) {
    for (int i = 0; i < count; ++i) grey[i] = grey_of(power_of(re, im, i), low, span);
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
    if (n < 1 || n > SPECTRUM_SIDE_MAX) return;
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
    double min = power_of(work_re[0], work_im[0], 0);
    double max = min;
    for (int x = 0; x < n; ++x) widen_range(work_re[x], work_im[x], n, min, max);

    slot_width[slot] = n;
    slot_height[slot] = n;
    // A spread within the transform's accuracy is rounding of a flat spectrum
    // (one bright pixel gives one), shown flat rather than stretched to 0..255.
    // This also covers max == min, where the stretch would divide 0 by 0.
    const bool flat = max - min <= max * SPREAD_BELOW_ACCURACY;
    const double low = min;
    const double span = max - min;
    for (int x = 0; x < n; ++x) {
        std::uint8_t* grey = slot_pixels[slot][x];
        if (flat) {
            for (int y = 0; y < n; ++y) grey[y] = 0;
            continue;
        }
        const double* re = work_re[source(x)];
        const double* im = work_im[source(x)];
        scale_powers(re + upper, im + upper, half, low, span, grey);
        scale_powers(re, im, upper, low, span, grey + half);
    }
}
