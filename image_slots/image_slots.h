#pragma once

#include <cstddef>
#include <cstdint>

// The image store: five grey images, each slot with a plane of its own sized at
// run time to the images it has held. Every plane is indexed [slot][x][y]: x is
// the column (from the left), y the row (from the top), so one image column lies
// contiguously in memory. Only x < slot_width[slot] and y < slot_height[slot] is
// in use; pixels outside that rectangle keep whatever was there. Whole-slot
// operations visit pixels in raster order (y outer, x inner). Slot numbers are 0
// to 4 and are not checked.
//
// A slot's plane of bytes grows only: set_slot_shape gives it room for at least
// the image's width and height (its capacity, the largest of each it has been
// asked for), the pixels it held kept; its column stride is the capacity height
// (from a height of 2048 up, rounded up to an odd number of cache lines).
// slot_pixels[slot][x] is column x of that plane, so slot_pixels[slot][x][y] is
// pixel [x][y] for x and y below the capacity.

inline constexpr int IMAGE_SLOT_COUNT = 5;
// The largest side the reader of the design takes.
inline constexpr int IMAGE_SIDE_MAX = 1280;
inline constexpr int PIXEL_MAX = 255;

// One slot's plane of bytes: operator[](x) is its column x.
class SlotPlaneView {
  public:
    SlotPlaneView(std::uint8_t* base, std::size_t column_stride)
        : base_(base), column_stride_(column_stride) {}
    std::uint8_t* operator[](int x) const {
        return base_ + static_cast<std::size_t>(x) * column_stride_;
    }

  private:
    std::uint8_t* base_;
    std::size_t column_stride_;
};

// The planes of bytes of the five slots: operator[](slot) is the plane of `slot`.
// The members are kept by image_slots.cpp (set_slot_shape, reserve_slot_plane).
class SlotPixels {
  public:
    SlotPlaneView operator[](int slot) const { return {bases[slot], column_strides[slot]}; }

    std::uint8_t* bases[IMAGE_SLOT_COUNT] = {};         // nullptr while a slot has no plane
    std::size_t column_strides[IMAGE_SLOT_COUNT] = {};  // the capacity heights, padded
};

extern SlotPixels slot_pixels;
extern std::int32_t slot_width[IMAGE_SLOT_COUNT];
extern std::int32_t slot_height[IMAGE_SLOT_COUNT];

// Images of samples above 255 (the reader's --any-image) get a plane of two-byte
// samples, sized to the image, in the same [x][y] order with a column stride of
// the image's height. Sides go up to IMAGE_SIDE_LIMIT, samples up to
// SAMPLE_LIMIT (two bytes). slot_column and slot_wide_column reach the pixels of
// either kind of plane.
inline constexpr int IMAGE_SIDE_LIMIT = 65535;
inline constexpr int SAMPLE_LIMIT = 65535;

enum class SampleSize { byte, wide };

// The bytes counted for the plane of a width x height image of `size` samples
// when the memory for an image is checked and a refusal names what it needed:
// 0 for an image of bytes of sides up to IMAGE_SIDE_MAX (the images of the
// design, which the check has always taken as held), otherwise width x height x
// the sample's bytes.
std::uint64_t slot_plane_bytes(int width, int height, SampleSize size);

// Makes `slot` a width x height image of bytes: its sizes set, its plane of bytes
// grown to hold it (the pixels it held kept, new ones zero, large pages advised
// where they pay), a plane of two-byte samples given back. Returns false, and
// changes nothing, when the memory cannot be had or a size is below 0.
bool set_slot_shape(int slot, int width, int height);

// Makes `slot` able to hold a width x height image of `size` samples (its sizes
// are set by the caller): for bytes as set_slot_shape does, for two-byte samples
// a zero plane of them (the slot's earlier one given back). Returns false when
// the memory cannot be had.
bool reserve_slot_plane(int slot, int width, int height, SampleSize size);

// Whether `slot` holds two-byte samples (slot_wide_column), not bytes (slot_column).
bool slot_is_wide(int slot);

// Column x of the plane of `slot`: element y of it is pixel [x][y].
inline std::uint8_t* slot_column(int slot, int x) {
    return slot_pixels[slot][x];
}
std::uint16_t* slot_wide_column(int slot, int x);

// Whether a width x height image fits the plane that `slot` has now.
bool slot_sizes_fit_plane(int slot, int width, int height);

// Pixel [x][y] of `slot`, of either kind of plane.
int slot_sample(int slot, int x, int y);

// Gives `to` the size and the pixels of `from`; pixels of `to` outside the copied
// rectangle stay as they were (when both hold bytes). Two-byte samples are
// copied into a plane of the same kind; when the memory cannot be had, or the
// sizes of `from` are past its plane, nothing changes.
void copy_slot(int from, int to);

// Sets every pixel in use to the low 8 bits of `value`; the size is unchanged,
// and the slot holds bytes afterwards (nothing changes when the memory for its
// plane cannot be had).
void fill_slot(int slot, int value);

// Asks for a threshold 0-255 on the console (again after an answer out of range
// or not a number), then makes every pixel above it 255 and every other 0. Ends
// the run with a message when the console input ends.
void threshold_slot(int slot);
