#include "powerspec/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "image_slots/pgm_file.h"
#include "ripplegen/grating.h"
#include "tests/oracles/literal_fft.h"
#include "tests/oracles/reference_spectrum.h"
#include "tests/test_support.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"

namespace {

// A plane of bytes of that side: a plane of two-byte samples that an earlier test of the same
// process left in the slot would otherwise be the one the load reads.
void set_square_slot(int slot, int side) {
    EXPECT_TRUE(set_slot_shape(slot, side, side));
}

std::vector<std::uint8_t> slot_raster(int slot) {
    std::vector<std::uint8_t> raster;
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) raster.push_back(slot_pixels[slot][x][y]);
    }
    return raster;
}

// Makes slot 0 the side x side image `raster` (raster order).
void set_slot_image(int side, const std::vector<std::uint8_t>& raster) {
    set_square_slot(0, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            slot_pixels[0][x][y] = raster[static_cast<std::size_t>(y * side + x)];
        }
    }
}

// The program's steps on slot 0: loaded into the work area, transformed by fft_2d and written
// into slot 1 on `scale`; returns slot 1's raster.
std::vector<std::uint8_t> spectrum_of_slot_image(SpectrumScale scale) {
    run_dialogue("", [] { load_work_from_slot(0); });
    fft_2d(FFT_FORWARD);
    power_spectrum_to_slot(1, scale);
    return slot_raster(1);
}

// Grey values of scaled powers before truncation, truncated as the spectrum step does.
std::vector<std::uint8_t> truncated(const std::vector<double>& scaled) {
    std::vector<std::uint8_t> grey;
    for (const double v : scaled)
        grey.push_back(static_cast<std::uint8_t>(static_cast<std::int32_t>(v)));
    return grey;
}

}  // namespace

TEST(LoadWork, CopiesASquareSlotAsRealParts) {
    set_square_slot(0, 4);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) slot_pixels[0][x][y] = static_cast<std::uint8_t>(10 * x + y);
    }
    fill_work_area(8, 7.0, 7.0);
    const std::string printed = run_dialogue("", [] { load_work_from_slot(0); });
    EXPECT_EQ(printed, MESSAGE_SOURCE_DATA);
    EXPECT_EQ(work_width, 4);
    EXPECT_EQ(work_height, 4);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(work_re_at(x, y), 10.0 * x + y);
            EXPECT_EQ(std::signbit(work_im_at(x, y)), false);
            EXPECT_EQ(work_im_at(x, y), 0.0);
        }
    }
    EXPECT_TRUE(marks_around_work_shape_intact(7.0));  // outside the side: untouched
}

TEST(LoadWork, RefusesANonSquareSlotAndTouchesNothing) {
    slot_width[0] = 256;
    slot_height[0] = 128;
    fill_work_area(2, 5.0, 5.0);
    int status = 0;
    const std::string printed = run_dialogue("", status, [] { load_work_from_slot(0); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, MESSAGE_NOT_SQUARE);
    EXPECT_EQ(work_width, 2);
    EXPECT_EQ(work_height, 2);
    EXPECT_EQ(work_re_at(0, 0), 5.0);
}

TEST(PowerSpectrum, CentringAndScaling) {
    // Powers 0, 1, 4, 9 along u at v = 0 show truncation (28.3 -> 28, 113.3 -> 113).
    fill_work_area(4, 0.0, 0.0);
    for (int u = 0; u < 4; ++u) work_re_at(u, 0) = u;
    work_im_at(3, 1) = -3.0;  // power 9 at (3, 1)
    set_square_slot(1, 9);
    slot_pixels[1][5][5] = 99;
    power_spectrum_to_slot(1);
    EXPECT_EQ(slot_width[1], 4);
    EXPECT_EQ(slot_height[1], 4);
    // Frequency u appears at x = (u + 2) mod 4, v at y = (v + 2) mod 4.
    const std::vector<std::uint8_t> expected = {
        0,   0,   0, 0,   // y = 0: v = 2
        0,   0,   0, 0,   // y = 1: v = 3
        113, 255, 0, 28,  // y = 2: v = 0: u = 2, 3, 0, 1
        0,   255, 0, 0,   // y = 3: v = 1: u = 3 at x = 1
    };
    EXPECT_EQ(slot_raster(1), expected);
    EXPECT_EQ(slot_pixels[1][5][5], 99);  // outside the square: untouched
}

TEST(PowerSpectrum, FlatAndTinySpectraAreBlack) {
    for (const int side : {1, 2, 4, 64}) {
        SCOPED_TRACE(side);
        fill_work_area(side, 3.0, -4.0);
        set_square_slot(1, side);
        slot_pixels[1][0][0] = 1;
        power_spectrum_to_slot(1);
        EXPECT_EQ(slot_raster(1),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(side * side), 0));
    }
}

