#pragma once

#include "image_slots/image_slots.h"

// Driver steps of the spectrum tool around the transform: loading a slot into the
// complex work area and turning the transformed work area into an image.

// Largest side of the power spectrum image: every side the reader accepts.
inline constexpr int SPECTRUM_SIDE_MAX = IMAGE_SIDE_MAX;

// Relative spread of the powers, (max - min) / max, at or below which the
// spectrum counts as flat and is shown all black. Every transform the tool uses
// is within a few 1e-12 of its largest output, so a smaller spread is rounding,
// not a picture; the real structure of an 8-bit image spreads the powers far
// more (one pixel 255 and one pixel 1 spread them by about 1.6%).
inline constexpr double SPREAD_BELOW_ACCURACY = 1e-11;

// Copies the square image of `slot` into the work area (real parts = grey values,
// imaginary parts 0) and sets work_side. Ends the run with a message when the image
// is not square.
void load_work_from_slot(int slot);

// Writes the centred power spectrum p = re^2 + im^2 of the transformed work area
// into `slot` as a work_side x work_side image, stretched so that the smallest
// power is 0 and the largest 255: ((p - min) / (max - min)) * 255.0, truncated
// toward zero. The zero frequency lands at (N/2, N/2), the negative frequencies
// before it. A spectrum whose powers spread by no more than SPREAD_BELOW_ACCURACY
// of the largest is all 0. Pixels outside the square stay as they were. A
// work_side outside 1 .. SPECTRUM_SIDE_MAX leaves the slot, its size included,
// unchanged.
void power_spectrum_to_slot(int slot);
