// The load with its window: a slot into the work area.

#include <cstdint>

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"

static_assert(IMAGE_SIDE_LIMIT <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");

namespace {

// The windows along x and along y of the load.
double window_x[IMAGE_SIDE_LIMIT];
double window_y[IMAGE_SIDE_LIMIT];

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

// The samples of column x of `slot`, of either kind of plane, as doubles:
// visit(y, value) for y = 0 .. height-1.
template <typename Visit>
[[gnu::always_inline]] inline void visit_column(int slot, int x, int height, Visit visit) {
    if (slot_is_wide(slot)) {
        const std::uint16_t* const column = slot_wide_column(slot, x);
        for (int y = 0; y < height; ++y) visit(y, column[y]);
    } else {
        const std::uint8_t* const column = slot_column(slot, x);
        for (int y = 0; y < height; ++y) visit(y, column[y]);
    }
}

namespace {

// The sums of window[0 .. length-1] and of their squares, from 0.0 in index order.
void add_window_sums(const double* window, int length, double& sum, double& squares) {
    sum = 0.0;
    squares = 0.0;
    for (int n = 0; n < length; ++n) {
        sum += window[n];
        squares += window[n] * window[n];
    }
}

}  // namespace

WindowSums load_work_from_slot(int slot, ImageShape shape, SpectrumWindow window) {
    if (shape == ImageShape::square && slot_width[slot] != slot_height[slot]) {
        fail_with_message(MESSAGE_NOT_SQUARE);
    }
    print_console(MESSAGE_SOURCE_DATA);
    if (!set_work_shape(slot_width[slot], slot_height[slot])) {
        fail_for_memory(2 * sizeof(double) *
                        work_area_elements(slot_width[slot], slot_height[slot]));
    }
    const int width = work_width;
    const int height = work_height;
    if (window == SpectrumWindow::none) {
        for (int x = 0; x < width; ++x) {
            double* const re = work_column_re(x);
            double* const im = work_column_im(x);
            visit_column(slot, x, height, [re, im](int y, int value) {
                re[y] = static_cast<double>(value);
                im[y] = 0.0;
            });
        }
        // Every w is 1: sums of W and H ones, exact.
        return WindowSums{static_cast<double>(width), static_cast<double>(height),
                          static_cast<double>(width), static_cast<double>(height)};
    }
    // The sum of at most 65535 x 65535 samples up to 65535 is below 2^48: exact
    // in a 64-bit integer and in a double.
    std::int64_t sum = 0;
    for (int x = 0; x < width; ++x) {
        visit_column(slot, x, height, [&sum](int, int value) { sum += value; });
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
        const double wx = window_x[x];
        visit_column(slot, x, height, [re, im, mean, wx](int y, int value) {
            const double centred = static_cast<double>(value) - mean;
            re[y] = (centred * wx) * window_y[y];
            im[y] = 0.0;
        });
    }
    WindowSums sums;
    add_window_sums(window_x, width, sums.sum_x, sums.squares_x);
    add_window_sums(window_y, height, sums.sum_y, sums.squares_y);
    return sums;
}
