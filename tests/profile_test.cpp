#include "powerspec/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/messages.h"
#include "powerspec/spectrum.h"
#include "ripplegen/grating.h"
#include "tests/test_support.h"
#include "transform/transform.h"

namespace {

struct ProfileLine {
    int ring;
    double frequency;
    double mean;
    long long pixels;
};

// The rings of a profile file, after checking its header.
std::vector<ProfileLine> read_profile(const std::string& path) {
    std::istringstream text(read_file(path));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "ring,cycles_per_pixel,mean_power,pixels");
    std::vector<ProfileLine> rings;
    while (std::getline(text, line)) {
        ProfileLine ring{};
        char end = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%lld%c", &ring.ring, &ring.frequency,
                              &ring.mean, &ring.pixels, &end),
                  4)
            << line;
        rings.push_back(ring);
    }
    return rings;
}

// Runs the profile step on the work area as it is; returns the file's path.
std::string write_profile_of_work() {
    const std::string path = test_directory() + "/profile.csv";
    static RadialProfile profile;
    gather_radial_profile(profile);
    const std::string printed =
        run_dialogue("", [&] { write_radial_profile(profile, path.c_str()); });
    EXPECT_EQ(printed, MESSAGE_PROFILE_DONE);
    return path;
}

void set_work_rectangle(int width, int height) {
    set_work_shape(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) work_re_at(x, y) = work_im_at(x, y) = 0.0;
    }
}

}  // namespace

// Rings of single frequencies, worked out by hand: d = sqrt((u L / W)^2 + (v L / H)^2),
// ring floor(d + 0.5).
TEST(RadialProfile, RingOfEachFrequency) {
    struct Case {
        int width, height, u, v, ring;
    };
    const Case cases[] = {
        {4, 4, 0, 0, 0},
        {4, 4, 1, 0, 1},
        {4, 4, 1, 1, 1},  // sqrt 2 = 1.41
        {4, 4, -2, 1, 2},
        {4, 4, -2, -2, 3},  // sqrt 5 = 2.24, sqrt 8 = 2.83
        {8, 4, 0, 1, 2},
        {8, 4, 1, 1, 2},
        {8, 4, 3, 1, 4},  // b = 2v: sqrt 5, sqrt 13 = 3.61
        {8, 4, 2, -1, 3},
        {8, 4, -4, -2, 6},  // sqrt 8, sqrt 32 = 5.66
        {4, 8, 1, 0, 2},
        {4, 8, -1, 3, 4},  // the axes swapped
        {3, 5, 1, 0, 2},
        {3, 5, 1, 1, 2},
        {3, 5, -1, 2, 3},  // a = 5u/3: 1.67, 1.94, 2.60
        {1, 6, 0, -3, 3},
        {6, 1, 2, 0, 2},
        // d half way between two rings, exactly: the outer ring, also where it is odd.
        {37, 20, 0, -10, 19},
        {5, 2, 0, -1, 3},
        {2, 5, -1, 0, 3},  // 18.5, 2.5, 2.5
        {6, 4, 2, -1, 3},
        {6, 4, -3, 0, 3},  // sqrt 6.25, 3.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << ", (" << c.u << ", " << c.v << ")");
        EXPECT_EQ(profile_ring(c.u, c.v, c.width, c.height), c.ring);
    }
}

// Small work areas whose files can be read in full: the zero frequency alone in
// ring 0, the means, the frequencies r / L, shortest decimals.
TEST(RadialProfile, FileOfSmallWorkAreas) {
    struct Case {
        int width, height;
        std::vector<double> re;  // [x][y], x outer
        const char* text;
    };
    const Case cases[] = {
        {2, 1, {3.0, 0.5}, "0,0,9,1\n1,0.5,0.25,1\n"},
        // x = 0 .. 3 show u = -2, -1, 0, 1: rings 2, 1, 0, 1.
        {4, 1, {1.0, 2.0, 3.0, 4.0}, "0,0,1,1\n1,0.25,10,2\n2,0.5,9,1\n"},
        {1, 3, {0.0, 1.0, 1.0}, "0,0,0,1\n1,0.3333333333333333,1,2\n"},
        // Ring 1: (-1, 0), (0, -1) and (-1, -1) (d = 1.41); 0.1 * 0.1 / 3 in doubles.
        {2, 2, {1.0, 0.1, 0.0, 0.0}, "0,0,1,1\n1,0.5,0.003333333333333334,3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        set_work_rectangle(c.width, c.height);
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) {
                work_re_at(x, y) = c.re[static_cast<std::size_t>(x * c.height + y)];
            }
        }
        EXPECT_EQ(read_file(write_profile_of_work()),
                  std::string("ring,cycles_per_pixel,mean_power,pixels\n") + c.text);
    }
}

