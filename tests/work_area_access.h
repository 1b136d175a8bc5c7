#pragma once

// Element access to the work area in its current shape, for the tests and the
// oracles: work_re_at(x, y) is element [x][y] whatever the column stride. Free of
// GoogleTest, so that the oracles (and the benchmarks that link them) can use it.

#include <cstddef>

#include "transform/transform.h"

inline double& work_re_at(int x, int y) {
    return work_column_re(x)[y];
}
inline double& work_im_at(int x, int y) {
    return work_column_im(x)[y];
}

// Calls visit(index) for every index of the work arrays next to the current shape that
// belongs to no element of it: the padding below each column (from work_height up to the
// stride) and the whole column after the last, where the arrays have room for it.
template <typename Visit>
void for_each_index_around_work_shape(Visit visit) {
    const std::ptrdiff_t stride = work_stride();
    for (int x = 0; x < work_width; ++x) {
        for (std::ptrdiff_t i = x * stride + work_height; i < (x + 1) * stride; ++i) visit(i);
    }
    const std::ptrdiff_t after = work_width * stride;
    const auto room = static_cast<std::ptrdiff_t>(work_area_capacity());
    for (std::ptrdiff_t i = after; i < after + stride && i < room; ++i) visit(i);
}
