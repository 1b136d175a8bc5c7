#include "powerspec/transform.h"

#include <cstddef>
#include <functional>

#include "exact_math/exact_arithmetic.h"
#include "image_slots/large_pages.h"
#include "powerspec/any_length.h"
#include "powerspec/radix2.h"

static_assert(RADIX2_LENGTH_MAX == TRANSFORM_SIDE_MAX && ANY_LENGTH_MAX == TRANSFORM_SIDE_MAX,
              "both backends cover every length of the work area");

// Page-aligned, so that a side of N touches only the memory pages of its N
// columns, not one more for every column; aligned to a large page where there
// are large pages (large_pages.h).
alignas(LARGE_PAGE_ALIGNMENT) double work_re[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
alignas(LARGE_PAGE_ALIGNMENT) double work_im[TRANSFORM_SIDE_MAX][TRANSFORM_SIDE_MAX];
int work_side = 0;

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

}  // namespace

void advise_work_area_pages(int side) {
    if (side < LARGE_PAGE_SIDE_MIN || side > TRANSFORM_SIDE_MAX) return;
    const std::size_t used = sizeof work_re[0] * static_cast<std::size_t>(side);
    advise_large_pages(work_re, used, sizeof work_re);
    advise_large_pages(work_im, used, sizeof work_im);
}

int count_stages(int n) {
    int stages = 0;
    while (n > 1) {
        ++stages;
        n = n / 2;
    }
    return stages;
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

// Data flow for a power-of-two side N: every line along y (a column, contiguous
// in memory) is transformed in place; then the lines along x (rows, one element
// every TRANSFORM_SIDE_MAX), many at a time by radix2_transform_rows, or one by
// one through line_re/line_im for sides below RADIX2_ROW_BATCH. Example, N = 2:
// the columns [x][0..1] become (a + b, a - b) each; then row y = 0, the values
// [0][0] and [1][0], goes through the line buffers and back. Every line sees the
// arithmetic of fft_1d. Other sides go to any_length_transform_2d, which takes
// the same two passes.
void fft_2d(int direction) {
    const int n = work_side;
    if (n < 1 || n > TRANSFORM_SIDE_MAX) return;
    const bool inverse = is_inverse(direction);
    if (!is_radix2_length(n)) {
        any_length_transform_2d(&work_re[0][0], &work_im[0][0], TRANSFORM_SIDE_MAX, n, inverse);
        return;
    }
    for (int x = 0; x < n; ++x) radix2_transform_line(work_re[x], work_im[x], n, inverse);
    if (n >= RADIX2_ROW_BATCH) {
        radix2_transform_rows(&work_re[0][0], &work_im[0][0], TRANSFORM_SIDE_MAX, n, inverse);
        return;
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            line_re[x] = work_re[x][y];
            line_im[x] = work_im[x][y];
        }
        radix2_transform_line(line_re, line_im, n, inverse);
        for (int x = 0; x < n; ++x) {
            work_re[x][y] = line_re[x];
            work_im[x][y] = line_im[x];
        }
    }
}
