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
    double std;
    long long pixels;
};

constexpr char RAW_HEADER[] = "ring,f_cycles_per_pixel,mean_raw,std_raw,pixels";

// The rings of a profile file of square pixels on the raw scale, after checking
// its header.
std::vector<ProfileLine> read_profile(const std::string& path) {
    std::istringstream text(read_file(path));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, RAW_HEADER);
    std::vector<ProfileLine> rings;
    while (std::getline(text, line)) {
        ProfileLine ring{};
        char end = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lld%c", &ring.ring, &ring.frequency,
                              &ring.mean, &ring.std, &ring.pixels, &end),
                  5)
            << line;
        rings.push_back(ring);
    }
    return rings;
}

// Runs the profile step on the work area as it is (to the corner unless asked
// otherwise); returns the file's path.
std::string write_profile_of_work(ProfileExtent extent = ProfileExtent::corner,
                                  const ProfileLayout& layout = {}, PixelSize pixel = PixelSize{}) {
    const std::string path = test_directory() + "/profile.csv";
    static RadialProfile profile;
    profile.pixel = pixel;
    profile.extent = extent;
    gather_radial_profile(profile);
    const std::string printed =
        run_dialogue("", [&] { write_radial_profile(profile, path.c_str(), layout); });
    EXPECT_EQ(printed, MESSAGE_PROFILE_DONE);
    return path;
}

void set_work_rectangle(int width, int height) {
    set_work_shape(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) work_re_at(x, y) = work_im_at(x, y) = 0.0;
    }
}

// Fills the work area's width x height shape with values of random sign and
// mantissa, their exponents from -spread to spread.
void fill_work_spanning_magnitudes(int width, int height, std::mt19937& random, int spread) {
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-spread, spread);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            work_re_at(x, y) = std::ldexp(mantissa(random), exponent(random));
            work_im_at(x, y) = std::ldexp(mantissa(random), exponent(random));
        }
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
        {2, 1, {3.0, 0.5}, "0,0,9,0,1\n1,0.5,0.25,0,1\n"},
        // x = 0 .. 3 show u = -2, -1, 0, 1: rings 2, 1, 0, 1; ring 1 holds 4 and 16.
        {4, 1, {1.0, 2.0, 3.0, 4.0}, "0,0,1,0,1\n1,0.25,10,6,2\n2,0.5,9,0,1\n"},
        {1, 3, {0.0, 1.0, 1.0}, "0,0,0,0,1\n1,0.3333333333333333,1,0,2\n"},
        // Ring 1: (-1, 0), (0, -1) and (-1, -1) (d = 1.41); 0.1 * 0.1 / 3 in doubles,
        // the deviations ((0.01 - m)^2 + m^2) + m^2.
        {2,
         2,
         {1.0, 0.1, 0.0, 0.0},
         "0,0,1,0,1\n1,0.5,0.003333333333333334,0.0047140452079103175,3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        set_work_rectangle(c.width, c.height);
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) {
                work_re_at(x, y) = c.re[static_cast<std::size_t>(x * c.height + y)];
            }
        }
        EXPECT_EQ(read_file(write_profile_of_work()), std::string(RAW_HEADER) + "\n" + c.text);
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

// The mean and the standard deviation of every ring against a plain evaluation of the rule
// (the vector loops of the product must give its bits): the pixels
// (+-u, +-v) of each |u| and |v| summed as the group
// (p(-u,-v) + p(-u,v)) + (p(u,-v) + p(u,v)), absent or repeated pixels left out,
// the groups added to the ring's sum in the order |u| outer, |v| inner. The
// values span many magnitudes, so that any other order of the additions shows
// in the last bits of some ring.
TEST(RadialProfile, MeansAddTheGroupsInTheirOrder) {
    const int shapes[][2] = {{1, 1}, {1, 8},   {7, 1},   {2, 2},    {5, 4},
                             {6, 9}, {37, 20}, {64, 64}, {100, 27}, {128, 255}};
    std::mt19937 random(7);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        set_work_rectangle(width, height);
        fill_work_spanning_magnitudes(width, height, random, 20);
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
        // The second pass: the squared deviations from the ring's mean in the same groups and
        // order, a pixel left out adding nothing.
        std::vector<double> deviations(sums.size(), 0.0);
        for (int u = 0; u <= width / 2; ++u) {
            for (int v = 0; v <= height / 2; ++v) {
                const auto r = static_cast<std::size_t>(profile_ring(u, v, width, height));
                const double m = sums[r] / static_cast<double>(counts[r]);
                const auto e = [&](int fu, int fv) {
                    const double d = power(fu, fv) - m;
                    return d * d;
                };
                double pair[2] = {0.0, 0.0};
                for (int side = 0; side < 2; ++side) {
                    const int su = side == 0 ? -u : u;
                    if (!exists(su, width) || (side == 0 && u == 0)) continue;
                    const bool minus = exists(-v, height) && v != 0;
                    const bool plus = exists(v, height);
                    pair[side] = (minus ? e(su, -v) : 0.0) + (plus ? e(su, v) : 0.0);
                }
                deviations[r] = deviations[r] + (pair[0] + pair[1]);
            }
        }
        const std::vector<ProfileLine> rings = read_profile(write_profile_of_work());
        ASSERT_EQ(rings.size(), sums.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            EXPECT_EQ(rings[r].pixels, counts[r]) << "ring " << r;
            EXPECT_EQ(rings[r].mean, sums[r] / static_cast<double>(counts[r])) << "ring " << r;
            EXPECT_EQ(rings[r].std, std::sqrt(deviations[r] / static_cast<double>(counts[r])))
                << "ring " << r;
        }
    }
}

