#include "image_slots/image_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "console/messages.h"
#include "tests/test_support.h"

namespace {

// Clears the whole store back to its start-up state.
void reset_store() {
    for (int slot = 0; slot < IMAGE_SLOT_COUNT; ++slot) {
        for (int x = 0; x < IMAGE_SIDE_MAX; ++x) {
            std::memset(slot_pixels[slot][x], 0, IMAGE_SIDE_MAX);
        }
    }
    std::memset(slot_width, 0, sizeof slot_width);
    std::memset(slot_height, 0, sizeof slot_height);
}

// Gives every pixel of the plane (in use or not) a value that depends on x and y.
void paint_plane(int slot) {
    for (int x = 0; x < IMAGE_SIDE_MAX; ++x) {
        for (int y = 0; y < IMAGE_SIDE_MAX; ++y) {
            slot_pixels[slot][x][y] = static_cast<std::uint8_t>(x * 7 + y * 3 + 1);
        }
    }
}

// Must keep the same formula as paint_plane. The cast keeps the low 8 bits: painted(99, 49) is 841
// - 768 = 73.
std::uint8_t painted(int x, int y) {
    return static_cast<std::uint8_t>(x * 7 + y * 3 + 1);
}

std::string repeat(const char* text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

}  // namespace

TEST(ImageSlots, EmptySlotsAreLeftAloneByEveryOperation) {
    reset_store();
    // Pixels without a size: width and height stay 0, so the slot still counts as empty.
    paint_plane(2);
    fill_slot(2, 9);
    copy_slot(2, 3);
    // Even for an empty slot the question is asked, once.
    const std::string printed = run_dialogue("200\n", [] { threshold_slot(2); });
    EXPECT_EQ(printed, PROMPT_THRESHOLD);
    EXPECT_EQ(slot_width[3], 0);
    EXPECT_EQ(slot_height[3], 0);
    EXPECT_EQ(slot_pixels[2][0][0], painted(0, 0));
    EXPECT_EQ(slot_pixels[3][0][0], 0);
}

TEST(ImageSlots, FillCoversExactlyTheRectangleInUse) {
    reset_store();
    paint_plane(1);
    slot_width[1] = 256;
    slot_height[1] = 100;
    fill_slot(1, 0);
    EXPECT_EQ(slot_pixels[1][0][0], 0);
    EXPECT_EQ(slot_pixels[1][255][99], 0);
    // The first pixels past the rectangle in x and in y. Their painted values are 1 and 45, so a
    // stray fill with 0 would show.
    EXPECT_EQ(slot_pixels[1][256][0], painted(256, 0));
    EXPECT_EQ(slot_pixels[1][0][100], painted(0, 100));
    EXPECT_EQ(slot_width[1], 256);
    EXPECT_EQ(slot_height[1], 100);
    fill_slot(1, 300);  // only the low 8 bits are stored
    EXPECT_EQ(slot_pixels[1][17][42], 300 - 256);
}

TEST(ImageSlots, CopyTakesSizeAndPixelsAndLeavesTheRestOfTheTarget) {
    reset_store();
    paint_plane(0);
    slot_width[0] = 100;
    slot_height[0] = 50;
    // The target starts larger than the source, so part of its old image lies outside the copied
    // 100 x 50.
    slot_width[4] = 256;
    slot_height[4] = 256;
    fill_slot(4, 77);
    copy_slot(0, 4);
    EXPECT_EQ(slot_width[4], 100);
    EXPECT_EQ(slot_height[4], 50);
    EXPECT_EQ(slot_pixels[4][99][49], painted(99, 49));
    EXPECT_EQ(slot_pixels[4][3][1], painted(3, 1));
    // Copying the whole plane would leave the painted 189 here and 151 at [0][50], not 77.
    EXPECT_EQ(slot_pixels[4][100][0], 77);
    EXPECT_EQ(slot_pixels[4][0][50], 77);
    EXPECT_EQ(slot_pixels[4][255][255], 77);
    copy_slot(4, 4);
    EXPECT_EQ(slot_pixels[4][99][49], painted(99, 49));
    EXPECT_EQ(slot_width[4], 100);
}

TEST(ImageSlots, ThresholdDialogueAndResult) {
    struct Case {
        const char* answers;
        // One prompt for each rejected answer plus one for the accepted: "- x +7" gives 3.
        int prompts;
        int threshold;  // the value the slot is cut at
    };
    const Case cases[] = {
        {"255\n", 1, 255},          {"0\n", 1, 0},
        {"100\n", 1, 100},          {"-1\n256\n100\n", 3, 100},  // out of range: asked again
        {"abc 100\n", 2, 100},       // not a number: the word is dropped, asked again
        {"- x +7\n", 3, 7},          // a sign alone is no number
        {"   \n\n 12\n", 1, 12},     // blank lines are skipped like "%d" skips them
        {"99999999999\n3\n", 2, 3},  // beyond int: out of range, not undefined
        {"12abc\n", 1, 12},          // "%d" takes the digits; the rest stays unread
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        reset_store();
        slot_width[0] = 16;
        slot_height[0] = 16;
        paint_plane(0);
        const std::string printed = run_dialogue(c.answers, [] { threshold_slot(0); });
        EXPECT_EQ(printed, repeat(PROMPT_THRESHOLD, c.prompts));
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                // Painted values in this square run from 1 to 151 without wrapping, so a cut at
                // 255 makes all of it black, 0 all white, and 100 a mixture.
                const int expected = painted(x, y) > c.threshold ? 255 : 0;
                ASSERT_EQ(slot_pixels[0][x][y], expected) << x << "," << y;
            }
        }
        // Holds 113, which any cut would turn into 0 or 255.
        EXPECT_EQ(slot_pixels[0][16][0], painted(16, 0));
        EXPECT_EQ(slot_width[0], 16);
    }
}