// One bright pixel anywhere, the origin included, has a transform of the same
// magnitude everywhere: an exactly flat power spectrum, whose rounding residues
// must not be stretched into a picture, whatever the side and whichever
// transform ran.
TEST(PowerSpectrum, OneBrightPixelIsBlackForEverySide) {
    struct Case {
        int side;
        int x;
        int y;
        std::uint8_t grey;
    };
    std::vector<Case> cases;
    for (const int side : {2, 7, 13, 64, 100, 255, 257, 1279}) cases.push_back({side, 0, 0, 200});
    for (const int side : {8, 256, 512, 1024, 1000, 1279}) {
        cases.push_back({side, 1, 0, 255});
        cases.push_back({side, side / 3, side - 1, 255});
        cases.push_back({side, side - 2, side / 2, 255});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        set_square_slot(0, c.side);
        for (int x = 0; x < c.side; ++x) std::memset(slot_pixels[0][x], 0, IMAGE_SIDE_MAX);
        slot_pixels[0][c.x][c.y] = c.grey;
        const std::vector<std::uint8_t> black(static_cast<std::size_t>(c.side * c.side), 0);
        EXPECT_EQ(spectrum_of_slot_image(SpectrumScale::linear), black);
        power_spectrum_to_slot(1, SpectrumScale::logarithmic);  // of the same transform
        EXPECT_EQ(slot_raster(1), black);
    }
}

// The flat rule sits between the transform's rounding (a spread of powers of
// about 1e-14 of the largest) and the least real structure of an 8-bit image.
TEST(PowerSpectrum, FlatRulePinnedFromBothSides) {
    // Every power 1e6 but one, lowered by `spread` of it.
    auto spread_work_area = [](double spread) {
        fill_work_area(8, 1000.0, 0.0);
        work_re_at(3, 5) = 1000.0 * (1.0 - spread / 2.0);
    };
    // The lowered power at (3, 5) shows at pixel (7, 1).
    std::vector<std::uint8_t> one_dark(64, 255);
    one_dark[1 * 8 + 7] = 0;
    const std::vector<std::uint8_t> black(64, 0);
    struct Case {
        const char* name;
        double spread;
        const std::vector<std::uint8_t>* expected;
    };
    const Case synthetic[] = {
        {"spread 1e-13: rounding, black", 1e-13, &black},
        {"spread 5e-12: within the accuracy, black", 5e-12, &black},
        {"spread 2e-11: beyond the accuracy, scaled", 2e-11, &one_dark},
        {"spread 1e-9: scaled", 1e-9, &one_dark},
    };
    for (const Case& c : synthetic) {
        SCOPED_TRACE(c.name);
        spread_work_area(c.spread);
        power_spectrum_to_slot(1);
        EXPECT_EQ(slot_raster(1), *c.expected);
        power_spectrum_to_slot(1, SpectrumScale::logarithmic);  // the same decision
        EXPECT_EQ(slot_raster(1), *c.expected);
    }

    // One pixel 255 and one pixel 1: powers from 254^2 to 256^2, a spread of
    // 1.6%; shown as the literal arithmetic scales it.
    for (const int side : {8, 256}) {
        SCOPED_TRACE("pixels 255 and 1 at side " + std::to_string(side));
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(side * side), 0);
        raster[static_cast<std::size_t>(2 * side + 1)] = 255;
        raster[static_cast<std::size_t>(side * side - 3)] = 1;
        const std::vector<std::uint8_t> expected =
            truncated(centred_scaled(literal_power(side, raster), side));
        set_slot_image(side, raster);
        EXPECT_EQ(spectrum_of_slot_image(SpectrumScale::linear), expected);
        EXPECT_NE(expected, std::vector<std::uint8_t>(raster.size(), 0));
    }
}

