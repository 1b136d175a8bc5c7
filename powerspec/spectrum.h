#pragma once

#include "image_slots/image_slots.h"

// Driver steps of the spectrum tool around the transform: loading a slot into the
// complex work area and turning the transformed work area into an image.

// Largest side of the power spectrum image: every side the reader accepts.
inline constexpr int SPECTRUM_SIDE_MAX = IMAGE_SIDE_MAX;

// Copies the square image of `slot` into the work area (real parts = grey values,
// imaginary parts 0) and sets work_side. Ends the run with a message when the image
// is not square.
void load_work_from_slot(int slot);

// Writes the centred power spectrum of the transformed work area into `slot` as a
// work_side x work_side image, scaled linearly so that the smallest power is 0 and
// the largest 255 (all 0 when every power is the same). The zero frequency lands
// at (N/2, N/2), the negative frequencies before it.
void power_spectrum_to_slot(int slot);