// Every pixel in exactly one ring, the ring of its frequency; every ring up to
// the last one holds a pixel.
TEST(RadialProfile, CountsCoverEveryPixelOfEveryShape) {
    const int shapes[][2] = {{1, 1},   {1, 7},    {9, 1},     {6, 4},
                             {37, 20}, {1280, 2}, {640, 480}, {1279, 1280}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        set_work_rectangle(width, height);
        const std::vector<ProfileLine> rings = read_profile(write_profile_of_work());
        ASSERT_FALSE(rings.empty());
        const int longest = width > height ? width : height;
        // The counts by the rule for one frequency, pixel by pixel.
        std::vector<long long> expected_pixels(rings.size() + 1, 0);
        for (int u = -(width / 2); u < width - width / 2; ++u) {
            for (int v = -(height / 2); v < height - height / 2; ++v) {
                const auto r = static_cast<std::size_t>(profile_ring(u, v, width, height));
                ++expected_pixels[r < rings.size() ? r : rings.size()];
            }
        }
        long long pixels = 0;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            EXPECT_EQ(rings[r].ring, static_cast<int>(r));
            EXPECT_EQ(rings[r].frequency, static_cast<double>(r) / longest);
            EXPECT_GT(rings[r].pixels, 0);
            EXPECT_EQ(rings[r].pixels, expected_pixels[r]) << "ring " << r;
            pixels += rings[r].pixels;
        }
        EXPECT_EQ(rings[0].pixels, 1);
        EXPECT_EQ(pixels, static_cast<long long>(width) * height);
        const int corner = profile_ring(-(width / 2), -(height / 2), width, height);
        EXPECT_EQ(rings.back().ring, corner);
    }
}

// The counts of every ring against exact integer arithmetic: (u, v) is in ring r when
// (2r - 1)^2 <= 4 d^2 < (2r + 1)^2, with 4 d^2 (W H)^2 = 4 ((u L H)^2 + (v L W)^2). In these
// shapes some d lie half way between two rings, exactly (37 x 20: (0, -10) at 18.5), and
// belong to the outer one; the doubles of the rule decide every other pixel as the exact
// comparison does.
TEST(RadialProfile, CountsOfHalfWayPixelsByExactArithmetic) {
    const int shapes[][2] = {{37, 20}, {20, 37}, {5, 2}, {6, 4}, {74, 40}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        const std::int64_t longest = width > height ? width : height;
        const std::int64_t area = std::int64_t{width} * height;
        std::vector<long long> expected;
        for (int u = -(width / 2); u < width - width / 2; ++u) {
            for (int v = -(height / 2); v < height - height / 2; ++v) {
                const std::int64_t a = u * longest * height;
                const std::int64_t b = v * longest * width;
                const std::int64_t four_d_squared = 4 * (a * a + b * b);  // times area^2
                std::size_t r = 0;
                while ((2 * static_cast<std::int64_t>(r) + 1) *
                           (2 * static_cast<std::int64_t>(r) + 1) * area * area <=
                       four_d_squared) {
                    ++r;
                }
                if (expected.size() <= r) expected.resize(r + 1, 0);
                ++expected[r];
            }
        }
        set_work_rectangle(width, height);
        const std::vector<ProfileLine> rings = read_profile(write_profile_of_work());
        ASSERT_EQ(rings.size(), expected.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            EXPECT_EQ(rings[r].pixels, expected[r]) << "ring " << r;
        }
    }
}

// The mean of every ring against a plain evaluation of the rule: the pixels
// (+-u, +-v) of each |u| and |v| summed as the group
// (p(-u,-v) + p(-u,v)) + (p(u,-v) + p(u,v)), absent or repeated pixels left out,
// the groups added to the ring's sum in the order |u| outer, |v| inner. The
// values span many magnitudes, so that any other order of the additions shows
// in the last bits of some ring.
TEST(RadialProfile, MeansAddTheGroupsInTheirOrder) {
    const int shapes[][2] = {{1, 1}, {1, 8},   {7, 1},   {2, 2},    {5, 4},
                             {6, 9}, {37, 20}, {64, 64}, {100, 27}, {128, 255}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        set_work_rectangle(width, height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                work_re_at(x, y) = std::ldexp(mantissa(random), exponent(random));
                work_im_at(x, y) = std::ldexp(mantissa(random), exponent(random));
            }
        }
        // Frequency f of an axis of n points is element f mod n.
        const auto power = [&](int u, int v) {
            const int x = (u + width) % width;
            const int y = (v + height) % height;
            return work_re_at(x, y) * work_re_at(x, y) + work_im_at(x, y) * work_im_at(x, y);
        };
        const auto exists = [](int f, int side) { return f >= -(side / 2) && f < side - side / 2; };
        std::vector<double> sums;
        std::vector<long long> counts;
        for (int u = 0; u <= width / 2; ++u) {
            for (int v = 0; v <= height / 2; ++v) {
                double pair[2] = {0.0, 0.0};  // -u, then u
                long long pixels = 0;
                for (int side = 0; side < 2; ++side) {
                    const int su = side == 0 ? -u : u;
                    if (!exists(su, width) || (side == 0 && u == 0)) continue;
                    if (exists(-v, height) && v != 0) {
                        pair[side] = power(su, -v);
                        ++pixels;
                    }
                    if (exists(v, height)) {
                        pair[side] = pair[side] + power(su, v);
                        ++pixels;
                    }
                }
                const double group = pair[0] + pair[1];
                const auto r = static_cast<std::size_t>(profile_ring(u, v, width, height));
                if (sums.size() <= r) {
                    sums.resize(r + 1, 0.0);
                    counts.resize(r + 1, 0);
                }
                sums[r] = sums[r] + group;
                counts[r] += pixels;
            }
        }
        const std::vector<ProfileLine> rings = read_profile(write_profile_of_work());
        ASSERT_EQ(rings.size(), sums.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            EXPECT_EQ(rings[r].pixels, counts[r]) << "ring " << r;
            EXPECT_EQ(rings[r].mean, sums[r] / static_cast<double>(counts[r])) << "ring " << r;
        }
    }
}

