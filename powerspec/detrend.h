#pragma once

// What the load takes away from the grey values before the window: nothing,
// the mean, or the least-squares plane a + b x + c y of the region loaded. The
// sums are exact integers and every later step one rounded double operation,
// in the order of docs/numeric_rules.md (detrending).

// --detrend: automatic is the mean with a window and nothing without one.
enum class Detrend { automatic, none, mean, plane };

// A region of a slot: columns x0 .. x0 + width - 1, rows y0 .. y0 + height - 1.
struct SlotRegion {
    int x0;
    int y0;
    int width;
    int height;
};

// The trend t(x, y) = (mean + slope_x * X) + slope_y * Y of a region, X and Y
// the coordinates from the region's centre, x - (width - 1) / 2 and
// y - (height - 1) / 2 (halves exact). With `none` every term is 0, with
// `mean` the slopes are.
struct Trend {
    double mean = 0.0;
    double slope_x = 0.0;
    double slope_y = 0.0;
};

// The name --detrend takes: "none", "mean", "plane" ("automatic" never shows).
const char* detrend_name(Detrend detrend);

// The trend of `region` of `slot` that `detrend` (not automatic) takes away.
Trend fit_trend(int slot, const SlotRegion& region, Detrend detrend);

// X or Y of point `n` of an axis of `length` points: n - (length - 1) / 2, exact.
inline double centred_coordinate(int n, int length) {
    return static_cast<double>(2 * n - (length - 1)) * 0.5;
}
