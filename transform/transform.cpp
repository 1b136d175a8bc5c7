#include "transform/transform.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#include "exact_math/exact_arithmetic.h"
#include "memory_pages/large_pages.h"
#include "memory_pages/page_memory.h"
#include "parallel/parallel.h"
#include "transform/any_length.h"
#include "transform/radix2.h"

static_assert(RADIX2_LENGTH_MAX == TRANSFORM_SIDE_MAX && ANY_LENGTH_MAX == TRANSFORM_SIDE_MAX - 1,
              "both backends cover every length of the work area");

// Aligned to a large page where there are large pages (page_memory.h), so that a
// shape touches only the memory pages of its elements.
double* work_re = nullptr;
double* work_im = nullptr;
int work_width = 0;
int work_height = 0;

double line_re[TRANSFORM_SIDE_MAX];
double line_im[TRANSFORM_SIDE_MAX];

namespace {

std::uint64_t work_capacity = 0;  // elements of each array
// Both arrays lie in one block: work_re at its start, work_im `im_offset`
// bytes on.
std::size_t im_offset = 0;

bool shape_in_range(int width, int height) {
    return width >= 1 && width <= TRANSFORM_SIDE_MAX && height >= 1 && height <= TRANSFORM_SIDE_MAX;
}

// The arrays share large pages while both fit in one: then work_im follows
// work_re directly and the pair takes one large page (one clearing at the first
// touch, not two). Larger arrays each start on a large page and take whole large
// pages from LARGE_PAGE_USED_BYTES_MIN up, so that the advice of the last,
// partly used one covers a whole large page: advice over part of a large page
// gives ordinary pages.
bool arrays_share_pages(std::size_t array_bytes) {
    return array_bytes <= LARGE_PAGE_BYTES / 2;
}

// Makes each array hold `elements`; false when the memory cannot be had (the
// old arrays are then gone too).
bool make_room(std::uint64_t elements) {
    if (elements <= work_capacity) return true;
    release_page_memory(work_re);
    work_re = nullptr;
    work_im = nullptr;
    work_capacity = 0;
    if (elements > (SIZE_MAX / 2 - LARGE_PAGE_BYTES) / sizeof(double)) return false;
    std::size_t bytes = static_cast<std::size_t>(elements) * sizeof(double);
    std::size_t block = 2 * bytes;
    if (arrays_share_pages(bytes)) {
        if (block >= LARGE_PAGE_USED_BYTES_MIN) block = LARGE_PAGE_BYTES;
    } else if (bytes >= LARGE_PAGE_USED_BYTES_MIN) {
        bytes = (bytes + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
        block = 2 * bytes;
    }
    work_re = static_cast<double*>(allocate_page_memory(block));
    if (work_re == nullptr) return false;
    im_offset = bytes;
    work_im = work_re + bytes / sizeof(double);
    work_capacity = bytes / sizeof(double);
    return true;
}

bool is_inverse(int direction) {
    return direction == FFT_INVERSE;
}

// Whether re[0..n-1] and im[0..n-1] share an element (std::less orders any two
// pointers).
bool lines_overlap(const double* re, const double* im, int n) {
    const std::less<const double*> before;
    return before(re, im + n) && before(im, re + n);
}

// Advises the large pages of the work area's current shape (set_work_shape).
void advise_work_area_pages() {
    const int width = work_width;
    const int height = work_height;
    if (!shape_in_range(width, height)) return;
    // The shape uses the first `used` bytes of each array (of the pair's large
    // page, when they share one): large pages for every whole large page of
    // them, and for the last, partly used one when at least
    // LARGE_PAGE_USED_BYTES_MIN of it is used.
    const std::size_t array_used = sizeof work_re[0] * static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(work_stride());
    const bool shared = arrays_share_pages(im_offset);
    const std::size_t used = shared ? im_offset + array_used : array_used;
    const std::size_t whole = used / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
    const std::size_t advised = used - whole >= LARGE_PAGE_USED_BYTES_MIN ? used : whole;
    if (advised == 0) return;
    if (shared) {
        advise_large_pages(work_re, advised, LARGE_PAGE_BYTES);
        return;
    }
    advise_large_pages(work_re, advised, im_offset);
    advise_large_pages(work_im, advised, im_offset);
}

}  // namespace

std::uint64_t work_area_elements(int width, int height) {
    if (!shape_in_range(width, height)) return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(work_stride_for(height));
}

std::uint64_t work_area_capacity() {
    return work_capacity;
}

bool set_work_shape(int width, int height) {
    if (shape_in_range(width, height) && !make_room(work_area_elements(width, height))) {
        work_width = 0;
        work_height = 0;
        return false;
    }
    work_width = width;
    work_height = height;
    advise_work_area_pages();
    return true;
}

int count_stages(int n) {
    return radix2_stage_count(n);
}

void reorder_for_butterflies(double* re, double* im, int n, int stages) {
    if (!is_radix2_length(n) || stages != count_stages(n)) return;
    radix2_reverse_order(re, im, n);
}

void fft_1d(double* re, double* im, int n, int direction) {
    if (n < 1 || n > TRANSFORM_SIDE_MAX || lines_overlap(re, im, n)) return;
    if (is_radix2_length(n)) {
        radix2_transform_line(re, im, n, is_inverse(direction));
    } else {
        any_length_transform_line(re, im, n, is_inverse(direction));
    }
}

// Data flow for power-of-two sides: every line along y (a column, contiguous in
// memory) is transformed in place; then the lines along x (rows, one element
// every work_stride()), many at a time by radix2_transform_rows, or one by
// one through line_re/line_im for widths below RADIX2_ROW_BATCH. Example,
// W = H = 2: the columns [x][0..1] become (a + b, a - b) each; then row y = 0,
// the values [0][0] and [1][0], goes through the line buffers and back. Every
// line sees the arithmetic of fft_1d. A pass whose length is not a power of two
// goes to the any-length backend; when neither is, any_length_transform_2d
// takes both passes (and uses the symmetry of a real image across them).
namespace {

// fft_2d, with `known_real` when the caller knows that the imaginary parts are
// all zero (fft_2d_of_real_image).
void transform_work_area(int direction, bool known_real) {
    const int width = work_width;
    const int height = work_height;
    if (!shape_in_range(width, height) || work_area_elements(width, height) > work_capacity) {
        return;
    }
    const bool inverse = is_inverse(direction);
    const int column_stride = work_stride();
    double* const re = work_re;
    double* const im = work_im;
    const bool radix2_columns = is_radix2_length(height);
    const bool radix2_rows = is_radix2_length(width);
    // Every pass shares its lines among the threads of parallel.h when the image
    // is large enough to gain; a line's arithmetic is the same on any thread.
    const std::int64_t elements = std::int64_t{width} * height;
    if (!radix2_columns && !radix2_rows) {
        any_length_transform_2d(re, im, column_stride, width, height, inverse,
                                workers_for(elements, width), known_real);
        return;
    }
    // Rows of the any-length transform after radix-2 columns of a real image
    // need only be transformed up to height / 2.
    const bool real_image =
        radix2_columns && !radix2_rows &&
        (known_real || any_length_imaginary_parts_zero(im, column_stride, width, height,
                                                       workers_for(elements, width)));
    if (radix2_columns) {
        radix2_transform_columns(re, im, column_stride, height, width, inverse,
                                 workers_for(elements, width));
    } else {
        any_length_transform_columns(re, im, column_stride, height, width, inverse,
                                     workers_for(elements, width), known_real);
    }
    if (!radix2_rows) {
        any_length_transform_rows(re, im, column_stride, width, height, inverse, real_image,
                                  workers_for(elements, height));
        return;
    }
    if (width >= RADIX2_ROW_BATCH) {
        radix2_transform_rows(re, im, column_stride, width, height, inverse,
                              workers_for(elements, height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            line_re[x] = re[static_cast<std::ptrdiff_t>(x) * column_stride + y];
            line_im[x] = im[static_cast<std::ptrdiff_t>(x) * column_stride + y];
        }
        radix2_transform_line(line_re, line_im, width, inverse);
        for (int x = 0; x < width; ++x) {
            re[static_cast<std::ptrdiff_t>(x) * column_stride + y] = line_re[x];
            im[static_cast<std::ptrdiff_t>(x) * column_stride + y] = line_im[x];
        }
    }
}

}  // namespace

void fft_2d(int direction) {
    transform_work_area(direction, false);
}

void fft_2d_of_real_image(int direction) {
    transform_work_area(direction, true);
}
