#pragma once

// Synthesis of sinusoidal gratings into image slots: the one unit of ripplegen, whose entry point
// (main.cpp) writes the fixed grating through the PGM writer of image_slots.

inline constexpr int GRATING_SIDE = 256;
// Two pi as used in the grating's phase: 6.2831853 as written (bits 401921FB53C8D4F1),
// about 7.18e-9 below two pi. It decides column 128 of the grating (127, not 128).
inline constexpr double GRATING_TWO_PI = 6.2831853;

// The angle phase_x + phase_y of add_sinusoid at pixel (x, y), where phase_x =
// (GRATING_TWO_PI / period_x) * (x - origin_x), or 0 when period_x is 0.0, and likewise along y.
double sinusoid_angle(int x, int y, double period_x, double origin_x, double period_y,
                      double origin_y);

// Adds offset + amplitude * sin(sinusoid_angle(x, y, ...)) to every pixel (x, y) in use of
// `slot`, with the correctly rounded sin of correctly_rounded.h. Each sum is truncated toward
// zero and clamped to 0..255.
void add_sinusoid(int slot, double offset, double amplitude, double period_x, double origin_x,
                  double period_y, double origin_y);

// Makes `slot` the fixed 256 x 256 grating: 128 + 128 sin, one period every 128
// pixels along x, constant along y. Leaves the slot as it was when the memory for
// its plane cannot be had.
void make_grating(int slot);

// The angle whose sine make_grating takes at pixel (x, y).
double grating_angle(int x, int y);
