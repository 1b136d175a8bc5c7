#pragma once

#include "image_slots/image_slots.h"

// The radially averaged power spectrum of the transformed work area, as CSV.
//
// A frequency (u, v), signed (u from -(W/2) to W - 1 - W/2, as the spectrum image
// centres it), lies in ring r = floor(d + 0.5) with
//   d = sqrt(a * a + b * b),  a = (u * L) / W,  b = (v * L) / H,  L = max(W, H),
// u * L and v * L exact integers, every other step one rounded double operation
// in this order. For a square image d is the distance from the zero frequency.

// Rings a profile can have: d is at most L / sqrt(2) < IMAGE_SIDE_MAX.
inline constexpr int PROFILE_RING_MAX = IMAGE_SIDE_MAX;

// The ring of signed frequency (u, v) of a width x height transform by the rule
// above; sides 1 .. IMAGE_SIDE_MAX, u and v in their ranges.
int profile_ring(int u, int v, int width, int height);

// Gathering a profile of the transformed work area (work_width x work_height):
// start, then add the columns of u and -u for every u = 0 .. W/2 in this order,
// then write. Adding the columns also widens [min, max] to hold the powers of
// their pixels, which the spectrum step needs: it gathers the profile in the
// same pass over the work area. The
// pixels (+-u, +-v) share a ring; their powers p = re^2 + im^2 are added as the
// group (p(-u,-v) + p(-u,v)) + (p(u,-v) + p(u,v)), a pixel that does not exist
// or that is one of the others again (u = 0, v = 0) counted as 0, and a ring's
// sum adds its groups to 0 in the order |u| = 0 .. W/2 outer, |v| = 0 .. H/2
// inner.
void start_radial_profile();
void add_radial_profile_columns(int u, double& min, double& max);

// start_radial_profile and every u, for a work area whose spectrum step
// gathered none.
void gather_radial_profile();

// Writes the gathered profile to `file_name` through the one output-file writer
// and reports it on the console. The file: the line
// "ring,cycles_per_pixel,mean_power,pixels", then for every ring r from 0 to the
// last that holds a pixel, r, r / L, the ring's sum divided once by its count,
// and the count, each number the shortest decimal that reads back as the same
// double. Ends the run with the writer's message and exit status 1 when the
// file cannot be written.
void write_radial_profile(const char* file_name);