namespace {

// Checks the spectrum image in slot 1 against the long-double oracle of the
// log view. A byte may differ from the truncated oracle only where the oracle
// lies within 1e-9 of a grey level, where the last bits of a double decide.
void expect_log_view_of(int side, const std::vector<std::uint8_t>& raster) {
    const std::vector<long double> wanted = centred_log_scaled(direct_power(side, raster), side);
    const std::vector<std::uint8_t> got = slot_raster(1);
    ASSERT_EQ(got.size(), wanted.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int low = static_cast<int>(std::floor(wanted[i] - 1e-9L));
        const int high = std::min(255, static_cast<int>(std::floor(wanted[i] + 1e-9L)));
        if (got[i] >= low && got[i] <= high) continue;
        if (mismatches++ < 5) {
            ADD_FAILURE() << "pixel " << i % static_cast<std::size_t>(side) << ","
                          << i / static_cast<std::size_t>(side) << ": " << int{got[i]} << " for "
                          << static_cast<double>(wanted[i]);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

// The log view of images with structure at every scale (noise, a disc on a
// ramp, the grating with its empty frequencies) against log1p of long-double
// powers from an exact DFT.
TEST(PowerSpectrum, LogViewMatchesALongDoubleOracle) {
    std::mt19937 random(2024);
    struct Case {
        const char* name;
        int side;
        std::function<int(int, int)> pixel;
    };
    const Case cases[] = {
        {"noise 2", 2, [&](int, int) { return static_cast<int>(random() % 256); }},
        {"noise 8", 8, [&](int, int) { return static_cast<int>(random() % 256); }},
        {"noise 15", 15, [&](int, int) { return static_cast<int>(random() % 256); }},
        {"disc on a ramp 64", 64,
         [](int x, int y) {
             const int dx = x - 40, dy = y - 22;
             return dx * dx + dy * dy < 150 ? 230 : 2 * x + y / 2;
         }},
        {"disc on a ramp 100", 100,
         [](int x, int y) {
             const int dx = x - 37, dy = y - 61;
             return dx * dx + dy * dy < 400 ? 20 : 100 + x;
         }},
#ifdef EMULATED_SUITE
        // Under qemu-user (long double in software) one period of the grating, its first 128
        // columns, in place of the whole grating.
        {"grating 128", 128,
#else
        {"grating 256", 256,
#endif
         [](int x, int) {
             return static_cast<int>(correctly_rounded_sin(grating_angle(x, 0)) * 128.0 + 128.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(c.side * c.side));
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                raster[static_cast<std::size_t>(y * c.side + x)] =
                    static_cast<std::uint8_t>(std::clamp(c.pixel(x, y), 0, 255));
            }
        }
        set_slot_image(c.side, raster);
        spectrum_of_slot_image(SpectrumScale::logarithmic);
        expect_log_view_of(c.side, raster);
    }
}

// Powers of every magnitude, from 0 and subnormals to beyond the largest an
// image gives, each grey level against log1p of the power computed on its own.
TEST(PowerSpectrum, LogViewOfPowersOfEveryMagnitude) {
    struct Case {
        const char* name;
        double smallest_exponent;  // of the largest real part, in powers of ten
        double largest_exponent;
    };
    const Case cases[] = {
        {"0 and subnormal to 1e20", -170.0, 10.0},
        {"1e-3 to 1e9", -1.5, 4.5},
        {"a narrow range near 1", -0.01, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_work_area(64, 0.0, 0.0);
        for (int x = 0; x < 64; ++x) {
            for (int y = 0; y < 64; ++y) {
                const double t = (x * 64 + y) / 4095.0;
                work_re_at(x, y) = std::pow(
                    10.0, c.smallest_exponent + t * (c.largest_exponent - c.smallest_exponent));
                work_im_at(x, y) = y % 3 == 0 ? 0.0 : work_re_at(x, y) / 3.0;
            }
        }
        work_re_at(5, 7) = 0.0;
        work_im_at(5, 7) = 0.0;
        std::vector<double> log_power;
        for (const double p : work_area_power(64)) log_power.push_back(correctly_rounded_log1p(p));
        power_spectrum_to_slot(1, SpectrumScale::logarithmic);
        EXPECT_EQ(slot_raster(1), truncated(centred_scaled(log_power, 64)));
    }
}

// The log view at the edges of its grey levels: for each level, the powers just
// below and at the smallest power that reaches it, found by bisection on the
// literal formula. A level search that lands one power off fails here.
TEST(PowerSpectrum, LogViewAtEveryLevelBoundary) {
    constexpr int side = 32;
    const double smallest = 3.0;  // real parts; the powers run from 9 to 1e16
    const double largest = 1.0e8;
    const double low = correctly_rounded_log1p(smallest * smallest);
    const double span = correctly_rounded_log1p(largest * largest) - low;
    const auto level = [&](double re) {
        return static_cast<std::int32_t>(((correctly_rounded_log1p(re * re) - low) / span) * 255.0);
    };
    std::vector<double> values = {smallest, largest};
    for (int k = 1; k <= PIXEL_MAX; ++k) {
        double below = smallest;
        double at = largest;
        if (level(below) >= k) continue;
        while (std::nextafter(below, at) < at) {
            const double middle = below + (at - below) / 2.0;
            if (!(middle > below && middle < at)) break;
            (level(middle) >= k ? at : below) = middle;
        }
        values.insert(values.end(),
                      {std::nextafter(below, 0.0), below, at, std::nextafter(at, 2.0 * largest)});
    }
    ASSERT_LE(values.size(), static_cast<std::size_t>(side * side));
    fill_work_area(side, smallest, 0.0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        work_re_at(static_cast<int>(i / side), static_cast<int>(i % side)) = values[i];
    }
    power_spectrum_to_slot(1, SpectrumScale::logarithmic);
    const int half = side / 2;
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const int u = x < half ? x + half : x - half;
            const int v = y < half ? y + half : y - half;
            ASSERT_EQ(int{slot_pixels[1][x][y]}, level(work_re_at(u, v)))
                << "pixel " << x << "," << y;
        }
    }
}

// The slots hold sides up to 65535; a longer side of the work area (reachable
// only through the interface) or an empty one leaves the slot as it was.
TEST(PowerSpectrum, SideBeyondTheSlotsLeavesTheSlotAlone) {
    struct Shape {
        int width;
        int height;
    };
    for (const Shape shape :
         {Shape{0, 0}, Shape{SPECTRUM_SIDE_MAX + 1, 1}, Shape{1, SPECTRUM_SIDE_MAX + 1}}) {
        SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height);
        ASSERT_TRUE(set_work_shape(shape.width, shape.height));
        for (int x = 0; x < shape.width; ++x) {
            for (int y = 0; y < shape.height; ++y) {
                work_re_at(x, y) = x + y == 0 ? 50.0 : 1.0;
                work_im_at(x, y) = 2.0;
            }
        }
        set_square_slot(1, 3);
        slot_pixels[1][0][0] = 42;
        slot_pixels[1][IMAGE_SIDE_MAX - 1][IMAGE_SIDE_MAX - 1] = 43;
        power_spectrum_to_slot(1);
        EXPECT_EQ(slot_width[1], 3);
        EXPECT_EQ(slot_height[1], 3);
        EXPECT_EQ(slot_pixels[1][0][0], 42);
        EXPECT_EQ(slot_pixels[1][IMAGE_SIDE_MAX - 1][IMAGE_SIDE_MAX - 1], 43);
    }
}

// The fast transform and the spectrum step together give the bytes of the
// literal transform and the plainly computed spectrum, on both scales.
TEST(PowerSpectrum, MatchesTheLiteralArithmeticOnWholeImages) {
    std::mt19937 random(12345);
    for (const int side : {1, 2, 4, 8, 16, 32, 64, 128, 256, 1024}) {
        SCOPED_TRACE(side);
        set_square_slot(0, side);
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) {
                // Low-contrast noise over a ramp, so that many pixels are neither 0 nor 255.
                slot_pixels[0][x][y] = static_cast<std::uint8_t>(
                    static_cast<unsigned>((x * 3 + y) % 200) + random() % 56);
            }
        }
        run_dialogue("", [] { load_work_from_slot(0); });
        literal_fft_2d(FFT_FORWARD);
        const std::vector<double> power = work_area_power(side);
        std::vector<double> log_power;
        for (const double p : power) log_power.push_back(correctly_rounded_log1p(p));
        EXPECT_EQ(spectrum_of_slot_image(SpectrumScale::linear),
                  truncated(centred_scaled(power, side)));
        power_spectrum_to_slot(1, SpectrumScale::logarithmic);
        EXPECT_EQ(slot_raster(1), truncated(centred_scaled(log_power, side)));
    }
}

TEST(PowerSpectrum, ConstantImagePutsAllPowerAtTheCentre) {
    for (const int side : {2, 8, 256}) {
        SCOPED_TRACE(side);
        set_square_slot(0, side);
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) slot_pixels[0][x][y] = 77;
        }
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(side * side), 0);
        expected[static_cast<std::size_t>((side / 2) * side + side / 2)] = 255;
        EXPECT_EQ(spectrum_of_slot_image(SpectrumScale::linear), expected);
    }
}

