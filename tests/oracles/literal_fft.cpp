#include "tests/oracles/literal_fft.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "exact_math/correctly_rounded.h"
#include "transform/transform.h"
#include "transform/twiddle_angles.h"  // FFT_TWO_PI

namespace {

double literal_stage_re[TRANSFORM_SIDE_MAX];
double literal_stage_im[TRANSFORM_SIDE_MAX];
double literal_line_re[TRANSFORM_SIDE_MAX];
double literal_line_im[TRANSFORM_SIDE_MAX];

// cos and sin of the angle a of output k in the stage of block size c, kept for
// the length n they were computed for. Every block of a stage, and every
// transform of that length, accumulates the very same angles, so a kept value is
// the one a fresh evaluation gives; the kept angle is compared to make sure.
struct KeptTwiddle {
    std::uint64_t angle_bits;
    double cosine;
    double sine;
    bool kept;
};

KeptTwiddle kept_twiddles[2 * TRANSFORM_SIDE_MAX];
int kept_length = 0;

void literal_cos_sin(int n, int c, int k, double a, double& cosine, double& sine) {
    if (kept_length != n) {
        for (KeptTwiddle& t : kept_twiddles) t.kept = false;
        kept_length = n;
    }
    KeptTwiddle& t = kept_twiddles[c - 2 + k];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    if (!t.kept || t.angle_bits != bits) {
        correctly_rounded_sin_cos(a, t.sine, t.cosine);
        t.angle_bits = bits;
        t.kept = true;
    }
    cosine = t.cosine;
    sine = t.sine;
}

int literal_count_stages(int n) {
    int stages = 0;
    while (n > 1) {
        ++stages;
        n = n / 2;
    }
    return stages;
}

}  // namespace

void literal_reorder(double* re, double* im, int n, int stages) {
    static double re_buf[TRANSFORM_SIDE_MAX];  // static: too large for a thread's stack
    static double im_buf[TRANSFORM_SIDE_MAX];
    int block_length = n;
    for (int pass = 1; pass < stages; ++pass) {
        int appended = 0;
        int block_start = 0;
        int offset = 0;
        while (appended < n) {
            re_buf[appended] = re[block_start + offset];
            im_buf[appended] = im[block_start + offset];
            ++appended;
            offset += 2;
            if (offset == block_length) {
                offset = 1;
            } else if (offset > block_length) {
                block_start += block_length;
                offset = 0;
            }
        }
        for (int i = 0; i < n; ++i) {
            re[i] = re_buf[i];
            im[i] = im_buf[i];
        }
        block_length = block_length / 2;
    }
}

void literal_fft_1d(double* re, double* im, int n, int direction) {
    if (direction == FFT_INVERSE) {
        for (int i = 0; i < n; ++i) {
            re[i] = re[i] / static_cast<double>(n);
            im[i] = (-im[i]) / static_cast<double>(n);
        }
    }
    const int stages = literal_count_stages(n);
    literal_reorder(re, im, n, stages);
    const double unit_angle = FFT_TWO_PI / static_cast<double>(n);
    int c = 2;
    for (int stage = 0; stage < stages; ++stage) {
        const int blocks = n / c;
        const double angle_step = static_cast<double>(blocks) * unit_angle;
        const int half = c / 2;
        for (int j = 0; j < blocks; ++j) {
            double a = 0.0;
            for (int k = 0; k < c; ++k) {
                int even;
                int odd;
                if (k < half) {
                    even = c * j + k;
                    odd = even + half;
                } else {
                    odd = c * j + k;
                    even = odd - half;
                }
                double sine;
                double cosine;
                literal_cos_sin(n, c, k, a, cosine, sine);
                literal_stage_re[c * j + k] = (cosine * re[odd] + re[even]) + sine * im[odd];
                literal_stage_im[c * j + k] = (cosine * im[odd] + im[even]) - sine * re[odd];
                a = a + angle_step;
            }
        }
        for (int i = 0; i < n; ++i) {
            re[i] = literal_stage_re[i];
            im[i] = literal_stage_im[i];
        }
        c = c * 2;
    }
    if (direction == FFT_INVERSE) {
        for (int i = 0; i < n; ++i) im[i] = -im[i];
    }
}

namespace {

// Element i of line `line` of the work area (`work` is work_re or work_im): [line][i] along y
// (a column), [i][line] along x.
double& work_element(double* work, bool along_y, int line, int i) {
    const std::ptrdiff_t stride = work_stride();
    return along_y ? work[line * stride + i] : work[i * stride + line];
}

// Every line of the work area in one direction, each through the line buffers.
void literal_pass(bool along_y, int direction) {
    const int lines = along_y ? work_width : work_height;
    const int length = along_y ? work_height : work_width;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            literal_line_re[i] = work_element(work_re, along_y, line, i);
            literal_line_im[i] = work_element(work_im, along_y, line, i);
        }
        literal_fft_1d(literal_line_re, literal_line_im, length, direction);
        for (int i = 0; i < length; ++i) {
            work_element(work_re, along_y, line, i) = literal_line_re[i];
            work_element(work_im, along_y, line, i) = literal_line_im[i];
        }
    }
}

}  // namespace

void literal_fft_2d(int direction) {
    literal_pass(true, direction);   // every column
    literal_pass(false, direction);  // then every row
}
