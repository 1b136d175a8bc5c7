#include "powerspec/profile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "parallel/parallel.h"
#include "powerspec/powers.h"
#include "powerspec/threshold_search.h"
#include "transform/lanes.h"
#include "transform/transform.h"

static_assert(IMAGE_SIDE_LIMIT <= TRANSFORM_SIDE_MAX, "the profile is read from the work area");

namespace {

// The squared scaled frequency of every |f| = 0 .. side/2 of an axis.
void fill_squared_frequencies(RunArray<double>& squares, int side, int longest) {
    squares.assign(side / 2 + 1, 0.0);
    for (int f = 0; f <= side / 2; ++f) squares[f] = scaled_frequency_square(f, side, longest);
}

// The same for an axis of physical length `length` (physical_frequency_square).
void fill_physical_squares(RunArray<double>& squares, int side, double length, double longest) {
    squares.assign(side / 2 + 1, 0.0);
    for (int f = 0; f <= side / 2; ++f) squares[f] = physical_frequency_square(f, length, longest);
}

// The smallest double s >= 0 whose ring, ring_of_squares(0, s), is r or more,
// r >= 1. The ring never falls as s rises (a correctly rounded square root, a
// rounded addition, a truncation), s = 0 has ring 0 and (r + 1)^2 ring r + 1, and
// the boundary lies within a few units in the last place of (r - 0.5)^2, where
// the search starts.
double smallest_square_of_ring(int r) {
    std::uint64_t below = order_bits(0.0);
    const double beyond = static_cast<double>(r + 1) * static_cast<double>(r + 1);
    const double half_below = static_cast<double>(r) - 0.5;
    return smallest_reaching(below, order_bits(beyond), half_below * half_below,
                             [r](double s) { return ring_of_squares(0.0, s) >= r; });
}

// Whether an axis of `side` points has frequency +f, and -f apart from it, for
// f >= 0: 0 once, both for 0 < f < side - side/2, only -f for f = side/2 of an
// even side.
bool has_plus(int f, int side) {
    return f < side - side / 2;
}
bool has_minus(int f, int side) {
    return f >= 1 && f <= side / 2;
}

// How many of the frequencies f and -f an axis of `side` points has.
int members_of(int f, int side) {
    return (has_minus(f, side) ? 1 : 0) + (has_plus(f, side) ? 1 : 0);
}

// A line: at most eight numbers of at most 24 characters each (the longest
// shortest double), seven commas and the line end.
constexpr int PROFILE_LINE_MAX = 8 * 24 + 8;

template <typename Number>
char* append_number(char* at, char* end, Number value, char after) {
    at = std::to_chars(at, end, value).ptr;
    *at++ = after;
    return at;
}

// The powers of elements i .. i-3 of a column, in lanes 0 .. 3.
template <WorkValues Values>
[[gnu::always_inline]] inline void powers_down_from(Lanes& p, const double* re, const double* im,
                                                    int i) {
    work_powers<Values>(p, re, im, i - 3);
    p = __builtin_shufflevector(p, p, 3, 2, 1, 0);
}

// The first pass's powers: of element i, of i .. i+3, of i .. i-3 as above;
// with Keep each is stored in re where its element was (powers.h).
template <bool Keep>
[[gnu::always_inline]] inline double take_power(double* re, const double* im, int i) {
    const double p = power_of(re, im, i);
    if (Keep) re[i] = p;
    return p;
}

template <bool Keep>
[[gnu::always_inline]] inline void take_powers(Lanes& p, double* re, const double* im, int i) {
    powers_of(p, re, im, i);
    if (Keep) store_lanes(re + i, p);
}

template <bool Keep>
[[gnu::always_inline]] inline void take_powers_down_from(Lanes& p, double* re, const double* im,
                                                         int i) {
    take_powers<Keep>(p, re, im, i - 3);
    p = __builtin_shufflevector(p, p, 3, 2, 1, 0);
}

// group_sum[v] = (p(-u,-v) + p(-u,v)) + (p(u,-v) + p(u,v)) for |v| = start .. both-1
// (start >= 1), where both -v (element H - v) and v exist; `minus` and `plus` are the columns
// of -u and u, nullptr for one that does not exist or that is the other again
// (u = 0), whose pixels count as 0. [min, max] is widened to hold every power
// used.
template <bool Keep>
[[gnu::always_inline]] inline void sum_groups_body(double* minus_re, const double* minus_im,
                                                   double* plus_re, const double* plus_im,
                                                   int height, int start, int both,
                                                   double* group_sum, double& min, double& max) {
    PowerRange range = start_range(min, max);
    const auto pair_sum = [&](double* re, const double* im, int v) {
        const double high = take_power<Keep>(re, im, height - v);
        const double low = take_power<Keep>(re, im, v);
        widen(min, max, high);
        widen(min, max, low);
        return high + low;
    };
    int v = start;
    if (minus_re != nullptr && plus_re != nullptr) {
        for (; v + LANES <= both; v += LANES) {
            Lanes minus_low;
            Lanes minus_high;
            Lanes plus_low;
            Lanes plus_high;
            take_powers_down_from<Keep>(minus_high, minus_re, minus_im, height - v);
            take_powers<Keep>(minus_low, minus_re, minus_im, v);
            take_powers_down_from<Keep>(plus_high, plus_re, plus_im, height - v);
            take_powers<Keep>(plus_low, plus_re, plus_im, v);
            widen(range, minus_high);
            widen(range, minus_low);
            widen(range, plus_high);
            widen(range, plus_low);
            store_lanes(group_sum + v, (minus_high + minus_low) + (plus_high + plus_low));
        }
        for (; v < both; ++v) {
            group_sum[v] = pair_sum(minus_re, minus_im, v) + pair_sum(plus_re, plus_im, v);
        }
    } else {
        // One column: the other's pair is 0, and 0 + s is s.
        double* const re = minus_re != nullptr ? minus_re : plus_re;
        const double* const im = minus_re != nullptr ? minus_im : plus_im;
        for (; v + LANES <= both; v += LANES) {
            Lanes high;
            Lanes low;
            take_powers_down_from<Keep>(high, re, im, height - v);
            take_powers<Keep>(low, re, im, v);
            widen(range, high);
            widen(range, low);
            store_lanes(group_sum + v, high + low);
        }
        for (; v < both; ++v) group_sum[v] = pair_sum(re, im, v);
    }
    fold_range(range, min, max);
}

template <bool Keep>
void sum_groups(double* minus_re, const double* minus_im, double* plus_re, const double* plus_im,
                int height, int start, int both, double* group_sum, double& min, double& max) {
    run_kernel([&]() __attribute__((always_inline)) {
        sum_groups_body<Keep>(minus_re, minus_im, plus_re, plus_im, height, start, both, group_sum,
                              min, max);
    });
}

// e = (p - m) * (p - m): one subtraction, one product, for a double or four
// lanes (given back by reference, as lanes.h asks).
template <typename Value>
[[gnu::always_inline]] inline void squared_deviation(const Value& p, const Value& m, Value& e) {
    const Value d = p - m;
    e = d * d;
}

[[gnu::always_inline]] inline double squared_deviation(double p, double m) {
    double e;
    squared_deviation(p, m, e);
    return e;
}

// group_deviation[v] = (e(-u,-v) + e(-u,v)) + (e(u,-v) + e(u,v)) for |v| = start ..
// both-1 (start >= 1), e the squared deviation of a power from group_mean[v], the
// columns as in sum_groups_body.
template <WorkValues Values>
[[gnu::always_inline]] inline void deviation_groups_body(
    const double* minus_re, const double* minus_im, const double* plus_re, const double* plus_im,
    int height, int start, int both, const double* group_mean, double* group_deviation) {
    const auto pair = [&](const double* re, const double* im, int v) {
        const double m = group_mean[v];
        return squared_deviation(work_power<Values>(re, im, height - v), m) +
               squared_deviation(work_power<Values>(re, im, v), m);
    };
    int v = start;
    if (minus_re != nullptr && plus_re != nullptr) {
        for (; v + LANES <= both; v += LANES) {
            Lanes m;
            load_lanes(m, group_mean + v);
            Lanes minus_low;
            Lanes minus_high;
            Lanes plus_low;
            Lanes plus_high;
            powers_down_from<Values>(minus_high, minus_re, minus_im, height - v);
            work_powers<Values>(minus_low, minus_re, minus_im, v);
            powers_down_from<Values>(plus_high, plus_re, plus_im, height - v);
            work_powers<Values>(plus_low, plus_re, plus_im, v);
            squared_deviation(minus_high, m, minus_high);
            squared_deviation(minus_low, m, minus_low);
            squared_deviation(plus_high, m, plus_high);
            squared_deviation(plus_low, m, plus_low);
            store_lanes(group_deviation + v, (minus_high + minus_low) + (plus_high + plus_low));
        }
        for (; v < both; ++v) {
            group_deviation[v] = pair(minus_re, minus_im, v) + pair(plus_re, plus_im, v);
        }
    } else {
        // One column: the other's pair is 0, and 0 + s is s.
        const double* const re = minus_re != nullptr ? minus_re : plus_re;
        const double* const im = minus_re != nullptr ? minus_im : plus_im;
        for (; v + LANES <= both; v += LANES) {
            Lanes m;
            load_lanes(m, group_mean + v);
            Lanes high;
            Lanes low;
            powers_down_from<Values>(high, re, im, height - v);
            work_powers<Values>(low, re, im, v);
            squared_deviation(high, m, high);
            squared_deviation(low, m, low);
            store_lanes(group_deviation + v, high + low);
        }
        for (; v < both; ++v) group_deviation[v] = pair(re, im, v);
    }
}

template <WorkValues Values>
void deviation_groups(const double* minus_re, const double* minus_im, const double* plus_re,
                      const double* plus_im, int height, int start, int both,
                      const double* group_mean, double* group_deviation) {
    run_kernel([&]() __attribute__((always_inline)) {
        deviation_groups_body<Values>(minus_re, minus_im, plus_re, plus_im, height, start, both,
                                      group_mean, group_deviation);
    });
}

// The first |v| = 0 .. H/2 whose group, in the column pair of a * a = a_squared,
// lies in ring r or beyond (H/2 + 1 when none): a * a + b * b never falls as |v|
// rises.
int first_row_of_ring(const RadialProfile& profile, double a_squared, int r) {
    const int half_v = profile.height / 2;
    if (r <= 0) return 0;
    if (r > profile.last_ring) return half_v + 1;
    const double start = profile.ring_start[r];
    int low = 0;
    int high = half_v + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (a_squared + profile.squared_v[middle] >= start) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// The first rows of the rings first .. end-1 and of ring end in the column
// pairs of u = 0, 1, 2, ... in turn. a * a rises with u, so neither row ever
// rises: each is walked down from where the column before left it, to the row
// first_row_of_ring finds, without a search for every column.
struct RingRows {
    int first_ring;
    int end_ring;
    int v_first = -1;  // -1: not yet found
    int v_end = -1;

    RingRows(int first, int end) : first_ring(first), end_ring(end) {}

    static int walk_down(const RadialProfile& profile, double a_squared, int r, int v) {
        if (r <= 0 || r > profile.last_ring) return v;
        const double start = profile.ring_start[r];
        while (v > 0 && a_squared + profile.squared_v[v - 1] >= start) --v;
        return v;
    }
    void move_to(const RadialProfile& profile, double a_squared) {
        if (v_first < 0) {
            v_first = first_row_of_ring(profile, a_squared, first_ring);
            v_end = first_row_of_ring(profile, a_squared, end_ring);
            return;
        }
        v_first = walk_down(profile, a_squared, first_ring, v_first);
        v_end = walk_down(profile, a_squared, end_ring, v_end);
    }
};

// The sums and counts that a run of rings adds to, ring r's at index r - first:
// the profile's own, or a thread's copy for the rings of its run (threads that
// wrote beside each other into the profile's arrays, once a column at every
// boundary between two runs, took turns at the cache line: two threads took
// longer than one).
struct RingTotals {
    double* sum;
    std::int64_t* count;
    int first;
};

// The groups of the rows v_first .. v_end-1 of the columns of u and -u into
// group_sum[v]: (p(-u,-v) + p(-u,v)) + (p(u,-v) + p(u,v)), frequency -v at
// element H - v; a pixel that does not exist, or is the one of +v again (v = 0),
// counts as 0, and adding 0 changes no sum of powers. Every power is kept where
// its element was when the profile asks for it, and [min, max] widened to it.
void fill_groups(RadialProfile& profile, int u, int v_first, int v_end, double* group_sum,
                 double& min, double& max) {
    const int width = profile.width;
    const int height = profile.height;
    const int half_v = height / 2;
    // Frequency u is column u of the work area, -u column W - u; u = 0 is one
    // column only.
    const bool plus = has_plus(u, width);
    const bool minus = has_minus(u, width);
    double* const plus_re = plus ? work_column_re(u) : nullptr;
    const double* const plus_im = plus ? work_column_im(u) : nullptr;
    double* const minus_re = minus ? work_column_re(width - u) : nullptr;
    const double* const minus_im = minus ? work_column_im(width - u) : nullptr;
    const bool keep = profile.keep_powers;
    const auto take = [keep](double* re, const double* im, int element) {
        return keep ? take_power<true>(re, im, element) : take_power<false>(re, im, element);
    };
    const auto edge = [&](int element) {
        const double from_minus = minus ? take(minus_re, minus_im, element) : 0.0;
        const double from_plus = plus ? take(plus_re, plus_im, element) : 0.0;
        if (minus) widen(min, max, from_minus);
        if (plus) widen(min, max, from_plus);
        return from_minus + from_plus;
    };
    if (v_first == 0) group_sum[0] = edge(0);
    const int both = height - half_v;  // |v| = 1 .. both-1 has -v and v
    const int pairs_first = v_first > 1 ? v_first : 1;
    const int pairs_end = v_end < both ? v_end : both;
    if (pairs_first < pairs_end) {
        if (keep) {
            sum_groups<true>(minus_re, minus_im, plus_re, plus_im, height, pairs_first, pairs_end,
                             group_sum, min, max);
        } else {
            sum_groups<false>(minus_re, minus_im, plus_re, plus_im, height, pairs_first, pairs_end,
                              group_sum, min, max);
        }
    }
    // An even side: only -H/2.
    if (both <= half_v && v_first <= half_v && half_v < v_end) group_sum[half_v] = edge(half_v);
}

// Adds the groups group_sum[v], v = v_first .. v_end-1, of the columns of u and
// -u to their rings' sums in the order of v, and their pixels to the rings'
// counts. The four pixels of a group share a ring, and along a column the rings
// never fall as |v| rises: one square root a column, then the ring moves on
// where a * a + b * b reaches the start of the next. The sum of the current
// ring is kept in a local while the ring stays, which adds the groups in the
// same order.
void add_groups_to_rings(const RadialProfile& profile, int u, int v_first, int v_end,
                         const double* group_sum, const RingTotals& totals) {
    const double a_squared = profile.squared_u[u];
    const double* const squared_v = profile.squared_v.data();
    const double* const ring_start = profile.ring_start.data();
    double* const ring_sum = totals.sum;
    std::int64_t* const ring_count = totals.count;
    const int first = totals.first;
    const std::int64_t columns = members_of(u, profile.width);
    int r = ring_of_squares(a_squared, squared_v[v_first]);
    double next_start = ring_start[r + 1];
    double sum = ring_sum[r - first];
    std::int64_t rows = 0;
    for (int v = v_first; v < v_end; ++v) {
        const double squared = a_squared + squared_v[v];
        if (squared >= next_start) {
            ring_sum[r - first] = sum;
            ring_count[r - first] += rows * columns;
            do {
                ++r;
            } while (squared >= ring_start[r + 1]);
            next_start = ring_start[r + 1];
            sum = ring_sum[r - first];
            rows = 0;
        }
        sum += group_sum[v];
        rows += profile.rows_of_v[v];
    }
    ring_sum[r - first] = sum;
    ring_count[r - first] += rows * columns;
}

// The values of the groups of column pair u, once that pair is done with its
// imaginary parts (the powers kept in re): H/2 + 1 doubles from the start of
// column u's imaginary parts.
double* group_column(int u) {
    return work_column_im(u);
}

// The rings first_ring .. end_ring-1 of the columns of u and -u: the groups of
// the rows of those rings, added to their rings' sums in the order |v| = 0 ..
// H/2, with group_sum (H/2 + 1 values) as scratch. Only these rings' sums and
// counts are written, so runs of rings may go to different threads, and each
// ring's sum sees its groups in the order u outer, v inner whatever the run.
void add_ring_run_columns(RadialProfile& profile, int u, RingRows& run, double* group_sum,
                          const RingTotals& totals, double& min, double& max) {
    run.move_to(profile, profile.squared_u[u]);
    if (run.v_first >= run.v_end) return;
    fill_groups(profile, u, run.v_first, run.v_end, group_sum, min, max);
    add_groups_to_rings(profile, u, run.v_first, run.v_end, group_sum, totals);
}

// Scratch of one thread's second pass: H/2 + 1 values each.
struct DeviationScratch {
    std::vector<int> group_ring;
    std::vector<double> group_mean;
    std::vector<double> group_deviation;

    explicit DeviationScratch(int half_sides)
        : group_ring(static_cast<std::size_t>(half_sides)),
          group_mean(static_cast<std::size_t>(half_sides)),
          group_deviation(static_cast<std::size_t>(half_sides)) {}
};

// The squared deviations of the groups v_first .. v_end-1 of the columns of u
// and -u from their rings' means group_mean[v], into group_deviation[v]: as in
// the sums, (e(-u,-v) + e(-u,v)) + (e(u,-v) + e(u,v)), frequency -v at element
// H - v; a pixel that does not exist, or that is the one of +v again (v = 0),
// adds 0.
void fill_deviations(const RadialProfile& profile, int u, int v_first, int v_end,
                     const double* group_mean, double* group_deviation) {
    const int width = profile.width;
    const int height = profile.height;
    const int half_v = height / 2;
    const bool plus = has_plus(u, width);
    const bool minus = has_minus(u, width);
    const double* const plus_re = plus ? work_column_re(u) : nullptr;
    const double* const plus_im = plus ? work_column_im(u) : nullptr;
    const double* const minus_re = minus ? work_column_re(width - u) : nullptr;
    const double* const minus_im = minus ? work_column_im(width - u) : nullptr;
    const bool kept = profile.keep_powers;
    const auto power = [kept](const double* re, const double* im, int element) {
        return kept ? work_power<WorkValues::powers>(re, im, element)
                    : work_power<WorkValues::transform>(re, im, element);
    };
    const auto edge = [&](int element, double m) {
        const double from_minus =
            minus ? squared_deviation(power(minus_re, minus_im, element), m) : 0.0;
        const double from_plus =
            plus ? squared_deviation(power(plus_re, plus_im, element), m) : 0.0;
        return from_minus + from_plus;
    };
    if (v_first == 0) group_deviation[0] = edge(0, group_mean[0]);
    const int both = height - half_v;  // |v| = 1 .. both-1 has -v and v
    const int pairs_first = v_first > 1 ? v_first : 1;
    const int pairs_end = v_end < both ? v_end : both;
    if (pairs_first < pairs_end) {
        if (kept) {
            deviation_groups<WorkValues::powers>(minus_re, minus_im, plus_re, plus_im, height,
                                                 pairs_first, pairs_end, group_mean,
                                                 group_deviation);
        } else {
            deviation_groups<WorkValues::transform>(minus_re, minus_im, plus_re, plus_im, height,
                                                    pairs_first, pairs_end, group_mean,
                                                    group_deviation);
        }
    }
    // An even side: only -H/2.
    if (both <= half_v && v_first <= half_v && half_v < v_end) {
        group_deviation[half_v] = edge(height - half_v, group_mean[half_v]);
    }
}

// The second pass over the rings first_ring .. end_ring-1 of the columns of u and
// -u: the squared deviations of their pixels' powers from their rings' means
// `mean`, added to those rings' sums group by group in the order |v| = 0 .. H/2,
// as add_ring_run_columns adds the sums, so runs of rings may go to different
// threads; ring r's sum is ring_deviation[r - first]. Returns false when every group of the column
// lies in end_ring or beyond, and so of every later u (the rings never fall as |u| rises).
bool add_ring_run_deviations(RadialProfile& profile, int u, RingRows& run, const double* mean,
                             DeviationScratch& scratch, double* ring_deviation, int first) {
    const double a_squared = profile.squared_u[u];
    run.move_to(profile, a_squared);
    const int v_first = run.v_first;
    const int v_end = run.v_end;
    if (v_end == 0) return false;
    if (v_first >= v_end) return true;
    double* const group_mean = scratch.group_mean.data();
    double* const group_deviation = scratch.group_deviation.data();
    // The rings along the column, as the sums walk them.
    int* const group_ring = scratch.group_ring.data();
    const double* const ring_start = profile.ring_start.data();
    int r = ring_of_squares(a_squared, profile.squared_v[v_first]);
    for (int v = v_first; v < v_end; ++v) {
        const double squared = a_squared + profile.squared_v[v];
        while (squared >= ring_start[r + 1]) ++r;
        group_ring[v] = r;
        group_mean[v] = mean[r];
    }
    fill_deviations(profile, u, v_first, v_end, group_mean, group_deviation);
    for (int v = v_first; v < v_end; ++v) {
        ring_deviation[group_ring[v] - first] += group_deviation[v];
    }
    return true;
}

// The means of the rings, the second pass's centres (0 for a ring of no pixel).
std::vector<double> ring_means(const RadialProfile& profile) {
    const int rings = profile.last_ring + 1;
    std::vector<double> mean(static_cast<std::size_t>(rings), 0.0);
    for (int r = 0; r < rings; ++r) {
        if (profile.ring_count[r] > 0) {
            mean[static_cast<std::size_t>(r)] =
                profile.ring_sum[r] / static_cast<double>(profile.ring_count[r]);
        }
    }
    return mean;
}

// The last ring that the file shows: the second pass passes over the rest.
int last_ring_written(const RadialProfile& profile) {
    return profile.extent == ProfileExtent::nyquist ? profile.nyquist_ring : profile.last_ring;
}

}  // namespace

double scaled_frequency_square(int f, int side, int longest) {
    // f * longest is at most 32767 * 65535 < 2^31, exact in a double.
    const double scaled =
        static_cast<double>(std::int64_t{f} * longest) / static_cast<double>(side);
    return scaled * scaled;
}

double physical_frequency_square(int f, double length, double longest) {
    const double scaled =
        length == longest ? static_cast<double>(f) : (static_cast<double>(f) * longest) / length;
    return scaled * scaled;
}

int ring_of_squares(double a_squared, double b_squared) {
    // floor(d + 0.5) is the truncation toward zero of d + 0.5 >= 0.
    const double d = std::sqrt(a_squared + b_squared);
    return static_cast<int>(d + 0.5);
}

int profile_ring(int u, int v, int width, int height) {
    // -f has the square of f: the rounding of (f * L) / side is symmetric.
    const int longest = width > height ? width : height;
    return ring_of_squares(scaled_frequency_square(u < 0 ? -u : u, width, longest),
                           scaled_frequency_square(v < 0 ? -v : v, height, longest));
}

void start_radial_profile(RadialProfile& profile) {
    const int width = work_width;
    const int height = work_height;
    const int longest = width > height ? width : height;
    profile.width = width;
    profile.height = height;
    profile.longest = longest;
    const PixelSize pixel = profile.pixel;
    const double length_x = static_cast<double>(width) * pixel.dx;
    const double length_y = static_cast<double>(height) * pixel.dy;
    profile.longest_length = length_x > length_y ? length_x : length_y;
    if (pixel.dx == pixel.dy) {
        // The pixel size cancels: the rings of the pixel grid.
        fill_squared_frequencies(profile.squared_u, width, longest);
        fill_squared_frequencies(profile.squared_v, height, longest);
        profile.nyquist_ring = longest / 2;
    } else {
        fill_physical_squares(profile.squared_u, width, length_x, profile.longest_length);
        fill_physical_squares(profile.squared_v, height, length_y, profile.longest_length);
        // The band of both axes ends at 1 / (2 max(dx, dy)): ring r / longest_length.
        const double coarser = pixel.dx > pixel.dy ? pixel.dx : pixel.dy;
        profile.nyquist_ring = static_cast<int>((profile.longest_length / coarser) / 2.0);
    }
    const int half_sides = height / 2 + 1;
    profile.rows_of_v.assign(half_sides, 0);
    for (int v = 0; v <= height / 2; ++v) profile.rows_of_v[v] = members_of(v, height);
    profile.group_sum.assign(half_sides, 0.0);
    // The largest d is at a corner: the largest frequencies of both axes.
    profile.last_ring =
        ring_of_squares(profile.squared_u[width / 2], profile.squared_v[height / 2]);
    const int rings = profile.last_ring + 1;
    if (profile.nyquist_ring > profile.last_ring) profile.nyquist_ring = profile.last_ring;
    profile.ring_sum.assign(rings, 0.0);
    profile.ring_count.assign(rings, 0);
    profile.ring_deviation.assign(rings, 0.0);
    // ring_start[0] is never read: a ring's start is looked up from the ring below.
    profile.ring_start.assign(rings + 1, 0.0);
    for (int r = 1; r <= profile.last_ring + 1; ++r) {
        profile.ring_start[r] = smallest_square_of_ring(r);
    }
}

void add_radial_profile_columns(RadialProfile& profile, int u, double& min, double& max) {
    RingRows every_ring(0, profile.last_ring + 1);
    add_ring_run_columns(profile, u, every_ring, profile.group_sum.data(),
                         RingTotals{profile.ring_sum.data(), profile.ring_count.data(), 0}, min,
                         max);
}

namespace {

// Widens [min, max] to the ranges that the tasks of a step found apart.
void fold_ranges(const std::vector<PowerRangeEnds>& ranges, double& min, double& max) {
    for (const PowerRangeEnds& range : ranges) {
        widen(min, max, range.min);
        widen(min, max, range.max);
    }
}

// Runs body(totals) for the rings first_ring .. end_ring-1 with sums and counts
// of this thread's own (RingTotals), then copies them into the profile's arrays,
// which no other run of rings writes there.
template <typename Body>
void with_own_ring_totals(RadialProfile& profile, int first_ring, int end_ring, const Body& body) {
    const auto run_rings = static_cast<std::size_t>(end_ring - first_ring);
    std::vector<double> sum(run_rings, 0.0);
    std::vector<std::int64_t> count(run_rings, 0);
    body(RingTotals{sum.data(), count.data(), first_ring});
    std::copy(sum.begin(), sum.end(), profile.ring_sum.data() + first_ring);
    std::copy(count.begin(), count.end(), profile.ring_count.data() + first_ring);
}

// The first pass with the rings shared out: runs of whole rings, one a task
// (bounds), each gathered by one thread over every u in order, computing the
// groups of its rows where it adds them.
void add_groups_by_rings(RadialProfile& profile, int workers, int tasks,
                         const std::vector<int>& bounds, double& min, double& max) {
    const int half_u = profile.width / 2;
    const int half_sides = profile.height / 2 + 1;
    std::vector<PowerRangeEnds> ranges(static_cast<std::size_t>(tasks), PowerRangeEnds{min, max});
    run_tasks(tasks, workers, [&](int task, int) {
        const int first_ring = bounds[static_cast<std::size_t>(task)];
        const int end_ring = bounds[static_cast<std::size_t>(task) + 1];
        std::vector<double> group_sum(static_cast<std::size_t>(half_sides), 0.0);
        double low = min;
        double high = max;
        with_own_ring_totals(profile, first_ring, end_ring, [&](const RingTotals& totals) {
            RingRows run(first_ring, end_ring);
            for (int u = 0; u <= half_u; ++u) {
                add_ring_run_columns(profile, u, run, group_sum.data(), totals, low, high);
            }
        });
        ranges[static_cast<std::size_t>(task)] = PowerRangeEnds{low, high};
    });
    fold_ranges(ranges, min, max);
}

// The first pass when the powers are kept (the imaginary parts are then read
// once, here): first the groups of every column pair, runs of u on the threads,
// each column's H/2 + 1 groups put into the imaginary parts of column u once
// that pair is done with them (column u <= W/2 is read for u alone); then the
// runs of rings add the groups to their rings as add_groups_by_rings does, from
// there. Each group is the same rounded sum, each ring's sum adds them in the
// same order: the same bits, while every power is computed in a pass that
// streams through whole columns, and no row of a column is shared by threads
// that write it.
void add_groups_by_columns(RadialProfile& profile, int workers, int tasks,
                           const std::vector<int>& bounds, double& min, double& max) {
    const int half_u = profile.width / 2;
    const int half_v = profile.height / 2;
    const int columns = half_u + 1;
    const int runs = 4 * workers < columns ? 4 * workers : columns;
    const int per_run = (columns + runs - 1) / runs;
    std::vector<PowerRangeEnds> ranges(static_cast<std::size_t>(runs), PowerRangeEnds{min, max});
    run_tasks(runs, workers, [&](int task, int) {
        std::vector<double> group_sum(static_cast<std::size_t>(half_v + 1), 0.0);
        double low = min;
        double high = max;
        const int first = task * per_run;
        const int end = first + per_run < columns ? first + per_run : columns;
        for (int u = first; u < end; ++u) {
            fill_groups(profile, u, 0, half_v + 1, group_sum.data(), low, high);
            std::copy(group_sum.begin(), group_sum.end(), group_column(u));
        }
        ranges[static_cast<std::size_t>(task)] = PowerRangeEnds{low, high};
    });
    fold_ranges(ranges, min, max);
    run_tasks(tasks, workers, [&](int task, int) {
        const int first_ring = bounds[static_cast<std::size_t>(task)];
        const int end_ring = bounds[static_cast<std::size_t>(task) + 1];
        with_own_ring_totals(profile, first_ring, end_ring, [&](const RingTotals& totals) {
            RingRows run(first_ring, end_ring);
            for (int u = 0; u <= half_u; ++u) {
                run.move_to(profile, profile.squared_u[u]);
                // Every row of this column, and so of every later one, lies beyond the run.
                if (run.v_end == 0) break;
                if (run.v_first < run.v_end) {
                    add_groups_to_rings(profile, u, run.v_first, run.v_end, group_column(u),
                                        totals);
                }
            }
        });
    });
}

// The first pass on one thread: every power of every column pair (kept where the
// profile asks, its range widened), and the groups of the rings up to the file's
// last added to their sums; the rings beyond it (the corners, with
// --rmax=nyquist) are never shown, and their sums stay 0.
void add_columns_to_shown_rings(RadialProfile& profile, double& min, double& max) {
    const int half_v = profile.height / 2;
    RingRows shown(0, last_ring_written(profile) + 1);
    const RingTotals totals{profile.ring_sum.data(), profile.ring_count.data(), 0};
    double* const group_sum = profile.group_sum.data();
    for (int u = 0; u <= profile.width / 2; ++u) {
        fill_groups(profile, u, 0, half_v + 1, group_sum, min, max);
        shown.move_to(profile, profile.squared_u[u]);
        if (shown.v_end > 0) add_groups_to_rings(profile, u, 0, shown.v_end, group_sum, totals);
    }
}

}  // namespace

void gather_radial_profile_in_parallel(RadialProfile& profile, int workers, double& min,
                                       double& max) {
    start_radial_profile(profile);
    const int half_u = profile.width / 2;
    // With the powers kept, the groups' powers are found apart from the sums, so
    // the runs of rings need to cover only the rings that the file shows.
    const int rings = profile.keep_powers ? last_ring_written(profile) + 1 : profile.last_ring + 1;
    if (workers <= 1 || rings < 2) {
        add_columns_to_shown_rings(profile, min, max);
        add_radial_profile_deviations(profile);
        return;
    }
    // Runs of whole rings, one a task, each gathered by one thread over every u
    // in order: a ring's sum adds its groups in the documented order whichever
    // thread has it. A ring of radius r holds about r pixels a unit of r (up to
    // the edges), so the runs end at rings * sqrt(k / tasks) for about the same
    // pixels each; the corners' runs hold fewer.
    // Two runs a thread: each run visits every column pair, so finer runs cost
    // more in those visits than they gain in balance (at 1024 x 1024 on 8
    // threads the first pass took 0.9 ms in 16 runs, 1.1 ms in 32).
    int tasks = 2 * workers < rings ? 2 * workers : rings;
    std::vector<int> bounds;
    bounds.push_back(0);
    for (int k = 1; k < tasks; ++k) {
        // The integer square root of rings^2 * k / tasks, exactly.
        const std::int64_t target = std::int64_t{rings} * rings * k / tasks;
        std::int64_t root = 0;
        for (std::int64_t step = std::int64_t{1} << 20; step > 0; step /= 2) {
            if ((root + step) * (root + step) <= target) root += step;
        }
        const int bound = static_cast<int>(root);
        if (bound > bounds.back() && bound < rings) bounds.push_back(bound);
    }
    bounds.push_back(rings);
    tasks = static_cast<int>(bounds.size()) - 1;
    const int half_sides = profile.height / 2 + 1;
    if (profile.keep_powers) {
        add_groups_by_columns(profile, workers, tasks, bounds, min, max);
    } else {
        add_groups_by_rings(profile, workers, tasks, bounds, min, max);
    }
    // The second pass by the same runs of rings, those beyond the file's last
    // left out: each ring's squared deviations are added in the order of its sum.
    const std::vector<double> mean = ring_means(profile);
    const int end_written = last_ring_written(profile) + 1;
    run_tasks(tasks, workers, [&](int task, int) {
        const int first_ring = bounds[static_cast<std::size_t>(task)];
        const int bound = bounds[static_cast<std::size_t>(task) + 1];
        const int end_ring = bound < end_written ? bound : end_written;
        if (first_ring >= end_ring) return;
        DeviationScratch scratch(half_sides);
        std::vector<double> deviation(static_cast<std::size_t>(end_ring - first_ring), 0.0);
        RingRows run(first_ring, end_ring);
        for (int u = 0; u <= half_u; ++u) {
            if (!add_ring_run_deviations(profile, u, run, mean.data(), scratch, deviation.data(),
                                         first_ring)) {
                break;
            }
        }
        std::copy(deviation.begin(), deviation.end(), profile.ring_deviation.data() + first_ring);
    });
}

void add_radial_profile_deviations(RadialProfile& profile) {
    const std::vector<double> mean = ring_means(profile);
    DeviationScratch scratch(profile.height / 2 + 1);
    const int end_ring = last_ring_written(profile) + 1;
    RingRows every_ring(0, end_ring);
    for (int u = 0; u <= profile.width / 2; ++u) {
        if (!add_ring_run_deviations(profile, u, every_ring, mean.data(), scratch,
                                     profile.ring_deviation.data(), 0)) {
            break;
        }
    }
}

void gather_radial_profile(RadialProfile& profile) {
    start_radial_profile(profile);
    double min = 0.0;
    double max = 0.0;
    add_columns_to_shown_rings(profile, min, max);
    add_radial_profile_deviations(profile);
}

namespace {

// The lines of the rings first .. end-1 that hold pixels, appended to `text`,
// each made in a buffer of the longest line's size (a text sized for every ring's
// longest line would touch some 36 fresh pages at 1024 x 1024 for 11 used).
void append_ring_lines(std::string& text, const RadialProfile& profile, const ProfileLayout& layout,
                       int first, int end) {
    const bool square_pixels = profile.pixel.dx == profile.pixel.dy;
    char line[PROFILE_LINE_MAX];
    char* const line_end = line + sizeof line;
    for (int r = first; r < end; ++r) {
        // Only rings of non-square pixels can be empty.
        const std::int64_t count = profile.ring_count[r];
        if (count == 0) continue;
        const double pixels = static_cast<double>(count);
        const double mean = profile.ring_sum[r] / pixels;
        const double deviation = std::sqrt(profile.ring_deviation[r] / pixels);
        char* at = append_number(line, line_end, r, ',');
        if (square_pixels) {
            at = append_number(at, line_end,
                               static_cast<double>(r) / static_cast<double>(profile.longest), ',');
        }
        if (layout.physical) {
            at = append_number(at, line_end, static_cast<double>(r) / profile.longest_length, ',');
        }
        at = append_number(at, line_end, scaled_power(mean, layout.scaling), ',');
        at = append_number(at, line_end, scaled_power(deviation, layout.scaling), ',');
        if (!profile.with_spread) {
            at = append_number(at, line_end, count, '\n');
        } else {
            at = append_number(at, line_end, count, ',');
            at = append_number(at, line_end, scaled_power(profile.spread_std[r], layout.scaling),
                               ',');
            at = append_number(at, line_end, scaled_power(profile.spread_error[r], layout.scaling),
                               '\n');
        }
        text.append(line, static_cast<std::size_t>(at - line));
    }
}

// Rings a task of the text's lines formats, when the image is large enough for
// threads (a line takes some tenths of a microsecond).
constexpr int RING_LINES_A_TASK = 32;

}  // namespace

std::string radial_profile_text(const RadialProfile& profile, const ProfileLayout& layout) {
    const bool square_pixels = profile.pixel.dx == profile.pixel.dy;
    const char* const scale = power_scale_name(layout.scale);
    std::string text = "ring";
    if (square_pixels) text += ",f_cycles_per_pixel";
    if (layout.physical) {
        text.append(",f_cycles_per_").append(layout.unit[0] != '\0' ? layout.unit : "unit");
    }
    text.append(",mean_").append(scale).append(",std_").append(scale).append(",pixels");
    if (profile.with_spread) {
        text.append(",tile_std_").append(scale).append(",tile_stderr_").append(scale);
    }
    text.append("\n");
    const int last =
        profile.extent == ProfileExtent::nyquist ? profile.nyquist_ring : profile.last_ring;
    const int rings = last + 1;
    const int tasks = (rings + RING_LINES_A_TASK - 1) / RING_LINES_A_TASK;
    const int workers = workers_for(std::int64_t{profile.width} * profile.height, tasks);
    if (workers <= 1) {
        append_ring_lines(text, profile, layout, 0, rings);
        return text;
    }
    // Each task's lines into a text of its own, joined in the rings' order.
    std::vector<std::string> parts(static_cast<std::size_t>(tasks));
    run_tasks(tasks, workers, [&](int task, int) {
        const int first = task * RING_LINES_A_TASK;
        const int end = first + RING_LINES_A_TASK < rings ? first + RING_LINES_A_TASK : rings;
        append_ring_lines(parts[static_cast<std::size_t>(task)], profile, layout, first, end);
    });
    for (const std::string& part : parts) text += part;
    return text;
}

namespace {

bool write_profile_text(std::FILE* file, const void* context) {
    const std::string& text = *static_cast<const std::string*>(context);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

void write_radial_profile(const RadialProfile& profile, const char* file_name,
                          const ProfileLayout& layout) {
    const std::string text = radial_profile_text(profile, layout);
    write_output_file_or_stop(file_name, write_profile_text, &text);
    print_console(MESSAGE_PROFILE_DONE);
}

void write_radial_profile_to_standard_output(const RadialProfile& profile,
                                             const ProfileLayout& layout) {
    const std::string text = radial_profile_text(profile, layout);
    set_binary_mode(stdout);
    if (!write_profile_text(stdout, &text) || std::fflush(stdout) != 0 ||
        std::ferror(stdout) != 0) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    print_console(MESSAGE_PROFILE_DONE);
}