// Whole runs of the program: dialogue, exit status and output file.
class PowerspecRun : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_POSIX_SHELL();
        dir_ = test_directory();
    }

    ProcessResult run(const std::string& input) { return run_program(POWERSPEC_PATH, dir_, input); }

    // The input prompt and what the reader prints after it for a good file.
    static std::string read_messages(int width, int height) {
        return PROMPT_INPUT_FILE + read_report(width, height);
    }

    std::string dir_;
};

TEST_F(PowerspecRun, SpectrumOfTheGrating) {
    ASSERT_EQ(run_program(RIPPLEGEN_PATH, dir_, "grating.pgm\n").status, 0);
    const ProcessResult result = run("grating.pgm\nspectrum.pgm\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, read_messages(256, 256) + MESSAGE_SOURCE_DATA + PROMPT_OUTPUT_FILE +
                                 MESSAGE_WRITE_DONE);
    std::string expected = pgm_bytes(256, 256, std::vector<std::uint8_t>(256 * 256, 0));
    const std::size_t raster = expected.size() - 256 * 256;
    expected[raster + 128 * 256 + 128] = static_cast<char>(255);
    expected[raster + 128 * 256 + 126] = 64;
    expected[raster + 128 * 256 + 130] = 64;
    EXPECT_EQ(read_file(dir_ + "/spectrum.pgm"), expected);
}