TEST(ImageSlots, ThresholdPixelEqualToTheThresholdBecomesBlack) {
    reset_store();
    slot_width[0] = 3;
    slot_height[0] = 1;
    slot_pixels[0][0][0] = 0;
    slot_pixels[0][1][0] = 1;
    slot_pixels[0][2][0] = 255;
    run_dialogue("1\n", [] { threshold_slot(0); });
    EXPECT_EQ(slot_pixels[0][0][0], 0);
    EXPECT_EQ(slot_pixels[0][1][0], 0);
    EXPECT_EQ(slot_pixels[0][2][0], 255);
}

TEST(ImageSlots, ThresholdStopsWhenTheConsoleEnds) {
    for (const char* answers : {"", "-5\n", "word\n"}) {
        SCOPED_TRACE(answers);
        reset_store();
        slot_width[0] = 2;
        slot_height[0] = 2;
        slot_pixels[0][1][1] = 200;
        // Starts at 0 so that the expected 1 can only come from the run.
        int status = 0;
        const std::string printed = run_dialogue(answers, status, [] { threshold_slot(0); });
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(printed.ends_with(std::string(PROMPT_THRESHOLD) + MESSAGE_THRESHOLD_MISSING));
        // 200 would become 0 or 255 under any threshold, so an unchanged value shows that none was
        // applied.
        EXPECT_EQ(slot_pixels[0][1][1], 200);
    }
}

// A plane that grows keeps every pixel it held, whatever the size it grows to
// (from below to above the size where large pages are advised, past the
// height from which columns are padded, past the design's side). On slot 3, given back as it was
// afterwards.
TEST(SlotPlanes, GrowingKeepsThePixels) {
    // The first IMAGE_SIDE_MAX x IMAGE_SIDE_MAX pixels get their values back
    // afterwards, for the tests that compare whole slots.
    std::vector<std::uint8_t> saved;
    for (int x = 0; x < IMAGE_SIDE_MAX; ++x) {
        saved.insert(saved.end(), slot_pixels[3][x], slot_pixels[3][x] + IMAGE_SIDE_MAX);
    }
    ASSERT_TRUE(set_slot_shape(3, 4, 4));
    const auto mark = [](int x, int y) { return static_cast<std::uint8_t>(x * 5 + y + 1); };
    int width = 4;
    int height = 4;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) slot_pixels[3][x][y] = mark(x, y);
    }
    struct Size {
        int width;
        int height;
    };
    for (const Size grown :
         {Size{3, 9}, Size{200, 2}, Size{600, 600}, Size{7, 2100}, Size{IMAGE_SIDE_MAX + 7, 5}}) {
        SCOPED_TRACE(::testing::Message() << grown.width << " x " << grown.height);
        ASSERT_TRUE(set_slot_shape(3, grown.width, grown.height));
        EXPECT_EQ(slot_width[3], grown.width);
        EXPECT_EQ(slot_height[3], grown.height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                ASSERT_EQ(slot_pixels[3][x][y], mark(x, y)) << x << "," << y;
            }
        }
        width = std::max(width, grown.width);
        height = std::max(height, grown.height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) slot_pixels[3][x][y] = mark(x, y);
        }
    }
    EXPECT_TRUE(slot_sizes_fit_plane(3, width, height));
    EXPECT_FALSE(slot_sizes_fit_plane(3, 1 << 20, 1));
    EXPECT_FALSE(slot_sizes_fit_plane(3, 1, 1 << 20));
    EXPECT_FALSE(set_slot_shape(3, -1, 5));
#if defined(__SANITIZE_ADDRESS__)
#define SLOT_PLANES_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLOT_PLANES_UNDER_ASAN 1
#endif
#endif
#if !defined(SLOT_PLANES_UNDER_ASAN)  // the sanitizer ends the run at a request beyond its limit
    EXPECT_FALSE(set_slot_shape(3, INT_MAX, INT_MAX));
#endif
    EXPECT_EQ(slot_width[3], IMAGE_SIDE_MAX + 7);
    EXPECT_EQ(slot_height[3], 5);
    for (int x = 0; x < IMAGE_SIDE_MAX; ++x) {
        std::memcpy(slot_pixels[3][x], saved.data() + static_cast<std::size_t>(x) * IMAGE_SIDE_MAX,
                    IMAGE_SIDE_MAX);
    }
    slot_width[3] = 0;
    slot_height[3] = 0;
}