// The standard deviation of every ring against a plain evaluation in long
// double: every pixel by the rule for one frequency, the mean, then the mean of
// the squared deviations. The values span several magnitudes.
TEST(RadialProfile, StandardDeviationOfEveryRing) {
    const int shapes[][2] = {{1, 1}, {2, 2}, {5, 4}, {6, 9}, {37, 20}, {64, 64}, {100, 27}};
    std::mt19937 random(17);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        set_work_rectangle(width, height);
        fill_work_spanning_magnitudes(width, height, random, 6);
        std::vector<std::vector<long double>> members;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const int u = x < width - width / 2 ? x : x - width;
                const int v = y < height - height / 2 ? y : y - height;
                const auto r = static_cast<std::size_t>(profile_ring(u, v, width, height));
                if (members.size() <= r) members.resize(r + 1);
                const long double re = work_re_at(x, y);
                const long double im = work_im_at(x, y);
                members[r].push_back(re * re + im * im);
            }
        }
        const std::vector<ProfileLine> rings = read_profile(write_profile_of_work());
        ASSERT_EQ(rings.size(), members.size());
        for (std::size_t r = 0; r < rings.size(); ++r) {
            long double sum = 0.0L;
            for (const long double p : members[r]) sum += p;
            const long double mean = sum / static_cast<long double>(members[r].size());
            long double squares = 0.0L;
            for (const long double p : members[r]) squares += (p - mean) * (p - mean);
            const long double std =
                std::sqrt(squares / static_cast<long double>(members[r].size()));
            EXPECT_NEAR(rings[r].std, static_cast<double>(std), 1e-12 * static_cast<double>(mean))
                << "ring " << r;
        }
    }
}

// --rmax=nyquist (the default) ends the file at the last ring wholly inside
// the band of both axes, L/2 (L the longer side), worked out by hand; the lines
// it keeps are those of --rmax=corner.
TEST(RadialProfile, NyquistCutOfSmallShapes) {
    struct Case {
        int width, height, nyquist, corner;
    };
    const Case cases[] = {
        {1, 1, 0, 0},     {2, 1, 1, 1},
        {1, 6, 3, 3},     {4, 4, 2, 3},  // corner (-2, -2): sqrt 8 = 2.83
        {5, 5, 2, 3},                    // corner (2, 2)
        {3, 5, 2, 3},                    // L = 5; corner a = 5/3, b = 2: 2.60
        {8, 4, 4, 6},                    // corner a = 4, b = 4: 5.66
        {37, 20, 18, 26},                // corner a = 18, b = 18.5: 25.8
        {9, 1, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        set_work_rectangle(c.width, c.height);
        work_re_at(0, 0) = 1.0;
        const std::string corner = read_file(write_profile_of_work());
        const std::string nyquist = read_file(write_profile_of_work(ProfileExtent::nyquist));
        const std::vector<ProfileLine> corner_rings = read_profile(write_profile_of_work());
        ASSERT_EQ(corner_rings.back().ring, c.corner);
        const std::vector<ProfileLine> nyquist_rings =
            read_profile(write_profile_of_work(ProfileExtent::nyquist));
        ASSERT_EQ(nyquist_rings.back().ring, c.nyquist);
        EXPECT_EQ(nyquist_rings.size(), static_cast<std::size_t>(c.nyquist + 1));
        EXPECT_EQ(corner.substr(0, nyquist.size()), nyquist);
    }
}

// Pixels that are not square: rings of the physical frequencies, scaled to the
// longer physical side (its own axis steps by 1), the frequency in cycles per
// unit r / max(W dx, H dy) and no column in cycles per pixel; the values on a
// scale are the raw ones times factor / divisor. Worked out by hand for 4 x 4
// pixels of 1 x 2 (a = 2u, b = v) and 2 x 4 pixels of 3 x 1 (a = u, b = 1.5 v).
TEST(RadialProfile, RingsOfPixelsThatAreNotSquare) {
    struct Case {
        int width, height;
        PixelSize pixel;
        const char* text;
    };
    const Case cases[] = {
        // Every power 1: ring 0 (0, 0); ring 1 (0, +-1); ring 2 (0, -2), (+-1, 0) and
        // (+-1, +-1) (d = sqrt 5); the band ends at (8 / 2) / 2 = ring 2, the corner
        // (-2, -2) at sqrt 20, ring 4.
        {4,
         4,
         {1.0, 2.0},
         "ring,f_cycles_per_mm,mean_density,std_density,pixels\n"
         "0,0,0.125,0,1\n1,0.125,0.125,0,2\n2,0.25,0.125,0,7\n"},
        // sx = 6, sy = 4: a = u, b = (v * 6) / 4. Ring 0 (0, 0), ring 1 (-1, 0),
        // ring 2 (0, +-1) at 1.5 and (-1, +-1) at 1.80; the band ends at
        // (6 / 3) / 2 = ring 1.
        {2,
         4,
         {3.0, 1.0},
         "ring,f_cycles_per_mm,mean_density,std_density,pixels\n"
         "0,0,0.375,0,1\n1,0.16666666666666666,0.375,0,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        set_work_rectangle(c.width, c.height);
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) work_re_at(x, y) = 1.0;
        }
        ProfileLayout layout;
        layout.scale = PowerScale::density;
        // The density of a run without a window: dx dy / (W H).
        layout.scaling =
            power_scaling(PowerScale::density,
                          WindowSums{static_cast<double>(c.width), static_cast<double>(c.height),
                                     static_cast<double>(c.width), static_cast<double>(c.height)},
                          c.pixel);
        layout.physical = true;
        layout.unit = "mm";
        EXPECT_EQ(read_file(write_profile_of_work(ProfileExtent::nyquist, layout, c.pixel)),
                  c.text);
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
        profile.extent = ProfileExtent::corner;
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