TEST_F(PowerspecRun, OnePixelImageAndTheSameNameTwice) {
    write_file(dir_ + "/one.pgm", pgm_bytes(1, 1, {200}));
    const ProcessResult result = run("one.pgm one.pgm\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              read_messages(1, 1) + MESSAGE_SOURCE_DATA + PROMPT_OUTPUT_FILE + MESSAGE_WRITE_DONE);
    EXPECT_EQ(read_file(dir_ + "/one.pgm"), pgm_bytes(1, 1, {0}));
}

TEST_F(PowerspecRun, BadInputStopsBeforeAnyOutputFile) {
    write_file(dir_ + "/wide.pgm", pgm_bytes(256, 128, std::vector<std::uint8_t>(256 * 128, 9)));
    write_file(dir_ + "/cut.pgm", pgm_bytes(4, 4, {1, 2, 3}));
    struct Case {
        const char* input;
        std::string printed;
    };
    std::filesystem::create_directory(dir_ + "/folder");
    const Case cases[] = {
        {"wide.pgm out.pgm\n", read_messages(256, 128) + MESSAGE_NOT_SQUARE},
        {"folder out.pgm\n", std::string(PROMPT_INPUT_FILE) + MESSAGE_CANNOT_READ},
        {"absent.pgm out.pgm\n", std::string(PROMPT_INPUT_FILE) + MESSAGE_NO_SUCH_FILE},
        {"cut.pgm out.pgm\n", PROMPT_INPUT_FILE + echo_lines(4, 4) + MESSAGE_RASTER_CUT},
        {"", std::string(PROMPT_INPUT_FILE) + MESSAGE_NAME_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProcessResult result = run(c.input);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.printed);
        EXPECT_FALSE(file_exists(dir_ + "/out.pgm"));
    }
}

// For an odd side every frequency is shown once: the zero frequency at
// (N/2, N/2), the negative frequencies before it.
TEST(PowerSpectrum, OddSideShowsEveryFrequencyOnce) {
    // N = 3: the power of frequency (u, v) is (3u + v)^2, but 81 at (0, 0).
    fill_work_area(3, 0.0, 0.0);
    for (int u = 0; u < 3; ++u) {
        for (int v = 0; v < 3; ++v) work_re_at(u, v) = 3 * u + v;
    }
    work_re_at(0, 0) = 9.0;
    power_spectrum_to_slot(1);
    // Columns x = 0, 1, 2 show u = 2 (that is -1), 0, 1; rows likewise.
    const std::vector<std::uint8_t> expected = {
        200, 9,   76,  // v = 2: (2,2) (0,2) (1,2)
        111, 255, 25,  // v = 0: (2,0) (0,0) (1,0)
        153, 0,   47,  // v = 1: (2,1) (0,1) (1,1)
    };
    EXPECT_EQ(slot_raster(1), expected);
}

// Sides that are not powers of two run end to end with the normal dialogue; the
// result is the spectrum of an exact DFT.
TEST_F(PowerspecRun, SidesThatAreNotPowersOfTwo) {
    std::mt19937 random(99);
    // Under qemu-user (EMULATED_SUITE, long double in software) the prime 101 in place of 257.
#ifdef EMULATED_SUITE
    const int sides[] = {3, 5, 15, 100, 101};
#else
    const int sides[] = {3, 5, 15, 100, 257};
#endif
    for (const int side : sides) {
        SCOPED_TRACE(side);
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(side * side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // A wave of one period across, plus noise: strong peaks beside the centre.
                const double wave = 60.0 * correctly_rounded_cos(6.283185307179586 * x / side);
                raster[static_cast<std::size_t>(y * side + x)] =
                    static_cast<std::uint8_t>(120.0 + wave + static_cast<double>(random() % 60));
            }
        }
        write_file(dir_ + "/in.pgm", pgm_bytes(side, side, raster));
        const ProcessResult result = run("in.pgm out.pgm\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, read_messages(side, side) + MESSAGE_SOURCE_DATA +
                                     PROMPT_OUTPUT_FILE + MESSAGE_WRITE_DONE);
        expect_spectrum_file(read_file(dir_ + "/out.pgm"), side, raster);
    }
}

