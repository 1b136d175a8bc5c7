#include "transform/transform.h"

#include <cstddef>
#include <functional>

#include "exact_math/exact_arithmetic.h"
#include "memory_pages/large_pages.h"
#include "transform/any_length.h"
#include "transform/radix2.h"

static_assert(RADIX2_LENGTH_MAX == TRANSFORM_SIDE_MAX && ANY_LENGTH_MAX == TRANSFORM_SIDE_MAX,
              "both backends cover every length of the work area");

// Page-aligned, so that a shape touches only the memory pages of its elements;
// aligned to a large page where there are large pages (large_pages.h).
alignas(LARGE_PAGE_ALIGNMENT) double work_re[WORK_AREA_SIZE];
alignas(LARGE_PAGE_ALIGNMENT) double work_im[WORK_AREA_SIZE];
int work_width = 0;
int work_height = 0;

double line_re[TRANSFORM_SIDE_MAX];
double line_im[TRANSFORM_SIDE_MAX];

namespace {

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
    if (width < 1 || width > TRANSFORM_SIDE_MAX || height < 1 || height > TRANSFORM_SIDE_MAX) {
        return;
    }
    // The shape uses the first `used` bytes of each array: large pages for every
    // whole large page of them, and for the last, partly used one when at least
    // LARGE_PAGE_USED_BYTES_MIN of it is used.
    const std::size_t used = sizeof work_re[0] * static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(work_stride());
    const std::size_t whole = used / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
    const std::size_t advised = used - whole >= LARGE_PAGE_USED_BYTES_MIN ? used : whole;
    if (advised == 0) return;
    advise_large_pages(work_re, advised, sizeof work_re);
    advise_large_pages(work_im, advised, sizeof work_im);
}

}  // namespace

void set_work_shape(int width, int height) {
    work_width = width;
    work_height = height;
    advise_work_area_pages();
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
void fft_2d(int direction) {
    const int width = work_width;
    const int height = work_height;
    if (width < 1 || width > TRANSFORM_SIDE_MAX || height < 1 || height > TRANSFORM_SIDE_MAX) {
        return;
    }
    const bool inverse = is_inverse(direction);
    const int column_stride = work_stride();
    double* const re = work_re;
    double* const im = work_im;
    const bool radix2_columns = is_radix2_length(height);
    const bool radix2_rows = is_radix2_length(width);
    if (!radix2_columns && !radix2_rows) {
        any_length_transform_2d(re, im, column_stride, width, height, inverse);
        return;
    }
    // Rows of the any-length transform after radix-2 columns of a real image
    // need only be transformed up to height / 2.
    const bool real_image = radix2_columns && !radix2_rows &&
                            any_length_imaginary_parts_zero(im, column_stride, width, height);
    if (radix2_columns) {
        radix2_transform_columns(re, im, column_stride, height, width, inverse);
    } else {
        any_length_transform_columns(re, im, column_stride, height, width, inverse);
    }
    if (!radix2_rows) {
        any_length_transform_rows(re, im, column_stride, width, height, inverse, real_image);
        return;
    }
    if (width >= RADIX2_ROW_BATCH) {
        radix2_transform_rows(re, im, column_stride, width, height, inverse);
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            line_re[x] = re[x * column_stride + y];
            line_im[x] = im[x * column_stride + y];
        }
        radix2_transform_line(line_re, line_im, width, inverse);
        for (int x = 0; x < width; ++x) {
            re[x * column_stride + y] = line_re[x];
            im[x * column_stride + y] = line_im[x];
        }
    }
}
