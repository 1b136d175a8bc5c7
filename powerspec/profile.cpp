#include "powerspec/profile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "image_slots/output_file.h"
#include "powerspec/transform.h"

static_assert(IMAGE_SIDE_MAX <= TRANSFORM_SIDE_MAX, "the profile is read from the work area");

namespace {

// The squared scaled frequency a * a of every output coordinate c = 0 .. side-1
// of an axis of `side` points, c showing the signed frequency c - side / 2.
void fill_squared_frequencies(double* squares, int side, int longest) {
    const int half = side / 2;
    for (int c = 0; c < side; ++c) {
        const double scaled = static_cast<double>((c - half) * longest) / static_cast<double>(side);
        squares[c] = scaled * scaled;
    }
}

// The ring of a frequency from its squared scaled parts: floor(d + 0.5), which
// is the truncation toward zero of d + 0.5 >= 0.
int ring_of(double a_squared, double b_squared) {
    const double d = std::sqrt(a_squared + b_squared);
    return static_cast<int>(d + 0.5);
}

// The profile of the last run, and its text.
double squared_x[IMAGE_SIDE_MAX];
double squared_y[IMAGE_SIDE_MAX];
double ring_sum[PROFILE_RING_MAX];
std::int64_t ring_count[PROFILE_RING_MAX];

constexpr int HALF_SIDE_MAX = IMAGE_SIDE_MAX / 2 + 1;
int ring_of_v[HALF_SIDE_MAX];         // the rings of |v| = 0 .. H/2 in the current column
double column_power[IMAGE_SIDE_MAX];  // the powers of the current column, output order
double squared_of_v[HALF_SIDE_MAX];   // b * b of |v| = 0 .. H/2

constexpr char PROFILE_HEADER[] = "ring,cycles_per_pixel,mean_power,pixels\n";
// A line: four numbers of at most 24 characters each (the longest shortest
// double), three commas and the line end.
constexpr int PROFILE_LINE_MAX = 4 * 24 + 4;
char profile_text[sizeof PROFILE_HEADER + PROFILE_RING_MAX * PROFILE_LINE_MAX];

struct ProfileText {
    const char* text;
    std::size_t size;
};

bool write_profile_text(std::FILE* file, const void* context) {
    const ProfileText& profile = *static_cast<const ProfileText*>(context);
    return std::fwrite(profile.text, 1, profile.size, file) == profile.size;
}

template <typename Number>
char* append_number(char* at, char* end, Number value, char after) {
    at = std::to_chars(at, end, value).ptr;
    *at++ = after;
    return at;
}

}  // namespace

int profile_ring(int u, int v, int width, int height) {
    const int longest = width > height ? width : height;
    const double a = static_cast<double>(u * longest) / static_cast<double>(width);
    const double b = static_cast<double>(v * longest) / static_cast<double>(height);
    return ring_of(a * a, b * b);
}

namespace {

// The shape of the profile being gathered.
int profile_width = 0;
int profile_height = 0;
int profile_longest = 0;
int profile_last_ring = 0;

}  // namespace

void start_radial_profile() {
    const int width = work_width;
    const int height = work_height;
    const int longest = width > height ? width : height;
    profile_width = width;
    profile_height = height;
    profile_longest = longest;
    fill_squared_frequencies(squared_x, width, longest);
    fill_squared_frequencies(squared_y, height, longest);
    // (half_y is the largest |v|: output coordinate half_y - v shows -v.)
    for (int v = 0; v <= height / 2; ++v) squared_of_v[v] = squared_y[height / 2 - v];
    for (int r = 0; r < PROFILE_RING_MAX; ++r) {
        ring_sum[r] = 0.0;
        ring_count[r] = 0;
    }
    // The largest s is at a corner: the largest squares of both axes.
    profile_last_ring = ring_of(squared_x[0], squared_y[0]);
}

void add_radial_profile_column(int x) {
    const int width = profile_width;
    const int height = profile_height;
    // Output coordinate c of an axis shows source element c + (side - half) for
    // c < half and c - half after it, as in the spectrum image.
    const int half_x = width / 2;
    const int half_y = height / 2;
    const int source_x = x < half_x ? x + (width - half_x) : x - half_x;
    const double* const re = work_column_re(source_x);
    const double* const im = work_column_im(source_x);
    // The ring depends on |v| only within a column (b * b is the same for v and
    // -v): one square root for each |v|, not one a pixel, side by side.
    const double a_squared = squared_x[x];
    for (int v = 0; v <= half_y; ++v) ring_of_v[v] = ring_of(a_squared, squared_of_v[v]);
    // The powers of the column in output order: rows 0 .. half_y-1 from the
    // source elements height-half_y .. height-1, the others from 0 .. on.
    const int upper = height - half_y;
    for (int y = 0; y < half_y; ++y) {
        column_power[y] = re[upper + y] * re[upper + y] + im[upper + y] * im[upper + y];
    }
    for (int y = half_y; y < height; ++y) {
        column_power[y] = re[y - half_y] * re[y - half_y] + im[y - half_y] * im[y - half_y];
    }
    // The sum of the current ring is kept in a local while the ring stays, which
    // adds the powers in the same order.
    int r = ring_of_v[half_y];
    double sum = ring_sum[r];
    std::int64_t count = 0;
    const auto add = [&](int ring, double p) {
        if (ring != r) {
            ring_sum[r] = sum;
            ring_count[r] += count;
            r = ring;
            sum = ring_sum[r];
            count = 0;
        }
        sum += p;
        ++count;
    };
    for (int y = 0; y < half_y; ++y) add(ring_of_v[half_y - y], column_power[y]);
    for (int y = half_y; y < height; ++y) add(ring_of_v[y - half_y], column_power[y]);
    ring_sum[r] = sum;
    ring_count[r] += count;
}

void gather_radial_profile() {
    start_radial_profile();
    for (int x = 0; x < work_width; ++x) add_radial_profile_column(x);
}

void write_radial_profile(const char* file_name) {
    // Every ring up to the last holds a pixel: along the longer axis the scaled
    // frequency steps by exactly 1, and at the largest frequency of the other
    // axis d grows by less than 1 a step.
    char* at = profile_text;
    char* const end = profile_text + sizeof profile_text;
    std::memcpy(at, PROFILE_HEADER, sizeof PROFILE_HEADER - 1);
    at += sizeof PROFILE_HEADER - 1;
    for (int r = 0; r <= profile_last_ring; ++r) {
        const double frequency = static_cast<double>(r) / static_cast<double>(profile_longest);
        const double mean = ring_sum[r] / static_cast<double>(ring_count[r]);
        at = append_number(at, end, r, ',');
        at = append_number(at, end, frequency, ',');
        at = append_number(at, end, mean, ',');
        at = append_number(at, end, ring_count[r], '\n');
    }
    const ProfileText profile{profile_text, static_cast<std::size_t>(at - profile_text)};
    write_output_file_or_stop(file_name, write_profile_text, &profile);
    print_console(MESSAGE_PROFILE_DONE);
}
