#include "powerspec/spectrum.h"

#include <cstdint>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "powerspec/transform.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");
static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");

namespace {

bool is_power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

void load_work_from_slot(int slot) {
    if (slot_width[slot] != slot_height[slot]) fail_with_message(MESSAGE_NOT_SQUARE);
    if (!is_power_of_two(slot_width[slot])) fail_with_message(MESSAGE_SIDE_NOT_POWER_OF_TWO);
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
    const auto source = [n, half](int c) { return c < half ? c + (n - half) : c - half; };
    // The power shown at output pixel (x, y). The square of a double rounded to
    // double is x * x exactly. It is computed again where it is needed rather than
    // kept in an N x N scratch array: the same bits, and 13 MB less memory to touch.
    const auto power_spectrum = [&source](int x, int y) {
        const double re = work_re[source(x)][source(y)];
        const double im = work_im[source(x)][source(y)];
        return re * re + im * im;
    };

    // Neither the smallest nor the largest power depends on the order the pixels
    // are visited in, so the loops run along contiguous columns.
    double min = power_spectrum(0, 0);
    double max = min;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const double p = power_spectrum(x, y);
            if (min > p) min = p;
            if (p > max) max = p;
        }
    }

    slot_width[slot] = n;
    slot_height[slot] = n;
    const double range = max - min;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            // A flat spectrum has no range to scale by: every pixel is 0.
            const double scaled =
                range == 0.0 ? 0.0 : ((power_spectrum(x, y) - min) / range) * 255.0;
            slot_pixels[slot][x][y] =
                static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled) & 0xFF);
        }
    }
}
