/*
 * Adds a sinusoid to a slot's pixels, and builds the fixed grating by doing so on a cleared slot.
 * Each angle sums one phase per axis; its scaled, offset sine joins the stored value before
 * truncation and clamping. The grating's angle query shares this angle code, so it yields the
 * arguments the pixel loop uses.
 */
#include "ripplegen/grating.h"

#include <cstdint>

#include "exact_math/correctly_rounded.h"
#include "exact_math/exact_arithmetic.h"
#include "image_slots/image_slots.h"

namespace {

// Truncates toward zero to a 32-bit integer; sums beyond its range saturate, so
// the clamp that follows still gives 0..255.
std::int32_t truncate_to_int32(double t) {
    if (t >= 2147483648.0) return INT32_MAX;
    // The negated test also catches NaN, which ends as pixel 0; -2147483648.5 passes, since it
    // truncates into range.
    if (!(t > -2147483649.0)) return INT32_MIN;
    return static_cast<std::int32_t>(t);
}

double axis_phase(double period, int position, double origin) {
    // Period zero means no variation along this axis; returning here avoids dividing by it.
    if (period == 0.0) return 0.0;
    const double turn = GRATING_TWO_PI / period;
    return turn * (static_cast<double>(position) - origin);
}

// The fixed grating as the arguments of add_sinusoid.
constexpr double GRATING_OFFSET = 128.0;
constexpr double GRATING_AMPLITUDE = 128.0;
constexpr double GRATING_PERIOD_X = 128.0;  // pixels; constant along y (period 0.0)

}  // namespace

double sinusoid_angle(int x, int y, double period_x, double origin_x, double period_y,
                      double origin_y) {
    return axis_phase(period_x, x, origin_x) + axis_phase(period_y, y, origin_y);
}

void add_sinusoid(int slot, double offset, double amplitude, double period_x, double origin_x,
                  double period_y, double origin_y) {
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) {
            const double angle = sinusoid_angle(x, y, period_x, origin_x, period_y, origin_y);
            const double s = correctly_rounded_sin(angle);
            // In the fixed grating, column 32 gives 256, clamped to 255; column 96 gives 0.
            const double v = s * amplitude + offset;
            const double t = static_cast<double>(slot_pixels[slot][x][y]) + v;
            std::int32_t n = truncate_to_int32(t);
            if (n > PIXEL_MAX) {
                n = PIXEL_MAX;
            } else if (n < 0) {
                n = 0;
            }
            slot_pixels[slot][x][y] = static_cast<std::uint8_t>(n);
        }
    }
}

void make_grating(int slot) {
    if (!set_slot_shape(slot, GRATING_SIDE, GRATING_SIDE)) return;
    // add_sinusoid adds to what is stored, so old pixels would show through.
    fill_slot(slot, 0);
    add_sinusoid(slot, GRATING_OFFSET, GRATING_AMPLITUDE, GRATING_PERIOD_X, 0.0, 0.0, 0.0);
}

double grating_angle(int x, int y) {
    return sinusoid_angle(x, y, GRATING_PERIOD_X, 0.0, 0.0, 0.0);
}
