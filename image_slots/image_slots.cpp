#include "image_slots/image_slots.h"

#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "memory_pages/large_pages.h"
#include "memory_pages/page_memory.h"

// Page-aligned, so that an image touches no more memory pages than its rows need;
// aligned to a large page where there are large pages.
alignas(LARGE_PAGE_ALIGNMENT) std::uint8_t
    slot_pixels[IMAGE_SLOT_COUNT][IMAGE_SIDE_MAX][IMAGE_SIDE_MAX];
std::int32_t slot_width[IMAGE_SLOT_COUNT];
std::int32_t slot_height[IMAGE_SLOT_COUNT];

namespace {

// The plane of its own of each slot: nullptr while the slot is on the static planes.
struct OwnPlane {
    void* block = nullptr;
    SampleSize size = SampleSize::byte;
    std::size_t column_stride = 0;  // samples
    std::uint64_t bytes = 0;
};
OwnPlane own_planes[IMAGE_SLOT_COUNT];

void release_own_plane(int slot) {
    release_page_memory(own_planes[slot].block);
    own_planes[slot] = OwnPlane{};
}

bool fits_static_planes(int width, int height, SampleSize size) {
    return size == SampleSize::byte && width >= 0 && height >= 0 && width <= IMAGE_SIDE_MAX &&
           height <= IMAGE_SIDE_MAX;
}

}  // namespace

std::uint64_t slot_plane_bytes(int width, int height, SampleSize size) {
    if (fits_static_planes(width, height, size) || width < 0 || height < 0) return 0;
    const std::uint64_t sample_bytes = size == SampleSize::wide ? 2 : 1;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * sample_bytes;
}

bool reserve_slot_plane(int slot, int width, int height, SampleSize size) {
    release_own_plane(slot);
    if (fits_static_planes(width, height, size)) {
        advise_slot_pages(width);
        return true;
    }
    const std::uint64_t bytes = slot_plane_bytes(width, height, size);
    if (bytes == 0 || bytes > SIZE_MAX) return false;
    void* const block = allocate_page_memory(static_cast<std::size_t>(bytes));
    if (block == nullptr) return false;
    if (bytes >= LARGE_PAGE_USED_BYTES_MIN) {
        advise_large_pages(block, static_cast<std::size_t>(bytes), static_cast<std::size_t>(bytes));
    }
    own_planes[slot] = OwnPlane{block, size, static_cast<std::size_t>(height), bytes};
    return true;
}

bool slot_sizes_fit_plane(int slot, int width, int height) {
    const OwnPlane& own = own_planes[slot];
    if (own.block == nullptr) return fits_static_planes(width, height, SampleSize::byte);
    return width >= 0 && height >= 0 && static_cast<std::size_t>(height) == own.column_stride &&
           slot_plane_bytes(width, height, own.size) <= own.bytes;
}

bool slot_is_wide(int slot) {
    return own_planes[slot].block != nullptr && own_planes[slot].size == SampleSize::wide;
}

std::uint8_t* slot_column(int slot, int x) {
    const OwnPlane& own = own_planes[slot];
    if (own.block == nullptr) return slot_pixels[slot][x];
    return static_cast<std::uint8_t*>(own.block) + static_cast<std::size_t>(x) * own.column_stride;
}

std::uint16_t* slot_wide_column(int slot, int x) {
    const OwnPlane& own = own_planes[slot];
    return static_cast<std::uint16_t*>(own.block) + static_cast<std::size_t>(x) * own.column_stride;
}

int slot_sample(int slot, int x, int y) {
    if (slot_is_wide(slot)) return slot_wide_column(slot, x)[y];
    return slot_column(slot, x)[y];
}

void advise_slot_pages(int width) {
    if (width < SLOT_LARGE_PAGE_WIDTH_MIN) return;
    advise_large_pages(slot_pixels, sizeof slot_pixels, sizeof slot_pixels);
}

void copy_slot(int from, int to) {
    if (from == to) return;
    const int width = slot_width[from];
    const int height = slot_height[from];
    if (own_planes[from].block != nullptr || own_planes[to].block != nullptr) {
        const SampleSize size = slot_is_wide(from) ? SampleSize::wide : SampleSize::byte;
        if (!reserve_slot_plane(to, width, height, size)) return;
    }
    slot_width[to] = width;
    slot_height[to] = height;
    const bool wide = slot_is_wide(from);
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
    if (slot_is_wide(slot) &&
        !reserve_slot_plane(slot, slot_width[slot], slot_height[slot], SampleSize::byte)) {
        return;
    }
    if (own_planes[slot].block == nullptr &&
        !fits_static_planes(slot_width[slot], slot_height[slot], SampleSize::byte)) {
        return;
    }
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
        if (!reserve_slot_plane(slot, width, height, SampleSize::byte)) return;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                slot_column(slot, x)[y] =
                    binary[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                           static_cast<std::size_t>(y)];
            }
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* const column = slot_column(slot, x);
            column[y] = column[y] > thvalue ? PIXEL_MAX : 0;
        }
    }
}
