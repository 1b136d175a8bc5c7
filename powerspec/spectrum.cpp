#include "powerspec/spectrum.h"

#include <cstdint>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "powerspec/transform.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");
static_assert(SPECTRUM_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the spectrum is read from the work area");

namespace {

// Power of every output pixel, indexed [x][y]; static for its size (13 MB).
double power_spectrum[SPECTRUM_SIDE_MAX][SPECTRUM_SIDE_MAX];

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

    // Each power, and the smallest and largest of them. Which order the pixels are
    // visited in changes neither, so the loops run along contiguous columns. The
    // square of a value rounded to double is x * x exactly.
    for (int x = 0; x < n; ++x) {
        const double* re = work_re[source(x)];
        const double* im = work_im[source(x)];
        double* power = power_spectrum[x];
        for (int y = 0; y < n; ++y) {
            const int v = source(y);
            power[y] = re[v] * re[v] + im[v] * im[v];
        }
    }
    double min = power_spectrum[0][0];
    double max = power_spectrum[0][0];
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const double p = power_spectrum[x][y];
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
                range == 0.0 ? 0.0 : ((power_spectrum[x][y] - min) / range) * 255.0;
            slot_pixels[slot][x][y] =
                static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled) & 0xFF);
        }
    }
}
