#pragma once

#include "image_slots/image_slots.h"
#include "powerspec/power_scaling.h"

// The radially averaged power spectrum of the transformed work area, as CSV.
// The ring of a frequency, the order of the sums and the file's numbers follow
// the rules of docs/numeric_rules.md (the profile); profile_ring is that rule,
// and the gathering below uses it through ring_of_squares.

#include <cstddef>
#include <cstdint>
#include <string>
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

// The squared scaled frequency of |f| on an axis of `side` points whose physical
// length is `length` (side * d), the longer physical length being `longest`:
// f itself on the longer axis, else a = (f * longest) / length.
double physical_frequency_square(int f, double length, double longest);

// How far the profile's file goes: to the last ring wholly inside the band of
// both axes (nyquist), or to the corner, the last ring that holds a pixel.
enum class ProfileExtent { nyquist, corner };

// The largest ratio of the two sides of a pixel (--pixel-size=DX,DY): it bounds
// the number of rings, which grows with it.
inline constexpr double PIXEL_ASPECT_MAX = 64.0;

// A profile: the sums and counts of its rings, and the tables its gathering uses,
// each sized by start_radial_profile to the work area in hand (rings 0 .. last,
// where d is at most L / sqrt(2) < IMAGE_SIDE_LIMIT for square pixels, at most
// PIXEL_ASPECT_MAX times that for others; frequencies 0 .. side / 2).
struct RadialProfile {
    // Set before the gathering: the rings' physical frequencies, and how far the
    // file goes (the second pass stops beyond its last ring).
    PixelSize pixel;
    ProfileExtent extent = ProfileExtent::nyquist;
    // The first pass leaves every power in the work area's re array where its
    // element was (powers.h), and the second reads them there.
    bool keep_powers = false;
    int width = 0;
    int height = 0;
    int longest = 0;
    double longest_length = 1.0;  // max(W * dx, H * dy)
    int last_ring = 0;            // the ring of the corner, the largest
    int nyquist_ring = 0;         // the last ring wholly inside the band of both axes
    RunArray<double> ring_sum;
    RunArray<std::int64_t> ring_count;  // up to 65535 * 65535 pixels: 64 bits
    // The sums of the squared deviations (p - mean)^2 of each ring's powers from
    // its mean, the second pass (add_radial_profile_deviations).
    RunArray<double> ring_deviation;
    // Gathering: a * a of |u| and b * b of |v|, how many of v and -v there are,
    // the sums of the groups of the columns being added, and ring_start[r], the
    // smallest a * a + b * b (as rounded) of ring r or more, r = 1 .. last + 1.
    RunArray<double> squared_u;
    RunArray<double> squared_v;
    RunArray<int> rows_of_v;
    RunArray<double> group_sum;
    RunArray<double> ring_start;
    // The spread over the tiles or images of an estimate, per ring (with_spread:
    // more than one): the standard deviation of their ring means and its
    // standard error, written as two more columns.
    bool with_spread = false;
    RunArray<double> spread_std;
    RunArray<double> spread_error;
};

// Gathering `profile` from the transformed work area (work_width x work_height):
// start, then add the columns of u and -u for every u = 0 .. W/2 in this order.
// Adding the columns also widens [min, max] to hold the powers of their pixels,
// so that the power step can find the range in the same pass.
void start_radial_profile(RadialProfile& profile);
void add_radial_profile_columns(RadialProfile& profile, int u, double& min, double& max);

// The second pass, once every column is added: the squared deviations of every
// pixel's power from its ring's mean, in the order of the sums.
void add_radial_profile_deviations(RadialProfile& profile);

// The ends of a range of powers.
struct PowerRangeEnds {
    double min;
    double max;
};

// start_radial_profile, every u and the deviations, with the rings shared among
// up to `workers` threads (parallel.h) in runs of whole rings, each ring's sum
// and each ring's squared deviations added in the order above: the same bits
// for every count. Widens [min, max] as add_radial_profile_columns does.
void gather_radial_profile_in_parallel(RadialProfile& profile, int workers, double& min,
                                       double& max);

// start_radial_profile, every u and the deviations, for a profile gathered on
// its own.
void gather_radial_profile(RadialProfile& profile);

// What the file shows: on which scale, and the name of the unit of a physical
// pixel size (`physical`: a pixel size other than 1 or a unit given; an empty
// name is written as "unit").
struct ProfileLayout {
    PowerScale scale = PowerScale::raw;
    PowerScaling scaling;
    bool physical = false;
    const char* unit = "";
};

// The file's text: the header line naming its columns, then one line for every
// ring from 0 to the last of the profile's extent that holds a pixel (the rules:
// docs/numeric_rules.md, profile file).
std::string radial_profile_text(const RadialProfile& profile, const ProfileLayout& layout);

// Writes `profile` to `file_name` through the one output-file writer and reports
// it on the console. Ends the run with the writer's message and exit status 1
// when the file cannot be written.
void write_radial_profile(const RadialProfile& profile, const char* file_name,
                          const ProfileLayout& layout = {});

// The same to standard output; a write that it does not take ends the run with
// exit status 1.
void write_radial_profile_to_standard_output(const RadialProfile& profile,
                                             const ProfileLayout& layout = {});
