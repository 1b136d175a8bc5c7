#include "image_slots/image_slots.h"

#include "console/console.h"
#include "console/messages.h"
#include "memory_pages/large_pages.h"

// Page-aligned, so that an image touches no more memory pages than its rows need;
// aligned to a large page where there are large pages.
alignas(LARGE_PAGE_ALIGNMENT) std::uint8_t
    slot_pixels[IMAGE_SLOT_COUNT][IMAGE_SIDE_MAX][IMAGE_SIDE_MAX];
std::int32_t slot_width[IMAGE_SLOT_COUNT];
std::int32_t slot_height[IMAGE_SLOT_COUNT];

void advise_slot_pages(int width) {
    if (width < SLOT_LARGE_PAGE_WIDTH_MIN) return;
    advise_large_pages(slot_pixels, sizeof slot_pixels, sizeof slot_pixels);
}

void copy_slot(int from, int to) {
    slot_width[to] = slot_width[from];
    slot_height[to] = slot_height[from];
    for (int y = 0; y < slot_height[to]; ++y) {
        for (int x = 0; x < slot_width[to]; ++x) slot_pixels[to][x][y] = slot_pixels[from][x][y];
    }
}

void fill_slot(int slot, int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) slot_pixels[slot][x][y] = byte;
    }
}

void threshold_slot(int slot) {
    int thvalue = 0;  // the threshold answered on the console
    for (;;) {
        print_console(PROMPT_THRESHOLD);
        const ConsoleRead answer = read_console_int(thvalue);
        if (answer == ConsoleRead::end_of_input) fail_with_message(MESSAGE_THRESHOLD_MISSING);
        if (answer == ConsoleRead::value && thvalue >= 0 && thvalue <= PIXEL_MAX) break;
    }
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) {
            slot_pixels[slot][x][y] = slot_pixels[slot][x][y] > thvalue ? PIXEL_MAX : 0;
        }
    }
}
