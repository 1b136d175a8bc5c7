// bench_image: writes a P5 test image for compare_tools.sh, square or
// WIDTHxHEIGHT, sides 1 to 65535.
//   bench_image SIDE|WIDTHxHEIGHT noise|waves|waves16|dots OUTPUT
// noise: uniform bytes from a fixed-seed generator, the same file on every run.
// waves: two gratings and a little noise, a spectrum with several peaks of
// intermediate grey.
// waves16: the waves on two-byte samples (maxval 65535): the grey level of
// waves in the high byte, grain in the low byte.
// dots: five white pixels on black, whose spectrum is a speckle of every grey
// level over the whole image: the fixture that tells whether two tools' scaled
// outputs agree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: bench_image SIDE|WIDTHxHEIGHT noise|waves|waves16|dots OUTPUT\n");
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const char* cross = std::strchr(argv[1], 'x');
    const int height = cross != nullptr ? std::atoi(cross + 1) : side;
    const bool wide = std::strcmp(argv[2], "waves16") == 0;
    const bool waves = wide || std::strcmp(argv[2], "waves") == 0;
    const bool dots = std::strcmp(argv[2], "dots") == 0;
    if (side < 1 || side > 65535 || height < 1 || height > 65535 ||
        (!waves && !dots && std::strcmp(argv[2], "noise") != 0)) {
        std::fprintf(stderr, "bench_image: bad side or kind\n");
        return 2;
    }

    std::mt19937 generator(20240601u);
    const auto n = static_cast<std::size_t>(side);
    std::vector<std::uint8_t> raster(n * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> grain(wide ? raster.size() : 0);
    const double two_pi = 6.283185307179586;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto random_byte = static_cast<int>(generator() >> 24);
            int value = random_byte;
            if (waves) {
                const double phase_a = two_pi * 3.0 * x / side;
                // 7 periods down the height; the same bits as 7.0 * y for a square
                const double phase_b = two_pi * (5.0 * x + 7.0 * y * side / height) / side;
                value = static_cast<int>(128.0 + 60.0 * std::sin(phase_a) +
                                         50.0 * std::cos(phase_b) + (random_byte - 128) / 16.0);
            }
            const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
            raster[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            if (wide) grain[i] = static_cast<std::uint8_t>(random_byte);
        }
    }

    if (dots) {
        std::fill(raster.begin(), raster.end(), std::uint8_t{0});
        for (int dot = 0; dot < 5; ++dot) raster[generator() % raster.size()] = 255;
    }

    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "bench_image: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(file, "P5\n%d %d\n%d\n", side, height, wide ? 65535 : 255);
    if (wide) {
        // Most significant byte first.
        std::vector<std::uint8_t> samples(2 * raster.size());
        for (std::size_t i = 0; i < raster.size(); ++i) {
            samples[2 * i] = raster[i];
            samples[2 * i + 1] = grain[i];
        }
        std::fwrite(samples.data(), 1, samples.size(), file);
    } else {
        std::fwrite(raster.data(), 1, raster.size(), file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
