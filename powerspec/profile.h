#pragma once

#include "image_slots/image_slots.h"

// The radially averaged power spectrum of the transformed work area, as CSV.
// The ring of a frequency, the order of the sums and the file's numbers follow
// the rules of docs/numeric_rules.md (the profile); profile_ring is that rule,
// and the gathering below uses it through ring_of_squares.

#include <cstddef>
#include <cstdint>
#include <vector>

// The squared scaled frequency a * a of |f| on an axis of `side` points, the
// longer side being `longest`: a = (f * longest) / side, f * longest exact.
double scaled_frequency_square(int f, int side, int longest);

// The ring floor(d + 0.5) of d = sqrt(a_squared + b_squared).
int ring_of_squares(double a_squared, double b_squared);

// The ring of signed frequency (u, v) of a width x height transform; sides
// 1 .. IMAGE_SIDE_LIMIT, u and v in their ranges.
int profile_ring(int u, int v, int width, int height);

// An array sized at run time, indexed by int as the static arrays were.
template <typename Element>
class RunArray {
  public:
    // `count` elements, each `value`.
    void assign(int count, Element value) {
        elements_.assign(static_cast<std::size_t>(count), value);
    }
    Element& operator[](int i) { return elements_[static_cast<std::size_t>(i)]; }
    const Element& operator[](int i) const { return elements_[static_cast<std::size_t>(i)]; }
    Element* data() { return elements_.data(); }
    const Element* data() const { return elements_.data(); }

  private:
    std::vector<Element> elements_;
};

// A profile: the sums and counts of its rings, and the tables its gathering uses,
// each sized by start_radial_profile to the work area in hand (rings 0 .. last,
// where d is at most L / sqrt(2) < IMAGE_SIDE_LIMIT; frequencies 0 .. side / 2).
struct RadialProfile {
    int width = 0;
    int height = 0;
    int longest = 0;
    int last_ring = 0;  // the ring of the corner, the largest
    RunArray<double> ring_sum;
    RunArray<std::int64_t> ring_count;  // up to 65535 * 65535 pixels: 64 bits
    // Gathering: a * a of |u| and b * b of |v|, how many of v and -v there are,
    // the sums of the groups of the columns being added, and ring_start[r], the
    // smallest a * a + b * b (as rounded) of ring r or more, r = 1 .. last + 1.
    RunArray<double> squared_u;
    RunArray<double> squared_v;
    RunArray<int> rows_of_v;
    RunArray<double> group_sum;
    RunArray<double> ring_start;
};

// Gathering `profile` from the transformed work area (work_width x work_height):
// start, then add the columns of u and -u for every u = 0 .. W/2 in this order.
// Adding the columns also widens [min, max] to hold the powers of their pixels,
// so that the power step can find the range in the same pass.
void start_radial_profile(RadialProfile& profile);
void add_radial_profile_columns(RadialProfile& profile, int u, double& min, double& max);

// The ends of a range of powers.
struct PowerRangeEnds {
    double min;
    double max;
};

// start_radial_profile and every u, with the rings shared among up to `workers`
// threads (parallel.h) in runs of whole rings, each ring summed in the order
// above: the same bits for every count. Widens [min, max] as
// add_radial_profile_columns does.
void gather_radial_profile_in_parallel(RadialProfile& profile, int workers, double& min,
                                       double& max);

// start_radial_profile and every u, for a profile gathered on its own.
void gather_radial_profile(RadialProfile& profile);

// Writes `profile` to `file_name` through the one output-file writer and reports
// it on the console. The file: the line "ring,cycles_per_pixel,mean_power,pixels",
// then for every ring r from 0 to the last, r, r / L, the ring's sum divided once
// by its count, and the count, each number the shortest decimal that reads back
// as the same double. Ends the run with the writer's message and exit status 1
// when the file cannot be written.
void write_radial_profile(const RadialProfile& profile, const char* file_name);

// The same to standard output; a write that it does not take ends the run with
// exit status 1.
void write_radial_profile_to_standard_output(const RadialProfile& profile);
