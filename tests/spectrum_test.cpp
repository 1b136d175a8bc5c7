#include "powerspec/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_slots/messages.h"
#include "image_slots/pgm_file.h"
#include "powerspec/transform.h"
#include "tests/literal_fft.h"
#include "tests/reference_spectrum.h"
#include "tests/test_support.h"

namespace {

void set_square_slot(int slot, int side) {
    slot_width[slot] = side;
    slot_height[slot] = side;
}

std::vector<std::uint8_t> slot_raster(int slot) {
    std::vector<std::uint8_t> raster;
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) raster.push_back(slot_pixels[slot][x][y]);
    }
    return raster;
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
    EXPECT_EQ(work_side, 4);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(work_re[x][y], 10.0 * x + y);
            EXPECT_EQ(std::signbit(work_im[x][y]), false);
            EXPECT_EQ(work_im[x][y], 0.0);
        }
    }
    EXPECT_EQ(work_re[4][0], 7.0);  // outside the side: untouched
    EXPECT_EQ(work_im[0][4], 7.0);
}

TEST(LoadWork, RefusesANonSquareSlotAndTouchesNothing) {
    slot_width[0] = 256;
    slot_height[0] = 128;
    fill_work_area(2, 5.0, 5.0);
    int status = 0;
    const std::string printed = run_dialogue("", status, [] { load_work_from_slot(0); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, MESSAGE_NOT_SQUARE);
    EXPECT_EQ(work_side, 2);
    EXPECT_EQ(work_re[0][0], 5.0);
}

TEST(PowerSpectrum, CentringAndScaling) {
    // Powers 0, 1, 4, 9 along u at v = 0 show truncation (28.3 -> 28, 113.3 -> 113).
    fill_work_area(4, 0.0, 0.0);
    for (int u = 0; u < 4; ++u) work_re[u][0] = u;
    work_im[3][1] = -3.0;  // power 9 at (3, 1)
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

// A lone pixel at (0, 0) has the same transform everywhere: a flat spectrum, all
// black, for sides of every kind (for sides that are not powers of two the
// transform's rounding must not be stretched into a picture).
TEST(PowerSpectrum, ImpulseAtTheOriginIsBlackForEverySide) {
    for (const int side : {2, 7, 13, 64, 100, 255, 257, 1279}) {
        SCOPED_TRACE(side);
        set_square_slot(0, side);
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) slot_pixels[0][x][y] = 0;
        }
        slot_pixels[0][0][0] = 200;
        run_dialogue("", [] { load_work_from_slot(0); });
        fft_2d(FFT_FORWARD);
        power_spectrum_to_slot(1);
        EXPECT_EQ(slot_raster(1),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(side * side), 0));
    }
}

// The fast transform and the spectrum step together give the bytes of the
// literal transform and the plainly computed spectrum.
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
        std::vector<std::uint8_t> expected;
        for (const double v : centred_scaled(work_area_power(side), side)) {
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::int32_t>(v)));
        }
        run_dialogue("", [] { load_work_from_slot(0); });
        fft_2d(FFT_FORWARD);
        power_spectrum_to_slot(1);
        EXPECT_EQ(slot_raster(1), expected);
    }
}

TEST(PowerSpectrum, ConstantImagePutsAllPowerAtTheCentre) {
    for (const int side : {2, 8, 256}) {
        SCOPED_TRACE(side);
        set_square_slot(0, side);
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) slot_pixels[0][x][y] = 77;
        }
        run_dialogue("", [] { load_work_from_slot(0); });
        fft_2d(FFT_FORWARD);
        power_spectrum_to_slot(1);
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(side * side), 0);
        expected[static_cast<std::size_t>((side / 2) * side + side / 2)] = 255;
        EXPECT_EQ(slot_raster(1), expected);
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

    std::string read_messages(int width, int height) {
        char text[200];
        std::snprintf(text, sizeof text, FORMAT_ECHO_SIZE, width, height);
        std::string printed = std::string(PROMPT_INPUT_FILE) + text;
        std::snprintf(text, sizeof text, FORMAT_ECHO_MAX_GRAY, 255);
        return printed + text + MESSAGE_READ_DONE;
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
    char echo_cut[200];
    std::snprintf(echo_cut, sizeof echo_cut, FORMAT_ECHO_SIZE, 4, 4);
    char echo_max[200];
    std::snprintf(echo_max, sizeof echo_max, FORMAT_ECHO_MAX_GRAY, 255);
    struct Case {
        const char* input;
        std::string printed;
    };
    const Case cases[] = {
        {"wide.pgm out.pgm\n", read_messages(256, 128) + MESSAGE_NOT_SQUARE},
        {"absent.pgm out.pgm\n", std::string(PROMPT_INPUT_FILE) + MESSAGE_NO_SUCH_FILE},
        {"cut.pgm out.pgm\n",
         std::string(PROMPT_INPUT_FILE) + echo_cut + echo_max + MESSAGE_RASTER_CUT},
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
        for (int v = 0; v < 3; ++v) work_re[u][v] = 3 * u + v;
    }
    work_re[0][0] = 9.0;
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
    for (const int side : {3, 5, 15, 100, 257}) {
        SCOPED_TRACE(side);
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(side * side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // A wave of one period across, plus noise: strong peaks beside the centre.
                const double wave = 60.0 * std::cos(6.283185307179586 * x / side);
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
