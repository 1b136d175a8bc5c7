#pragma once

#include <cstdint>

// The image store: five 8-bit grey images in static memory for the whole run.
// Every plane is indexed [slot][x][y]: x is the column (from the left), y the
// row (from the top), so one image column lies contiguously in memory. Only
// x < slot_width[slot] and y < slot_height[slot] is in use; pixels outside that
// rectangle keep whatever was there. Whole-slot operations visit pixels in
// raster order (y outer, x inner). Slot numbers are 0 to 4 and are not checked.

inline constexpr int IMAGE_SLOT_COUNT = 5;
inline constexpr int IMAGE_SIDE_MAX = 1280;
inline constexpr int PIXEL_MAX = 255;

extern std::uint8_t slot_pixels[IMAGE_SLOT_COUNT][IMAGE_SIDE_MAX][IMAGE_SIDE_MAX];
extern std::int32_t slot_width[IMAGE_SLOT_COUNT];
extern std::int32_t slot_height[IMAGE_SLOT_COUNT];

// The smallest width from which advise_slot_pages asks for large pages. A slot
// column is IMAGE_SIDE_MAX bytes, so up to width 358 the first two slots (an
// image and its spectrum) share the first large page; from width 128 they use
// 320 KiB of it, more than LARGE_PAGE_USED_BYTES_MIN (large_pages.h), and the
// large page costs less than the ordinary pages it saves.
inline constexpr int SLOT_LARGE_PAGE_WIDTH_MIN = 128;

// Asks the OS to back the store with large pages (large_pages.h) before an
// image of `width` columns is written into it, for widths from
// SLOT_LARGE_PAGE_WIDTH_MIN up. Changes no pixel; without large pages it does
// nothing.
void advise_slot_pages(int width);

// Gives `to` the size and the pixels of `from`; pixels of `to` outside the copied
// rectangle stay as they were.
void copy_slot(int from, int to);

// Sets every pixel in use to the low 8 bits of `value`; the size is unchanged.
void fill_slot(int slot, int value);

// Asks for a threshold 0-255 on the console (again after an answer out of range
// or not a number), then makes every pixel above it 255 and every other 0. Ends
// the run with a message when the console input ends.
void threshold_slot(int slot);
