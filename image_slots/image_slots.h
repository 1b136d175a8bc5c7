#pragma once

#include <cstddef>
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

// Images the static planes cannot hold (a side above IMAGE_SIDE_MAX, or samples
// above 255: the reader's --any-image) get a plane of their own, sized at run
// time to the image, in the same [x][y] order with a column stride of the
// image's height. Sides of such images go up to IMAGE_SIDE_LIMIT, samples up to
// SAMPLE_LIMIT (two bytes). slot_column and slot_wide_column reach the pixels
// of either kind of plane.
inline constexpr int IMAGE_SIDE_LIMIT = 65535;
inline constexpr int SAMPLE_LIMIT = 65535;

enum class SampleSize { byte, wide };

// The bytes of the plane of its own that a width x height image of `size`
// samples needs: 0 when it fits the static planes.
std::uint64_t slot_plane_bytes(int width, int height, SampleSize size);

// Makes `slot` hold a width x height image of `size` samples (its sizes are set
// by the caller): the static plane when it fits there, otherwise a plane of its
// own (the slot's earlier one given back), zero, advised large pages where they
// pay. Returns false, and leaves the slot on its static plane, when the memory
// cannot be had.
bool reserve_slot_plane(int slot, int width, int height, SampleSize size);

// Whether `slot` holds two-byte samples (slot_wide_column), not bytes (slot_column).
bool slot_is_wide(int slot);

// Column x of the plane of `slot`: element y of it is pixel [x][y].
std::uint8_t* slot_column(int slot, int x);
std::uint16_t* slot_wide_column(int slot, int x);

// Whether a width x height image fits the plane that `slot` has now.
bool slot_sizes_fit_plane(int slot, int width, int height);

// Pixel [x][y] of `slot`, of either kind of plane.
int slot_sample(int slot, int x, int y);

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
// rectangle stay as they were (when both are on the static planes). A plane of
// its own is copied into one of the same kind; when that memory cannot be had
// nothing changes.
void copy_slot(int from, int to);

// Sets every pixel in use to the low 8 bits of `value`; the size is unchanged,
// and the slot holds bytes afterwards.
void fill_slot(int slot, int value);

// Asks for a threshold 0-255 on the console (again after an answer out of range
// or not a number), then makes every pixel above it 255 and every other 0. Ends
// the run with a message when the console input ends.
void threshold_slot(int slot);
