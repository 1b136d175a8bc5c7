// The load with its detrending and window: a region of a slot into the work area.

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "parallel/parallel.h"
#include "powerspec/slot_samples.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"

static_assert(IMAGE_SIDE_LIMIT <= TRANSFORM_SIDE_MAX, "every image side must fit the work area");

namespace {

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

// The windows along x and along y of the load, kept for the next load of the
// same window and length (every tile of a run): each value costs a correctly
// rounded cos.
struct AxisWindow {
    std::vector<double> values;
    WindowChoice choice;
    int length = 0;
};
AxisWindow window_x;
AxisWindow window_y;

// Each value is its own: they are shared among `workers` threads.
const double* axis_window(AxisWindow& axis, const WindowChoice& choice, int length, int workers) {
    if (axis.length != length || axis.choice.kind != choice.kind ||
        axis.choice.tukey_alpha != choice.tukey_alpha) {
        axis.values.assign(static_cast<std::size_t>(length), 0.0);
        double* const values = axis.values.data();
        for_runs(length, workers, [&choice, length, values](int first, int end) {
            fill_window_part(choice, length, first, end, values);
        });
        axis.choice = choice;
        axis.length = length;
    }
    return axis.values.data();
}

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

Detrend detrend_of(const LoadPreparation& preparation) {
    if (preparation.detrend != Detrend::automatic) return preparation.detrend;
    return preparation.window.kind == SpectrumWindow::none ? Detrend::none : Detrend::mean;
}

WindowSums load_work_from_region(int slot, const SlotRegion& region,
                                 const LoadPreparation& preparation) {
    const int width = region.width;
    const int height = region.height;
    if (!set_work_shape(width, height)) {
        fail_for_memory(2 * sizeof(double) * work_area_elements(width, height));
    }
    const Detrend detrend = detrend_of(preparation);
    // Every column of the work area is its own: the columns are shared among the
    // threads when the region is large enough to gain.
    const std::int64_t elements = std::int64_t{width} * height;
    const int workers = workers_for(elements, width);
    if (preparation.window.kind == SpectrumWindow::none && detrend == Detrend::none) {
        for_runs(width, workers, [slot, &region, height](int first, int end) {
            for (int x = first; x < end; ++x) {
                double* const re = work_column_re(x);
                double* const im = work_column_im(x);
                visit_column(slot, region.x0 + x, region.y0, height, [re, im](int y, int value) {
                    re[y] = static_cast<double>(value);
                    im[y] = 0.0;
                });
            }
        });
        // Every w is 1: sums of W and H ones, exact.
        return WindowSums{static_cast<double>(width), static_cast<double>(height),
                          static_cast<double>(width), static_cast<double>(height)};
    }
    const Trend trend = fit_trend(slot, region, detrend);
    const double* const wx = axis_window(window_x, preparation.window, width, workers);
    // A square needs its window once.
    const double* const wy =
        height == width && preparation.window.kind == window_x.choice.kind &&
                preparation.window.tukey_alpha == window_x.choice.tukey_alpha
            ? wx
            : axis_window(window_y, preparation.window, height, workers_for(elements, height));
    // slope_y * Y of every row; 0 without a plane, and t + 0 is t.
    static std::vector<double> trend_of_row;
    trend_of_row.assign(static_cast<std::size_t>(height), 0.0);
    if (detrend == Detrend::plane) {
        for (int y = 0; y < height; ++y) {
            trend_of_row[static_cast<std::size_t>(y)] =
                trend.slope_y * centred_coordinate(y, height);
        }
    }
    const double* const row_trend = trend_of_row.data();
    for_runs(width, workers, [&](int first, int end) {
        for (int x = first; x < end; ++x) {
            double* const re = work_column_re(x);
            double* const im = work_column_im(x);
            const double column_trend = trend.mean + trend.slope_x * centred_coordinate(x, width);
            const double column_window = wx[x];
            visit_column(slot, region.x0 + x, region.y0, height,
                         [re, im, column_trend, column_window, row_trend, wy](int y, int value) {
                             const double centred =
                                 static_cast<double>(value) - (column_trend + row_trend[y]);
                             re[y] = (centred * column_window) * wy[y];
                             im[y] = 0.0;
                         });
        }
    });
    // The window's sums in index order, on this thread: a double sum split among
    // threads would be added in another order.
    WindowSums sums;
    add_window_sums(wx, width, sums.sum_x, sums.squares_x);
    add_window_sums(wy, height, sums.sum_y, sums.squares_y);
    return sums;
}

WindowSums load_work_from_slot(int slot, ImageShape shape, const LoadPreparation& preparation) {
    if (shape == ImageShape::square && slot_width[slot] != slot_height[slot]) {
        fail_with_message(MESSAGE_NOT_SQUARE);
    }
    print_console(MESSAGE_SOURCE_DATA);
    return load_work_from_region(slot, SlotRegion{0, 0, slot_width[slot], slot_height[slot]},
                                 preparation);
}

WindowSums load_work_from_slot(int slot, ImageShape shape, SpectrumWindow window) {
    return load_work_from_slot(slot, shape,
                               LoadPreparation{WindowChoice{window, 1.0}, Detrend::automatic});
}
