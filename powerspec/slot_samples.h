#pragma once

// The samples of a slot of either kind of plane (one or two bytes a sample) as
// ints, column by column: what the load and the detrending read.

#include <cstdint>

#include "image_slots/image_slots.h"

// visit(y - first, value) for y = first .. first + count - 1 of column x of `slot`.
template <typename Visit>
[[gnu::always_inline]] inline void visit_column(int slot, int x, int first, int count,
                                                Visit visit) {
    if (slot_is_wide(slot)) {
        const std::uint16_t* const column = slot_wide_column(slot, x) + first;
        for (int y = 0; y < count; ++y) visit(y, column[y]);
    } else {
        const std::uint8_t* const column = slot_column(slot, x) + first;
        for (int y = 0; y < count; ++y) visit(y, column[y]);
    }
}
