/*
 * Turns the chosen scale into its printed name and into the factor and divisor that scaled_power
 * applies.
 */
#include "powerspec/power_scaling.h"

const char* power_scale_name(PowerScale scale) {
    switch (scale) {
        case PowerScale::spectrum:
            return "spectrum";
        case PowerScale::density:
            return "density";
        case PowerScale::raw:
            break;
    }
    return "raw";
}

PowerScaling power_scaling(PowerScale scale, const WindowSums& sums, const PixelSize& pixel) {
    switch (scale) {
        case PowerScale::spectrum: {
            // Without a window, a 4 x 2 area has sums 4 and 2: divisor 8 * 8 = 64.
            const double window_sum = sums.sum_x * sums.sum_y;
            return PowerScaling{1.0, window_sum * window_sum};
        }
        case PowerScale::density:
            return PowerScaling{pixel.dx * pixel.dy, sums.squares_x * sums.squares_y};
        case PowerScale::raw:
            break;
    }
    // Outside the switch, so a value that matches no case also scales as raw.
    return PowerScaling{1.0, 1.0};
}
