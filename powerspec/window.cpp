// The load with its window: a slot into the work area.

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "parallel/parallel.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"

static_assert(IMAGE_SIDE_LIMIT <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");

namespace {

// The windows along x and along y of the load.
double window_x[IMAGE_SIDE_LIMIT];
double window_y[IMAGE_SIDE_LIMIT];

// Calls body(first, end) for runs of the items 0 .. count-1 on up to `workers`
// threads, several runs a thread.
template <typename Body>
void for_runs(int count, int workers, const Body& body) {
    const int per_run = workers <= 1 ? count : (count + 8 * workers - 1) / (8 * workers);
    run_tasks((count + per_run - 1) / per_run, workers, [&](int run, int) {
        const int first = run * per_run;
        body(first, first + per_run < count ? first + per_run : count);
    });
}

// window[n] = 0.5 - 0.5 * cos(angle of n), n = 0 .. length-1: the periodic Hann
// window of `length` points. An axis of one point has no edges to taper, and
// the formula's 0 there would blank the whole image: its window is 1. Each
// value is its own: they are shared among `workers` threads.
void fill_hann_window(double* window, int length, int workers) {
    if (length == 1) {
        window[0] = 1.0;
        return;
    }
    for_runs(length, workers, [window, length](int first, int end) {
        for (int n = first; n < end; ++n) {
            window[n] = 0.5 - 0.5 * correctly_rounded_cos(hann_window_angle(n, length));
        }
    });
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

void load_work_from_slot(int slot, ImageShape shape, SpectrumWindow window) {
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
    // Every column of the work area is its own: the columns are shared among the
    // threads when the image is large enough to gain.
    const int workers = workers_for(std::int64_t{width} * height, width);
    if (window == SpectrumWindow::none) {
        for_runs(width, workers, [slot, height](int first, int end) {
            for (int x = first; x < end; ++x) {
                double* const re = work_column_re(x);
                double* const im = work_column_im(x);
                visit_column(slot, x, height, [re, im](int y, int value) {
                    re[y] = static_cast<double>(value);
                    im[y] = 0.0;
                });
            }
        });
        return;
    }
    // The sum of at most 65535 x 65535 samples up to 65535 is below 2^48: exact
    // in a 64-bit integer and in a double. Integer sums of runs of columns, added
    // together afterwards, give the same exact sum in any order.
    std::vector<std::int64_t> column_sums(static_cast<std::size_t>(width), 0);
    for_runs(width, workers, [slot, height, &column_sums](int first, int end) {
        for (int x = first; x < end; ++x) {
            std::int64_t sum = 0;
            visit_column(slot, x, height, [&sum](int, int value) { sum += value; });
            column_sums[static_cast<std::size_t>(x)] = sum;
        }
    });
    std::int64_t sum = 0;
    for (const std::int64_t column_sum : column_sums) sum += column_sum;
    const double mean =
        static_cast<double>(sum) / static_cast<double>(std::int64_t{width} * height);
    fill_hann_window(window_x, width, workers);
    // A square needs its window once: each value costs a correctly rounded cos.
    if (height == width) {
        for (int n = 0; n < height; ++n) window_y[n] = window_x[n];
    } else {
        fill_hann_window(window_y, height, workers_for(std::int64_t{width} * height, height));
    }
    for_runs(width, workers, [slot, height, mean](int first, int end) {
        for (int x = first; x < end; ++x) {
            double* const re = work_column_re(x);
            double* const im = work_column_im(x);
            const double wx = window_x[x];
            visit_column(slot, x, height, [re, im, mean, wx](int y, int value) {
                const double centred = static_cast<double>(value) - mean;
                re[y] = (centred * wx) * window_y[y];
                im[y] = 0.0;
            });
        }
    });
}
