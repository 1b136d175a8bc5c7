#include "image_slots/image_slots.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "memory_pages/large_pages.h"
#include "memory_pages/page_memory.h"

SlotPixels slot_pixels;
std::int32_t slot_width[IMAGE_SLOT_COUNT];
std::int32_t slot_height[IMAGE_SLOT_COUNT];

namespace {

// The plane of bytes of each slot (slot_pixels reaches it): capacity_width
// columns of slot_pixels.column_strides[slot] bytes.
struct BytePlane {
    void* block = nullptr;
    std::size_t capacity_width = 0;
    std::size_t capacity_height = 0;  // the tallest image asked for
};
BytePlane byte_planes[IMAGE_SLOT_COUNT];

// The plane of two-byte samples of each slot: nullptr while the slot holds bytes.
struct WidePlane {
    void* block = nullptr;
    std::size_t column_stride = 0;  // samples
    std::uint64_t bytes = 0;
};
WidePlane wide_planes[IMAGE_SLOT_COUNT];

void release_wide_plane(int slot) {
    release_page_memory(wide_planes[slot].block);
    wide_planes[slot] = WidePlane{};
}

// The bytes to take for a plane of `bytes`: on Linux, a last large page of which
// at least LARGE_PAGE_USED_BYTES_MIN is used is taken whole, so that it can be
// one.
std::size_t block_bytes_for(std::size_t bytes) {
    if constexpr (LARGE_PAGE_ALIGNMENT == LARGE_PAGE_BYTES) {
        const std::size_t tail = bytes % LARGE_PAGE_BYTES;
        if (tail >= LARGE_PAGE_USED_BYTES_MIN && bytes <= SIZE_MAX - LARGE_PAGE_BYTES) {
            return bytes - tail + LARGE_PAGE_BYTES;
        }
    }
    return bytes;
}

// A zero block for a plane of `bytes`, advised large pages where they pay
// (before its first write), or nullptr.
void* allocate_plane(std::size_t bytes) {
    const std::size_t taken = block_bytes_for(bytes);
    void* const block = allocate_page_memory(taken);
    if (block != nullptr && bytes >= LARGE_PAGE_USED_BYTES_MIN) {
        advise_large_pages(block, bytes, taken);
    }
    return block;
}

// The column stride of a plane of bytes whose columns hold `height` bytes:
// from PLANE_PADDED_HEIGHT_MIN up an odd number of cache lines, so that the
// columns, which a band of rows visits side by side, fall into different cache
// sets; at a power-of-two stride (a square side of 4096) they would share a few
// and be fetched again for every band.
constexpr std::size_t CACHE_LINE_BYTES = 64;
constexpr std::size_t PLANE_PADDED_HEIGHT_MIN = 2048;

std::size_t plane_stride_for(std::size_t height) {
    if (height < PLANE_PADDED_HEIGHT_MIN) return height;
    const std::size_t lines = (height + CACHE_LINE_BYTES - 1) / CACHE_LINE_BYTES;
    return CACHE_LINE_BYTES * (lines % 2 == 0 ? lines + 1 : lines);
}

// Grows the plane of bytes of `slot` to hold a width x height image, keeping
// its pixels. False when the memory cannot be had.
bool ensure_byte_plane(int slot, int width, int height) {
    if (width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    BytePlane& plane = byte_planes[slot];
    const std::size_t old_width = plane.capacity_width;
    const std::size_t old_height = plane.capacity_height;
    const std::size_t old_stride = slot_pixels.column_strides[slot];
    const auto new_width = std::max(old_width, static_cast<std::size_t>(width));
    const auto new_height = std::max(old_height, static_cast<std::size_t>(height));
    if (new_width == old_width && new_height == old_height) return true;
    const std::size_t new_stride = plane_stride_for(new_height);
    if (new_stride > SIZE_MAX / new_width) return false;
    void* const block = allocate_plane(new_width * new_stride);
    if (block == nullptr) return false;
    auto* const base = static_cast<std::uint8_t*>(block);
    for (std::size_t x = 0; x < old_width; ++x) {
        std::memcpy(base + x * new_stride, slot_pixels.bases[slot] + x * old_stride, old_height);
    }
    release_page_memory(plane.block);
    plane.block = block;
    plane.capacity_width = new_width;
    plane.capacity_height = new_height;
    slot_pixels.bases[slot] = base;
    slot_pixels.column_strides[slot] = new_stride;
    return true;
}

}  // namespace

std::uint64_t slot_plane_bytes(int width, int height, SampleSize size) {
    if (width < 0 || height < 0) return 0;
    if (size == SampleSize::byte && width <= IMAGE_SIDE_MAX && height <= IMAGE_SIDE_MAX) return 0;
    const std::uint64_t sample_bytes = size == SampleSize::wide ? 2 : 1;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * sample_bytes;
}

bool set_slot_shape(int slot, int width, int height) {
    if (!ensure_byte_plane(slot, width, height)) return false;
    release_wide_plane(slot);
    slot_width[slot] = width;
    slot_height[slot] = height;
    return true;
}

bool reserve_slot_plane(int slot, int width, int height, SampleSize size) {
    if (size == SampleSize::byte) {
        if (!ensure_byte_plane(slot, width, height)) return false;
        release_wide_plane(slot);
        return true;
    }
    release_wide_plane(slot);
    if (width < 0 || height < 0) return false;
    const std::uint64_t bytes = slot_plane_bytes(width, height, size);
    if (bytes == 0 || bytes > SIZE_MAX) return false;
    void* const block = allocate_plane(static_cast<std::size_t>(bytes));
    if (block == nullptr) return false;
    wide_planes[slot] = WidePlane{block, static_cast<std::size_t>(height), bytes};
    return true;
}

bool slot_sizes_fit_plane(int slot, int width, int height) {
    if (width < 0 || height < 0) return false;
    const WidePlane& wide = wide_planes[slot];
    if (wide.block != nullptr) {
        return static_cast<std::size_t>(height) == wide.column_stride &&
               slot_plane_bytes(width, height, SampleSize::wide) <= wide.bytes;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t capacity_width = byte_planes[slot].capacity_width;
    const std::size_t capacity_height = byte_planes[slot].capacity_height;
    if (w == 0 || h == 0) {
        // No pixel is reached: sides up to those of the design, or of the plane.
        constexpr auto side_max = static_cast<std::size_t>(IMAGE_SIDE_MAX);
        return w <= std::max(side_max, capacity_width) && h <= std::max(side_max, capacity_height);
    }
    return w <= capacity_width && h <= capacity_height;
}

bool slot_is_wide(int slot) {
    return wide_planes[slot].block != nullptr;
}

std::uint16_t* slot_wide_column(int slot, int x) {
    const WidePlane& wide = wide_planes[slot];
    return static_cast<std::uint16_t*>(wide.block) +
           static_cast<std::size_t>(x) * wide.column_stride;
}

int slot_sample(int slot, int x, int y) {
    if (slot_is_wide(slot)) return slot_wide_column(slot, x)[y];
    return slot_column(slot, x)[y];
}

void copy_slot(int from, int to) {
    if (from == to) return;
    const int width = slot_width[from];
    const int height = slot_height[from];
    if (!slot_sizes_fit_plane(from, width, height)) return;
    const bool wide = slot_is_wide(from);
    if (wide) {
        if (!reserve_slot_plane(to, width, height, SampleSize::wide)) return;
        slot_width[to] = width;
        slot_height[to] = height;
    } else if (!set_slot_shape(to, width, height)) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (wide) {
                slot_wide_column(to, x)[y] = slot_wide_column(from, x)[y];
            } else {
                slot_column(to, x)[y] = slot_column(from, x)[y];
            }
        }
    }
}

void fill_slot(int slot, int value) {
    if (!set_slot_shape(slot, slot_width[slot], slot_height[slot])) return;
    const auto byte = static_cast<std::uint8_t>(value);
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) slot_column(slot, x)[y] = byte;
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
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    if (slot_is_wide(slot)) {
        // Two-byte samples become bytes: the black and white image in a byte plane.
        std::vector<std::uint8_t> binary(static_cast<std::size_t>(width) *
                                         static_cast<std::size_t>(height));
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                binary[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                       static_cast<std::size_t>(y)] =
                    slot_wide_column(slot, x)[y] > thvalue ? PIXEL_MAX : 0;
            }
        }
        if (!set_slot_shape(slot, width, height)) return;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                slot_column(slot, x)[y] =
                    binary[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                           static_cast<std::size_t>(y)];
            }
        }
        return;
    }
    if (!slot_sizes_fit_plane(slot, width, height)) return;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* const column = slot_column(slot, x);
            column[y] = column[y] > thvalue ? PIXEL_MAX : 0;
        }
    }
}
