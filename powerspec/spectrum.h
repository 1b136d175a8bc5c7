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

// Which images the load accepts: square ones only, or any width x height.
enum class ImageShape { square, any };

// What the load does to the grey values before the transform:
//   none  the grey values as they are.
//   hann  the mean m = (exact integer sum of the pixels) / (W * H), one division,
//         is subtracted, then the value is multiplied by w_W(x) and then by
//         w_H(y): ((p - m) * w_W(x)) * w_H(y), with the periodic Hann window
//         w_N(n) = 0.5 - 0.5 * cos(hann_window_angle(n, N)) (twiddle_angles.h),
//         cos correctly rounded; w_1 = 1 (an axis of one pixel is not
//         tapered). The window removes the jump between opposite edges;
//         without the mean its zero frequency would spread.
enum class SpectrumWindow { none, hann };

// Copies the image of `slot` into the work area (real parts = grey values, or the
// windowed values, imaginary parts 0) and sets work_width and work_height. Ends
// the run with a message when the image is not square and `shape` asks for a
// square one.
void load_work_from_slot(int slot, ImageShape shape = ImageShape::square,
                         SpectrumWindow window = SpectrumWindow::none);

// Writes the centred power spectrum p = re^2 + im^2 of the transformed work area
// into `slot` as a work_width x work_height image on the `scale` above. The zero
// frequency lands at (W/2, H/2) (integer halves), the negative frequencies
// before it along each axis. A spectrum whose powers spread by no more than
// SPREAD_BELOW_ACCURACY of the largest is all 0 on both scales (the decision is
// made on the powers). Pixels outside the rectangle stay as they were. A width
// or height outside 1 .. SPECTRUM_SIDE_MAX leaves the slot, its size included,
// unchanged. With `gather_profile`, the radial profile of profile.h is gathered
// on the way (ready for write_radial_profile).
void power_spectrum_to_slot(int slot, SpectrumScale scale = SpectrumScale::linear,
                            bool gather_profile = false);