TEST_F(PowerspecRun, ConstantImageOfAnOddSide) {
    for (const int side : {1, 3, 255, 1279}) {
        SCOPED_TRACE(side);
        const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        write_file(dir_ + "/flat.pgm",
                   pgm_bytes(side, side, std::vector<std::uint8_t>(count, 201)));
        ASSERT_EQ(run("flat.pgm out.pgm\n").status, 0);
        std::vector<std::uint8_t> expected(count, 0);
        if (side > 1) expected[static_cast<std::size_t>((side / 2) * side + side / 2)] = 255;
        EXPECT_EQ(read_file(dir_ + "/out.pgm"), pgm_bytes(side, side, expected));
    }
}

// A rectangle with --any-image: copied as it is; a constant one loses everything
// to its mean with the window, exactly.
TEST(LoadWork, AnyShapeTakesARectangle) {
    ASSERT_TRUE(set_slot_shape(0, 5, 3));
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 3; ++y) slot_pixels[0][x][y] = static_cast<std::uint8_t>(10 * x + y);
    }
    fill_work_area(8, 7.0, 7.0);
    EXPECT_EQ(run_dialogue("", [] { load_work_from_slot(0, ImageShape::any); }),
              MESSAGE_SOURCE_DATA);
    EXPECT_EQ(work_width, 5);
    EXPECT_EQ(work_height, 3);
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(work_re_at(x, y), 10.0 * x + y);
            EXPECT_EQ(work_im_at(x, y), 0.0);
        }
    }
    EXPECT_TRUE(marks_around_work_shape_intact(7.0));

    fill_slot(0, 77);
    run_dialogue("", [] { load_work_from_slot(0, ImageShape::any, SpectrumWindow::hann); });
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 3; ++y) ASSERT_EQ(work_re_at(x, y), 0.0) << x << ", " << y;
    }
}

