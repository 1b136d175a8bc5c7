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

// How powers become grey values; both stretch the smallest value to 0 and the
// largest to 255 by v = ((q - q_min) / (q_max - q_min)) * 255.0, truncated toward
// zero, with q:
//   linear       q = p, the power itself. The zero frequency usually dwarfs
//                everything else, so most of a photo's spectrum is black.
//   logarithmic  q = log(1 + p), correctly rounded (the same bits on every
//                platform). Zero power stays at 0, and the range of powers of
//                an 8-bit image (up to about 10^17) becomes one of about 40, so
//                the weak frequencies of a photo show. For the strong terms
//                log(1 + |F|^2) is 2 log|F|: the usual c log(1 + |F|) view of a
//                spectrum, which it matches but for a near-identity where |F|
//                is near 1.
enum class SpectrumScale { linear, logarithmic };

// Copies the square image of `slot` into the work area (real parts = grey values,
// imaginary parts 0) and sets work_side. Ends the run with a message when the image
// is not square.
void load_work_from_slot(int slot);

// Writes the centred power spectrum p = re^2 + im^2 of the transformed work area
// into `slot` as a work_side x work_side image on the `scale` above. The zero
// frequency lands at (N/2, N/2), the negative frequencies before it. A spectrum
// whose powers spread by no more than SPREAD_BELOW_ACCURACY of the largest is all
// 0 on both scales (the decision is made on the powers). Pixels outside the
// square stay as they were. A work_side outside 1 .. SPECTRUM_SIDE_MAX leaves the
// slot, its size included, unchanged.
void power_spectrum_to_slot(int slot, SpectrumScale scale = SpectrumScale::linear);