// With a profile the spectrum step finds the range of the powers in the
// profile's pairs of columns: every pixel must count. One pixel at a time
// holds the largest power, or the smallest, and the image must be the one
// made without the profile.
TEST(RadialProfile, SpectrumImageIsTheSameWithTheProfile) {
    const int shapes[][2] = {{1, 1}, {1, 3}, {3, 1}, {2, 2}, {5, 4}, {4, 5}, {7, 9}, {16, 6}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(1.0, 2.0);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        for (int extreme = 0; extreme < width * height; ++extreme) {
            for (const double special : {0.0, 100.0}) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << ", element "
                                                  << extreme << " = " << special);
                set_work_rectangle(width, height);
                for (int x = 0; x < width; ++x) {
                    for (int y = 0; y < height; ++y) {
                        const bool chosen = x * height + y == extreme;
                        work_re_at(x, y) = chosen ? special : value(random);
                        work_im_at(x, y) = chosen ? 0.0 : value(random);
                    }
                }
                power_spectrum_to_slot(1, SpectrumScale::linear, find_power_extent());
                std::vector<std::uint8_t> without;
                for (int x = 0; x < width; ++x) {
                    for (int y = 0; y < height; ++y) without.push_back(slot_pixels[1][x][y]);
                }
                static RadialProfile profile;
                power_spectrum_to_slot(1, SpectrumScale::linear, find_power_extent(&profile));
                std::size_t i = 0;
                for (int x = 0; x < width; ++x) {
                    for (int y = 0; y < height; ++y) {
                        ASSERT_EQ(slot_pixels[1][x][y], without[i++]) << x << ", " << y;
                    }
                }
            }
        }
    }
}

// The grating (two periods across 256 pixels) puts its power, apart from the
// mean, into ring 2, with and without the window; the window takes the mean
// away. The spectrum step gathers the same profile as the step alone.
TEST(RadialProfile, GratingPeaksAtTheRingOfItsPeriod) {
    for (const SpectrumWindow window : {SpectrumWindow::none, SpectrumWindow::hann}) {
        SCOPED_TRACE(window == SpectrumWindow::hann ? "hann" : "no window");
        make_grating(0);
        run_dialogue("", [&] { load_work_from_slot(0, ImageShape::square, window); });
        fft_2d(FFT_FORWARD);
        // Gathered by the spectrum step on its way, the same bytes as on its own.
        static RadialProfile profile;
        power_spectrum_to_slot(1, SpectrumScale::logarithmic, find_power_extent(&profile));
        const std::string path = test_directory() + "/by_the_spectrum_step.csv";
        run_dialogue("", [&] { write_radial_profile(profile, path.c_str()); });
        const std::string gathered_on_the_way = read_file(path);
        const std::string path_alone = write_profile_of_work();
        EXPECT_EQ(gathered_on_the_way, read_file(path_alone));
        const std::vector<ProfileLine> rings = read_profile(path_alone);
        ASSERT_GT(rings.size(), 3U);
        std::size_t peak = 1;
        for (std::size_t r = 1; r < rings.size(); ++r) {
            if (rings[r].mean > rings[peak].mean) peak = r;
        }
        EXPECT_EQ(peak, 2U);
        if (window == SpectrumWindow::hann) {
            EXPECT_LT(rings[0].mean, 1e-6 * rings[2].mean);
        } else {
            EXPECT_GT(rings[0].mean, rings[2].mean);
        }
    }
}

// A profile that cannot be written ends the run with the writer's message, and
// leaves no file.
TEST(RadialProfile, FailedWriteStopsAndLeavesNothing) {
    set_work_rectangle(4, 4);
    static RadialProfile profile;
    gather_radial_profile(profile);
    const std::string path = test_directory() + "/missing/profile.csv";
    int status = 0;
    const std::string printed =
        run_dialogue("", status, [&] { write_radial_profile(profile, path.c_str()); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, MESSAGE_CANNOT_OPEN);
    EXPECT_FALSE(file_exists(path));
}
