#pragma once

#include <cstdint>

#include "image_slots/image_slots.h"
#include "powerspec/detrend.h"
#include "powerspec/power_scaling.h"
#include "powerspec/powers.h"
#include "powerspec/profile.h"
#include "powerspec/windows.h"

// Driver steps of the spectrum tool around the transform: loading a slot into the
// complex work area and turning the transformed work area into an image.

// Largest side of the power spectrum image: every side the reader accepts.
inline constexpr int SPECTRUM_SIDE_MAX = IMAGE_SIDE_LIMIT;

// Relative spread of the powers, (max - min) / max, at or below which the
// spectrum counts as flat and is shown all black. Every transform the tool uses
// is within a few 1e-12 of its largest output, so a smaller spread is rounding,
// not a picture; the real structure of an 8-bit image spreads the powers far
// more (one pixel 255 and one pixel 1 spread them by about 1.6%).
inline constexpr double SPREAD_BELOW_ACCURACY = 1e-11;

// The rules of the steps below (the window, the scales, centring, the flat
// rule, the order of every operation) are written once, in docs/numeric_rules.md.

// How powers become grey values: both stretch the smallest value to 0 and the
// largest to 255; linear on the powers p themselves, logarithmic on
// log(1 + p), correctly rounded (the log view: the weak frequencies of a photo
// show).
enum class SpectrumScale { linear, logarithmic };

// Which images the load accepts: square ones only, or any width x height.
enum class ImageShape { square, any };

// What the load does to the grey values before the transform: the trend it
// takes away (detrend.h), then the window it applies (windows.h):
// ((p - t(x, y)) * w_W(x)) * w_H(y).
struct LoadPreparation {
    WindowChoice window;
    Detrend detrend = Detrend::automatic;
};

// The trend that `preparation` takes away: its own, or for automatic the mean
// with a window and none without one.
Detrend detrend_of(const LoadPreparation& preparation);

// The load (window.cpp): copies the image of `slot` into the work area (real
// parts = grey values, or the detrended and windowed values, imaginary parts 0)
// and sets work_width and work_height. Ends the run with a message when the
// image is not square and `shape` asks for a square one, or when the memory of
// the work area cannot be had. Returns the sums of the window it applied
// (power_scaling.h).
WindowSums load_work_from_slot(int slot, ImageShape shape, const LoadPreparation& preparation);
WindowSums load_work_from_slot(int slot, ImageShape shape = ImageShape::square,
                               SpectrumWindow window = SpectrumWindow::none);

// The same for `region` of the slot (a tile), at region.width x region.height,
// silently (no check of the shape, no console line).
WindowSums load_work_from_region(int slot, const SlotRegion& region,
                                 const LoadPreparation& preparation);

// The smallest and the largest power of the transformed work area, and what
// the work area holds after the power step (powers.h).
struct PowerExtent {
    double min;
    double max;
    WorkValues values = WorkValues::transform;
};

// The power step: the extent of the powers p = re^2 + im^2 of the transformed
// work area; with a `profile`, it is gathered in the same pass over the work
// area (profile.h), and with `keep_powers` as well the pass leaves every power
// in the re array (values WorkValues::powers), for the outputs that follow.
// The work area must have a shape of 1 .. SPECTRUM_SIDE_MAX.
PowerExtent find_power_extent(RadialProfile* profile = nullptr, bool keep_powers = false);

// Writes the centred power spectrum of the transformed work area into `slot` as
// a work_width x work_height image on the `scale` above, the powers spanning
// `extent` (what find_power_extent found, and where). The zero frequency lands at
// (W/2, H/2), the negative frequencies before it along each axis. A spectrum
// whose powers spread by no more than SPREAD_BELOW_ACCURACY of the largest is
// all 0 on both scales. Pixels outside the rectangle stay as they were. The slot
// gets a plane of its own when the image is larger than the static planes; the
// run ends with the memory message when it cannot be had. A width
// or height outside 1 .. SPECTRUM_SIDE_MAX leaves the slot, its size included,
// unchanged.
void power_spectrum_to_slot(int slot, SpectrumScale scale, const PowerExtent& extent);

// The same, finding the extent itself.
void power_spectrum_to_slot(int slot, SpectrumScale scale = SpectrumScale::linear);

// The bytes a run takes beyond the input image's own plane for a width x height
// image: the work area and the spectrum image's plane.
std::uint64_t spectrum_run_bytes(int width, int height);

// Ends the run with the memory message and the bytes that were asked for.
[[noreturn]] void fail_for_memory(std::uint64_t bytes);