// The window against the formula in long double: ((p - mean) * w_W(x)) * w_H(y),
// w_N(n) = 1/2 - 1/2 cos(2 pi n / N) (w_1 = 1: a single column or row is not
// blanked), mean the exact mean.
TEST(LoadWork, HannWindowMatchesALongDoubleEvaluation) {
    const int shapes[][2] = {{6, 4}, {5, 7}, {1, 3}, {16, 1}, {16, 9}, {640, 3}};
    std::mt19937 random(64);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        ASSERT_TRUE(set_slot_shape(0, width, height));
        long double sum = 0.0L;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                slot_pixels[0][x][y] = static_cast<std::uint8_t>(random() % 256);
                sum += slot_pixels[0][x][y];
            }
        }
        run_dialogue("", [] { load_work_from_slot(0, ImageShape::any, SpectrumWindow::hann); });
        const long double mean = sum / (static_cast<long double>(width) * height);
        const long double two_pi = 2.0L * 3.141592653589793238462643383279502884L;
        const auto window = [two_pi](int n, int length) {
            return length == 1 ? 1.0L : 0.5L - 0.5L * std::cos(two_pi * n / length);
        };
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const long double expected =
                    (slot_pixels[0][x][y] - mean) * window(x, width) * window(y, height);
                ASSERT_LE(std::fabs(static_cast<long double>(work_re_at(x, y)) - expected), 1e-13L)
                    << x << ", " << y;
                ASSERT_EQ(work_im_at(x, y), 0.0);
            }
        }
    }
}

// The windowed values bit for bit as documented, each step one rounded double operation: the
// mean as the exact sum over W * H, w_N(n) = 0.5 - 0.5 * cos(hann_window_angle(n, N)) with the
// correctly rounded cos (w_1 = 1), then ((p - m) * w_W(x)) * w_H(y) in this order; another
// grouping, such as (p - m) * (w_W(x) * w_H(y)), changes the last bits of some values.
TEST(LoadWork, HannWindowBitsFollowTheDocumentedOrder) {
    const int shapes[][2] = {{6, 4}, {5, 7}, {1, 3}, {16, 1}, {37, 20}, {64, 64}, {640, 3}};
    std::mt19937 random(65);
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        ASSERT_TRUE(set_slot_shape(0, width, height));
        std::int64_t sum = 0;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                slot_pixels[0][x][y] = static_cast<std::uint8_t>(random() % 256);
                sum += slot_pixels[0][x][y];
            }
        }
        run_dialogue("", [] { load_work_from_slot(0, ImageShape::any, SpectrumWindow::hann); });
        const double mean = static_cast<double>(sum) / static_cast<double>(width * height);
        const auto window = [](int n, int length) {
            return length == 1 ? 1.0
                               : 0.5 - 0.5 * correctly_rounded_cos(hann_window_angle(n, length));
        };
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const double centred = static_cast<double>(slot_pixels[0][x][y]) - mean;
                const double expected = (centred * window(x, width)) * window(y, height);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(work_re_at(x, y)),
                          std::bit_cast<std::uint64_t>(expected))
                    << x << ", " << y << ": " << work_re_at(x, y) << " for " << expected;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(work_im_at(x, y)), 0U) << x << ", " << y;
            }
        }
    }
}

