/*
 * Checks a sine grating at two levels: the file written by a separate program, and the pixel
 * arithmetic on image slots held in memory. The program tests run the binary in a test directory,
 * feed it a file name on its input, then compare exit status, printed messages and resulting file.
 * The slot tests set up a slot, add a wave to the bytes already there and read pixels back, column
 * index first. Slots are shared state, so a slot is prepared before its pixels are checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "console/messages.h"
#include "image_slots/image_slots.h"
#include "ripplegen/grating.h"
#include "tests/test_support.h"

namespace {

// These 45 bytes precede the pixels, so the file size is 45 + 256 * 256 = 65581.
const std::string grating_header = "P5\n# Created by Image Processing\n256 256\n255\n";

// Byte of a grating row at column x.
int row_byte(const std::string& file, int x) {
    // Plain char may be signed; without the cast a byte of 255 could read as -1.
    return static_cast<unsigned char>(file[grating_header.size() + static_cast<std::size_t>(x)]);
}

}  // namespace

TEST(Ripplegen, WritesTheFixedGrating) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    const ProcessResult run = run_program(RIPPLEGEN_PATH, dir, "grating.pgm\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string(PROMPT_OUTPUT_FILE) + MESSAGE_WRITE_DONE);
    const std::string file = read_file(dir + "/grating.pgm");
    // Fatal on a mismatch, because the substr and row_byte calls below index up to the last pixel.
    ASSERT_EQ(file.size(), 65581u);
    EXPECT_EQ(file.substr(0, grating_header.size()), grating_header);

    // Once the other rows are known to equal row 0, checking row 0 alone covers the whole image.
    const std::string row = file.substr(grating_header.size(), 256);
    for (int y = 1; y < 256; ++y) {
        ASSERT_EQ(file.substr(grating_header.size() + 256u * static_cast<unsigned>(y), 256), row)
            << "row " << y;
    }
    // The bytes follow 128 + 128 * sin(2 * pi * x / 128) with the fraction dropped: column 1 gives
    // 134.28, stored as 134, and column 32 gives 256, clamped to 255.
    const int columns[][2] = {{0, 128},   {1, 134},  {2, 140},   {16, 218},  {31, 255},  {32, 255},
                              {33, 255},  {63, 134}, {64, 128},  {65, 121},  {80, 37},   {95, 0},
                              {96, 0},    {97, 0},   {127, 121}, {128, 127}, {129, 134}, {160, 255},
                              {192, 128}, {224, 0},  {254, 115}, {255, 121}};
    for (const auto& [x, byte] : columns) EXPECT_EQ(row_byte(file, x), byte) << "column " << x;
    int sum = 0;
    std::set<int> distinct;
    for (int x = 0; x < 256; ++x) {
        const int b = row_byte(file, x);
        sum += b;
        distinct.insert(b);
        // The flat peak is five columns wide: column 30 reaches 255.38 and is white, while column
        // 29 stops at 254.6.
        const bool white = (x >= 30 && x <= 34) || (x >= 158 && x <= 162);
        const bool black = (x >= 94 && x <= 98) || (x >= 222 && x <= 226);
        EXPECT_EQ(b == 255, white) << "column " << x;
        EXPECT_EQ(b == 0, black) << "column " << x;
        EXPECT_EQ(b == 128, x == 0 || x == 64 || x == 192) << "column " << x;
        if (x <= 64) {
            EXPECT_EQ(b, row_byte(file, 64 - x)) << "column " << x;
        }
        // Column 128 is left out of the period check: it holds 127, although column 0 holds 128.
        if (x > 128) {
            EXPECT_EQ(b, row_byte(file, x - 128)) << "column " << x;
        }
    }
    EXPECT_EQ(sum, 32641);
    EXPECT_EQ(distinct.size(), 62u);
}

TEST(Ripplegen, FailuresEndWithStatusOne) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    struct Case {
        const char* name;
        const char* input;
        const char* shell_setup;
        const char* message;
    };
    // Ignoring XFSZ turns a write past the limit into an error the program can report; otherwise
    // the signal would end it before it could exit with status 1.
    const Case cases[] = {
        {"no such folder", "missing/grating.pgm\n", "", MESSAGE_CANNOT_OPEN},
        {"no name", "", "", MESSAGE_NAME_MISSING},
        {"a full device", "/dev/full\n", "", MESSAGE_WRITE_FAILED},
        // A file size limit of 8 KiB cuts the write short: reported, and the cut file does not
        // stay behind looking like an image.
        {"file size limit", "grating.pgm\n", "trap '' XFSZ; ulimit -f 8;", MESSAGE_WRITE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = run_program(RIPPLEGEN_PATH, dir, c.input, c.shell_setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, std::string(PROMPT_OUTPUT_FILE) + c.message);
        EXPECT_FALSE(file_exists(dir + "/grating.pgm"));
    }
}

TEST(AddSinusoid, SizesAndClamping) {
    // With a width of 0 no pixel belongs to the image, so the 7 must survive an offset of 100.
    slot_width[1] = 0;
    slot_height[1] = 5;
    slot_pixels[1][0][0] = 7;
    add_sinusoid(1, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(slot_pixels[1][0][0], 7);

    struct Case {
        double offset;
        int old_value;
        int expected;
    };
    const Case cases[] = {
        {-0.5, 0, 0},                      // -0.5 truncates to 0: no clamp needed
        {-1.3, 0, 0},                      // -1 is clamped
        {300.0, 0, 255},                   // clamped from above
        {0.62, 3, 3},                      // the fraction is dropped, not rounded
        {255.85, 0, 255}, {1e12, 0, 255},  // beyond int32: still clamps to 255
        {-1e12, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        slot_width[1] = 4;
        slot_height[1] = 3;
        fill_slot(1, c.old_value);
        // Zero periods, one of them negative zero, add no wave: the amplitude of 50 has no effect
        // and only the offset counts.
        add_sinusoid(1, c.offset, 50.0, 0.0, 0.0, -0.0, 0.0);
        // The last and the first pixel of the 4 by 3 slot.
        EXPECT_EQ(slot_pixels[1][3][2], c.expected);
        EXPECT_EQ(slot_pixels[1][0][0], c.expected);
    }
}

TEST(AddSinusoid, PeriodsPhasesAndSuperposition) {
    make_grating(2);
    EXPECT_EQ(slot_width[2], 256);
    EXPECT_EQ(slot_height[2], 256);
    // Kept aside because the second pass below overwrites slot 2.
    std::uint8_t grating[256];
    for (int x = 0; x < 256; ++x) grating[x] = slot_pixels[2][x][0];

    // A negative period negates the phase: the sine term changes sign.
    slot_width[3] = 256;
    slot_height[3] = 2;
    fill_slot(3, 0);
    add_sinusoid(3, 128.0, 128.0, -128.0, 0.0, 0.0, 0.0);
    // Column 1 is now 128 - 6.28 = 121.72, stored as 121, and the black and white columns trade
    // places.
    EXPECT_EQ(slot_pixels[3][1][1], 121);
    EXPECT_EQ(slot_pixels[3][32][0], 0);
    EXPECT_EQ(slot_pixels[3][96][1], 255);

    // A second pass with the same wave doubles every byte, clamped to 255.
    add_sinusoid(2, 128.0, 128.0, 128.0, 0.0, 0.0, 0.0);
    for (int x = 0; x < 256; ++x) {
        // Doubling is exact because the first pass stored whole numbers: column 80 adds 37.49 to
        // 37, and 74.49 is stored as 74.
        const int doubled = 2 * grating[x] > 255 ? 255 : 2 * grating[x];
        EXPECT_EQ(slot_pixels[2][x][200], doubled) << "column " << x;
    }
    EXPECT_EQ(slot_pixels[2][80][0], 74);

    // Variation along y with an origin: the grating turned and shifted.
    slot_width[4] = 1;
    slot_height[4] = 256;
    fill_slot(4, 0);
    add_sinusoid(4, 128.0, 128.0, 0.0, 0.0, 128.0, 16.0);
    // Starts at the origin, row 16, since earlier rows would give a negative index into grating.
    for (int y = 16; y < 256; ++y) EXPECT_EQ(slot_pixels[4][0][y], grating[y - 16]) << "row " << y;
}
