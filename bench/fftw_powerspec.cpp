// fftw_powerspec: a plain FFTW-based tool doing powerspec's job, the peer of the
// whole-process comparison in compare_tools.sh. Same dialogue and same output
// file layout; the 2-D transform is FFTW's (FFTW_ESTIMATE plan; one thread, or
// with --threads=N first, FFTW's threads, N of them) and
// the spectrum step is the same arithmetic as powerspec's: squares with
// pow(x, 2.0), zero frequency at (W/2, H/2), ((p - min) / (max - min)) * 255.0
// truncated. It reads what powerspec --any-image reads: raw (P5) and plain (P2)
// PGM, maxval 1 to 65535 (two bytes a sample, most significant first, above
// 255), any width and height; samples are used as read. With two arguments,
// INPUT and OUTPUT, it asks nothing. Benchmark-only; the product never links
// FFTW.

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/messages.h"

namespace {

constexpr int SIDE_MAX = 65535;
constexpr int SAMPLE_MAX = 65535;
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

// One sample of a plain raster: a decimal number after white space.
int read_plain_sample(std::FILE* file) {
    int value = 0;
    if (std::fscanf(file, "%d", &value) != 1) fail(MESSAGE_RASTER_CUT);
    return value;
}

// Netpbm grammar: "P5" or "P2", then width, height and maximum separated by white
// space or comments, then exactly one white-space byte before a raw raster. The
// raster in raster order.
std::vector<std::uint16_t> read_pgm(const char* name, int& width, int& height) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) fail(MESSAGE_NO_SUCH_FILE);
    if (std::getc(file) != 'P') fail(MESSAGE_NOT_P5);
    const int kind = std::getc(file);
    if (kind != '5' && kind != '2') fail(MESSAGE_NOT_P5);
    width = read_header_number(file);
    height = read_header_number(file);
    const int max_gray = read_header_number(file);
    if (kind == '5') std::getc(file);
    std::printf(FORMAT_ECHO_SIZE, width, height);
    std::printf(FORMAT_ECHO_MAX_GRAY, max_gray);
    if (width > SIDE_MAX || height > SIDE_MAX) {
        std::printf(FORMAT_SIZE_TOO_LARGE, SIDE_MAX, SIDE_MAX);
        fail(MESSAGE_USE_SMALLER_IMAGE);
    }
    if (width < 1 || height < 1) fail(MESSAGE_SIZE_NEGATIVE);
    if (max_gray < 1 || max_gray > SAMPLE_MAX) fail(MESSAGE_BAD_MAX_GRAY);
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint16_t> raster(count);
    if (kind == '2') {
        for (std::uint16_t& sample : raster) {
            const int value = read_plain_sample(file);
            if (value < 0 || value > max_gray) fail(MESSAGE_RASTER_CUT);
            sample = static_cast<std::uint16_t>(value);
        }
    } else {
        const std::size_t sample_bytes = max_gray > 255 ? 2 : 1;
        std::vector<std::uint8_t> bytes(count * sample_bytes);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            fail(MESSAGE_RASTER_CUT);
        }
        for (std::size_t i = 0; i < count; ++i) {
            raster[i] = sample_bytes == 2
                            ? static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1])
                            : bytes[i];
        }
    }
    std::fclose(file);
    std::fputs(MESSAGE_READ_DONE, stdout);
    std::fputs(MESSAGE_SOURCE_DATA, stdout);
    return raster;
}

// Output coordinate c shows frequency c - N/2 (modulo N): the zero frequency at
// N/2, the negative frequencies before it.
int centred_source(int c, int side) {
    const int half = side / 2;
    return c < half ? c + (side - half) : c - half;
}

// The spectrum of a row-major [y][x] transform of width x height, as the image.
std::vector<std::uint8_t> power_spectrum_image(const fftw_complex* spectrum, int width,
                                               int height) {
    const auto w = static_cast<std::size_t>(width);
    const std::size_t count = w * static_cast<std::size_t>(height);
    std::vector<double> power(count);
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>(centred_source(y, height)) * w;
        for (int x = 0; x < width; ++x) {
            const fftw_complex& value =
                spectrum[row + static_cast<std::size_t>(centred_source(x, width))];
            power[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] =
                std::pow(value[0], 2.0) + std::pow(value[1], 2.0);
        }
    }
    double min = power[0];
    double max = power[0];
    for (const double p : power) {
        if (min > p) min = p;
        if (p > max) max = p;
    }
    std::vector<std::uint8_t> image(count, 0);
    if (max == min) return image;
    for (std::size_t i = 0; i < count; ++i) {
        const double scaled = ((power[i] - min) / (max - min)) * 255.0;
        image[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(scaled) & 0xFF);
    }
    return image;
}

void write_pgm(const char* name, const std::vector<std::uint8_t>& image, int width, int height) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) fail(MESSAGE_CANNOT_OPEN);
    std::fprintf(file, "P5\n# Created by Image Processing\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) fail(MESSAGE_WRITE_FAILED);
    std::fputs(MESSAGE_WRITE_DONE, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    if (argc >= 2 && std::strncmp(argv[1], "--threads=", 10) == 0) {
        threads = std::atoi(argv[1] + 10);
        --argc;
        ++argv;
    }
    if ((argc != 1 && argc != 3) || threads < 1) {
        std::fputs("usage: fftw_powerspec [--threads=N] [INPUT OUTPUT]\n", stderr);
        return 2;
    }
    if (threads > 1) {
        fftw_init_threads();
        fftw_plan_with_nthreads(threads);
    }
    char name[NAME_SIZE] = {};
    const char* input = argc == 3 ? argv[1] : name;
    if (argc == 1) ask_name(PROMPT_INPUT_FILE, name);
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> raster = read_pgm(input, width, height);

    // Row-major [y][x] as FFTW expects; the 2-D transform is the same either way.
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    fftw_complex* data = fftw_alloc_complex(count);
    const fftw_plan plan = fftw_plan_dft_2d(height, width, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < count; ++i) {
        data[i][0] = raster[i];
        data[i][1] = 0.0;
    }
    raster = std::vector<std::uint16_t>();
    fftw_execute(plan);
    const std::vector<std::uint8_t> image = power_spectrum_image(data, width, height);
    fftw_destroy_plan(plan);
    fftw_free(data);

    const char* output = argc == 3 ? argv[2] : name;
    if (argc == 1) ask_name(PROMPT_OUTPUT_FILE, name);
    write_pgm(output, image, width, height);
    return 0;
}