// Each axis is centred on its own: the zero frequency at (W/2, H/2), the
// negative frequencies before it. One frequency carries power; where it shows,
// worked out by hand.
TEST(PowerSpectrum, RectanglesCentreEachAxis) {
    struct Case {
        int width, height, u, v, x, y;
    };
    const Case cases[] = {
        {4, 3, 1, 2, 3, 0},  // v = 2 is -1 for H = 3
        {3, 4, 2, 1, 0, 3},  // u = 2 is -1 for W = 3
        {5, 2, 0, 0, 2, 1}, {1, 6, 0, 5, 0, 2}, {6, 1, 3, 0, 0, 0}, {8, 5, 7, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        set_work_shape(c.width, c.height);
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) work_re_at(x, y) = work_im_at(x, y) = 0.0;
        }
        work_im_at(c.u, c.v) = 3.0;
        power_spectrum_to_slot(1);
        ASSERT_EQ(slot_width[1], c.width);
        ASSERT_EQ(slot_height[1], c.height);
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) {
                EXPECT_EQ(slot_pixels[1][x][y], x == c.x && y == c.y ? 255 : 0) << x << ", " << y;
            }
        }
    }
}

// Whole runs with --any-image: a constant rectangle shows its mean alone at
// (W/2, H/2), on both scales; a wave along y of k periods across the height
// shows at (W/2, H/2 +- k) with the window.
TEST_F(PowerspecRun, RectanglesWithAnyShape) {
    const int shapes[][2] = {{7, 3}, {1, 5}, {640, 480}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        write_file(dir_ + "/flat.pgm",
                   pgm_bytes(width, height, std::vector<std::uint8_t>(count, 90)));
        std::vector<std::uint8_t> expected(count, 0);
        expected[static_cast<std::size_t>((height / 2) * width + width / 2)] = 255;
        for (const char* scale : {"--any-image", "--log"}) {
            std::vector<std::string> arguments = {"--any-image", "flat.pgm", "out.pgm"};
            if (std::string(scale) == "--log") arguments.push_back("--log");
            const ProcessResult result = run_program(POWERSPEC_PATH, dir_, "", "", arguments);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read_file(dir_ + "/out.pgm"), pgm_bytes(width, height, expected));
        }
    }
    const int width = 12;
    const int height = 20;
    const int k = 3;
    std::vector<std::uint8_t> raster;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            raster.push_back(static_cast<std::uint8_t>(
                128.0 + 100.0 * std::cos(6.283185307179586 * k * y / height)));
        }
    }
    write_file(dir_ + "/wave.pgm", pgm_bytes(width, height, raster));
    const ProcessResult result = run_program(
        POWERSPEC_PATH, dir_, "", "", {"--window=hann", "--any-image", "wave.pgm", "out.pgm"});
    EXPECT_EQ(result.status, 0);
    const std::string image = read_file(dir_ + "/out.pgm");
    const std::string header = pgm_bytes(width, height, {}).substr(0, image.size() - raster.size());
    const auto pixel = [&](int x, int y) {
        return static_cast<std::uint8_t>(
            image[header.size() + static_cast<std::size_t>(y * width + x)]);
    };
    EXPECT_EQ(pixel(width / 2, height / 2 - k), 255);
    EXPECT_EQ(pixel(width / 2, height / 2 + k), 255);
    EXPECT_LT(pixel(width / 2, height / 2), 255);
}
