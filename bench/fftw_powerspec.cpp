// fftw_powerspec: a plain FFTW-based tool doing powerspec's job, the peer of the
// whole-process comparison in compare_tools.sh. Same dialogue and same output
// file layout; the 2-D transform is FFTW's (FFTW_ESTIMATE plan, one thread) and
// the spectrum step is the same arithmetic as powerspec's: squares with
// pow(x, 2.0), zero frequency at (N/2, N/2), ((p - min) / (max - min)) * 255.0
// truncated. Benchmark-only; the product never links FFTW.

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/messages.h"

namespace {

constexpr int SIDE_MAX = 1280;
constexpr int NAME_SIZE = 256;

[[noreturn]] void fail(const char* message) {
    std::fputs(message, stdout);
    std::exit(1);
}

void ask_name(const char* prompt, char (&name)[NAME_SIZE]) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    if (std::scanf("%255s", name) != 1) fail(MESSAGE_NAME_MISSING);
}

// Skips white space and '#' comments up to the next token of a PGM header.
void skip_header_space(std::FILE* file) {
    int c = std::getc(file);
    while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        if (c == '#') {
            while (c != '\n' && c != EOF) c = std::getc(file);
        }
        c = std::getc(file);
    }
    if (c != EOF) std::ungetc(c, file);
}

int read_header_number(std::FILE* file) {
    skip_header_space(file);
    int value = 0;
    if (std::fscanf(file, "%d", &value) != 1) fail(MESSAGE_HEADER_CUT);
    return value;
}

// Netpbm grammar: "P5", then width, height and maximum separated by white space
// or comments, then exactly one white-space byte before the raster.
std::vector<std::uint8_t> read_square_pgm(const char* name, int& side) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) fail(MESSAGE_NO_SUCH_FILE);
    if (std::getc(file) != 'P' || std::getc(file) != '5') fail(MESSAGE_NOT_P5);
    const int width = read_header_number(file);
    const int height = read_header_number(file);
    const int max_gray = read_header_number(file);
    std::getc(file);
    std::printf(FORMAT_ECHO_SIZE, width, height);
    std::printf(FORMAT_ECHO_MAX_GRAY, max_gray);
    if (width > SIDE_MAX || height > SIDE_MAX) {
        std::printf(FORMAT_SIZE_TOO_LARGE, SIDE_MAX, SIDE_MAX);
        fail(MESSAGE_USE_SMALLER_IMAGE);
    }
    if (width < 1 || height < 1) fail(MESSAGE_SIZE_NEGATIVE);
    if (max_gray != 255) fail(MESSAGE_BAD_MAX_GRAY);
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> raster(count);
    if (std::fread(raster.data(), 1, count, file) != count) fail(MESSAGE_RASTER_CUT);
    std::fclose(file);
    std::fputs(MESSAGE_READ_DONE, stdout);
    if (width != height) fail(MESSAGE_NOT_SQUARE);
    std::fputs(MESSAGE_SOURCE_DATA, stdout);
    side = width;
    return raster;
}

// Output coordinate c shows frequency c - N/2 (modulo N): the zero frequency at
// N/2, the negative frequencies before it.
int centred_source(int c, int side) {
    const int half = side / 2;
    return c < half ? c + (side - half) : c - half;
}

std::vector<std::uint8_t> power_spectrum_image(const fftw_complex* spectrum, int side) {
    const auto n = static_cast<std::size_t>(side);
    std::vector<double> power(n * n);
    for (int y = 0; y < side; ++y) {
        const auto row = static_cast<std::size_t>(centred_source(y, side)) * n;
        for (int x = 0; x < side; ++x) {
            const fftw_complex& value =
                spectrum[row + static_cast<std::size_t>(centred_source(x, side))];
            power[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] =
                std::pow(value[0], 2.0) + std::pow(value[1], 2.0);
        }
    }
    double min = power[0];
    double max = power[0];
    for (const double p : power) {
        if (min > p) min = p;
        if (p > max) max = p;
    }
    std::vector<std::uint8_t> image(n * n, 0);
    if (max == min) return image;
    for (std::size_t i = 0; i < n * n; ++i) {
        const double scaled = ((power[i] - min) / (max - min)) * 255.0;
        image[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled) & 0xFF);
    }
    return image;
}

void write_pgm(const char* name, const std::vector<std::uint8_t>& image, int side) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) fail(MESSAGE_CANNOT_OPEN);
    std::fprintf(file, "P5\n# Created by Image Processing\n%d %d\n255\n", side, side);
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) fail(MESSAGE_WRITE_FAILED);
    std::fputs(MESSAGE_WRITE_DONE, stdout);
}

}  // namespace

int main() {
    char name[NAME_SIZE] = {};
    ask_name(PROMPT_INPUT_FILE, name);
    int side = 0;
    const std::vector<std::uint8_t> raster = read_square_pgm(name, side);

    // Row-major [y][x] as FFTW expects; the 2-D transform is the same either way.
    const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    fftw_complex* data = fftw_alloc_complex(count);
    const fftw_plan plan = fftw_plan_dft_2d(side, side, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < count; ++i) {
        data[i][0] = raster[i];
        data[i][1] = 0.0;
    }
    fftw_execute(plan);
    const std::vector<std::uint8_t> image = power_spectrum_image(data, side);
    fftw_destroy_plan(plan);
    fftw_free(data);

    ask_name(PROMPT_OUTPUT_FILE, name);
    write_pgm(name, image, side);
    return 0;
}
