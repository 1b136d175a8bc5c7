// The standard estimate: the windows against a long-double evaluation of their formulas, the
// plane's removal, the exact carrier of an averaged power, and whole runs with tiles and lists
// against separate runs of their parts, a statistical check of Welch's average, and the
// refusals of bad values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "console/messages.h"
#include "image_slots/image_slots.h"
#include "powerspec/average.h"
#include "powerspec/detrend.h"
#include "powerspec/powers.h"
#include "powerspec/run.h"
#include "powerspec/spectrum.h"
#include "powerspec/tiles.h"
#include "powerspec/windows.h"
#include "tests/test_support.h"
#include "transform/transform.h"

namespace {

// splitmix64: the same words on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

std::vector<std::uint8_t> noise_raster(int width, int height, std::uint64_t seed) {
    Random random(seed);
    std::vector<std::uint8_t> raster;
    for (int i = 0; i < width * height; ++i) {
        raster.push_back(static_cast<std::uint8_t>(random.next() >> 56));
    }
    return raster;
}

// The window's formula in long double, with the platform's long-double cos.
long double hann_long(long double m, long double length) {
    const long double pi = std::numbers::pi_v<long double>;
    return 0.5L - 0.5L * std::cos(2.0L * pi * m / length);
}

long double window_long(const WindowChoice& choice, int n, int length) {
    if (length == 1 || choice.kind == SpectrumWindow::none) return 1.0L;
    const long double pi = std::numbers::pi_v<long double>;
    const long double a = 2.0L * pi * n / length;
    switch (choice.kind) {
        case SpectrumWindow::hann:
            return hann_long(n, length);
        case SpectrumWindow::hamming:
            return 0.54L - 0.46L * std::cos(a);
        case SpectrumWindow::blackman:
            return 0.42L - 0.5L * std::cos(a) + 0.08L * std::cos(2.0L * a);
        case SpectrumWindow::tukey: {
            const long double taper = static_cast<long double>(choice.tukey_alpha) * length;
            if (2.0L * n < taper) return hann_long(n, taper);
            if (2.0L * (length - n) < taper) return hann_long(taper - (length - n), taper);
            return 1.0L;
        }
        case SpectrumWindow::none:
            break;
    }
    return 1.0L;
}

// A message of the console with its conversions filled in.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Runs powerspec in-process with `arguments` (after the program's name); the status (-1 for
// a complete run) and the console text.
int run_in_process(const std::vector<std::string>& arguments, std::string* printed = nullptr) {
    std::vector<const char*> argv = {"powerspec"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    int status = 0;
    const std::string text = run_dialogue(
        "", status, [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
    if (printed != nullptr) *printed = text;
    return status;
}

// The powers of the work area as the outputs read them, [x][y] at x * height + y,
// from the transform or, after a run with the profile, as the run left them.
std::vector<double> work_powers(WorkValues values = WorkValues::transform) {
    std::vector<double> powers;
    for (int x = 0; x < work_width; ++x) {
        for (int y = 0; y < work_height; ++y) {
            double p = work_re_at(x, y);
            if (values == WorkValues::transform) power(work_re_at(x, y), work_im_at(x, y), p);
            powers.push_back(p);
        }
    }
    return powers;
}

// The crop of a raster.
std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& raster, int width, int x0, int y0,
                               int crop_width, int crop_height) {
    std::vector<std::uint8_t> part;
    for (int y = y0; y < y0 + crop_height; ++y) {
        for (int x = x0; x < x0 + crop_width; ++x) {
            part.push_back(raster[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return part;
}

}  // namespace

// Each window against its formula in long double (within a few units of the last place of
// 1), tukey:1 as hann bit for bit, an axis of one point not tapered.
TEST(Windows, EachAgainstItsFormulaInLongDouble) {
    const WindowChoice choices[] = {
        {SpectrumWindow::hann, 1.0},     {SpectrumWindow::hamming, 1.0},
        {SpectrumWindow::blackman, 1.0}, {SpectrumWindow::tukey, 0.25},
        {SpectrumWindow::tukey, 0.5},    {SpectrumWindow::tukey, 0.8},
        {SpectrumWindow::tukey, 1.0},    {SpectrumWindow::none, 1.0},
    };
    for (const WindowChoice& choice : choices) {
        for (const int length : {1, 2, 3, 7, 8, 37, 64, 100, 1000}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(choice.kind)) + " alpha " +
                         std::to_string(choice.tukey_alpha) + " length " + std::to_string(length));
            std::vector<double> window(static_cast<std::size_t>(length));
            fill_window(choice, length, window.data());
            for (int n = 0; n < length; ++n) {
                const double expected = static_cast<double>(window_long(choice, n, length));
                EXPECT_NEAR(window[static_cast<std::size_t>(n)], expected, 1e-15) << n;
            }
            if (length == 1) {
                EXPECT_EQ(window[0], 1.0);
            }
        }
    }
    for (const int length : {2, 5, 8, 37, 256, 1000}) {
        std::vector<double> hann(static_cast<std::size_t>(length));
        std::vector<double> tukey(static_cast<std::size_t>(length));
        fill_window({SpectrumWindow::hann, 1.0}, length, hann.data());
        fill_window({SpectrumWindow::tukey, 1.0}, length, tukey.data());
        EXPECT_EQ(std::memcmp(hann.data(), tukey.data(), hann.size() * sizeof(double)), 0)
            << length;
    }
}

TEST(Windows, NamesAndTukeyParameters) {
    struct Case {
        const char* text;
        const char* refusal;
        SpectrumWindow kind;
        double alpha;
    };
    const Case cases[] = {
        {"hann", nullptr, SpectrumWindow::hann, 1.0},
        {"hamming", nullptr, SpectrumWindow::hamming, 1.0},
        {"blackman", nullptr, SpectrumWindow::blackman, 1.0},
        {"none", nullptr, SpectrumWindow::none, 1.0},
        {"tukey:0.5", nullptr, SpectrumWindow::tukey, 0.5},
        {"tukey:1", nullptr, SpectrumWindow::tukey, 1.0},
        {"tukey:.25", nullptr, SpectrumWindow::tukey, 0.25},
        {"tukey:1.0", nullptr, SpectrumWindow::tukey, 1.0},
        {"tukey:0", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey:1.5", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey:-0.5", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey:1e-1", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey:nan", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey:", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"tukey", MESSAGE_BAD_TUKEY_ALPHA, SpectrumWindow::none, 0},
        {"kaiser", MESSAGE_UNKNOWN_WINDOW, SpectrumWindow::none, 0},
        {"Hann", MESSAGE_UNKNOWN_WINDOW, SpectrumWindow::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowChoice choice;
        const char* refusal = parse_window_choice(c.text, choice);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(choice.kind, c.kind);
            EXPECT_EQ(choice.tukey_alpha, c.alpha);
        }
    }
}

// The plane of a ramp is found exactly, so that what is left is rounding; on noise the
// detrended values match an independent least-squares fit (normal equations in long double on
// the uncentred grid).
TEST(Detrend, PlaneRemovedExactlyAndAsAnIndependentFit) {
    struct Shape {
        int width, height;
    };
    for (const Shape shape : {Shape{32, 32}, Shape{37, 20}, Shape{1, 9}, Shape{9, 1}}) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        ASSERT_TRUE(set_slot_shape(0, shape.width, shape.height));
        for (int x = 0; x < shape.width; ++x) {
            for (int y = 0; y < shape.height; ++y) {
                slot_column(0, x)[y] = static_cast<std::uint8_t>(10 + 3 * x + 2 * y);
            }
        }
        const Trend trend =
            fit_trend(0, SlotRegion{0, 0, shape.width, shape.height}, Detrend::plane);
        if (shape.width > 1) {
            EXPECT_EQ(trend.slope_x, 3.0);
        }
        if (shape.height > 1) {
            EXPECT_EQ(trend.slope_y, 2.0);
        }
        run_dialogue("", [&] {
            load_work_from_slot(0, ImageShape::any,
                                LoadPreparation{WindowChoice{}, Detrend::plane});
        });
        for (int x = 0; x < shape.width; ++x) {
            for (int y = 0; y < shape.height; ++y) EXPECT_LT(std::fabs(work_re_at(x, y)), 1e-12);
        }
        fft_2d(FFT_FORWARD);
        for (const double p : work_powers()) EXPECT_LT(p, 1e-18);
    }

    const int width = 45;
    const int height = 28;
    const std::vector<std::uint8_t> raster = noise_raster(width, height, 45);
    ASSERT_TRUE(set_slot_shape(0, width, height));
    long double s[3][3] = {};
    long double t[3] = {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t p = raster[static_cast<std::size_t>(y * width + x)];
            slot_column(0, x)[y] = p;
            const long double basis[3] = {1.0L, static_cast<long double>(x),
                                          static_cast<long double>(y)};
            for (int i = 0; i < 3; ++i) {
                t[i] += basis[i] * p;
                for (int j = 0; j < 3; ++j) s[i][j] += basis[i] * basis[j];
            }
        }
    }
    // Gaussian elimination of the 3 x 3 normal equations.
    for (int i = 0; i < 3; ++i) {
        for (int k = i + 1; k < 3; ++k) {
            const long double f = s[k][i] / s[i][i];
            for (int j = 0; j < 3; ++j) s[k][j] -= f * s[i][j];
            t[k] -= f * t[i];
        }
    }
    long double c[3];
    for (int i = 2; i >= 0; --i) {
        long double rest = t[i];
        for (int j = i + 1; j < 3; ++j) rest -= s[i][j] * c[j];
        c[i] = rest / s[i][i];
    }
    run_dialogue("", [&] {
        load_work_from_slot(0, ImageShape::any, LoadPreparation{WindowChoice{}, Detrend::plane});
    });
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const long double expected =
                raster[static_cast<std::size_t>(y * width + x)] - (c[0] + c[1] * x + c[2] * y);
            EXPECT_NEAR(work_re_at(x, y), static_cast<double>(expected), 1e-12 * 255.0);
        }
    }
}

// The carrier of an averaged power: re^2 + im^2, rounded as the power step rounds it, is the
// power exactly, over the whole range of finite doubles >= 0.
TEST(PowerAverage, EncodedPowerReadsBackExactly) {
    std::vector<double> powers = {0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  1.0,
                                  2.0,
                                  3.0,
                                  0.1,
                                  1e-300,
                                  4.5e15,
                                  std::nextafter(1.0, 2.0),
                                  std::nextafter(4.0, 0.0)};
    Random random(7);
    for (int i = 0; i < 200000; ++i) {
        // Every exponent of a finite double, a random fraction.
        const std::uint64_t bits = random.next() % 0x7FF0000000000000u;
        double p;
        std::memcpy(&p, &bits, sizeof p);
        powers.push_back(p);
    }
    for (const double p : powers) {
        double re = -1.0;
        double im = -1.0;
        encode_power(p, re, im);
        double back;
        power(re, im, back);
        ASSERT_EQ(back, p) << std::hexfloat << p;
    }
}

// One tile over the whole image is the plain run, byte for byte: image and profile.
TEST(Estimate, OneTileIsThePlainRun) {
    const std::string dir = test_directory();
    write_file(dir + "/in.pgm", pgm_bytes(37, 20, noise_raster(37, 20, 37)));
    for (const char* window : {"--window=none", "--window=hann", "--window=blackman"}) {
        SCOPED_TRACE(window);
        // The scaled numbers too: the scale follows the tile's window.
        ASSERT_EQ(run_in_process({"--any-image", window, "--scale=density", "--pixel-size=0.5",
                                  "--power=" + dir + "/a.fits", "--profile=" + dir + "/a.csv",
                                  dir + "/in.pgm", dir + "/a.pgm"}),
                  -1);
        ASSERT_EQ(run_in_process({"--any-image", window, "--scale=density", "--pixel-size=0.5",
                                  "--tile=37x20", "--power=" + dir + "/b.fits",
                                  "--profile=" + dir + "/b.csv", dir + "/in.pgm", dir + "/b.pgm"}),
                  -1);
        EXPECT_EQ(read_file(dir + "/a.pgm"), read_file(dir + "/b.pgm"));
        EXPECT_EQ(read_file(dir + "/a.csv"), read_file(dir + "/b.csv"));
        EXPECT_EQ(read_file(dir + "/a.fits"), read_file(dir + "/b.fits"));
    }
}

// Tiles with overlap 0 are the mean of the separate runs of their crops: the same powers, bit
// for bit (the same sums in the same order, one division); the spread columns are the sample
// deviation of the crops' ring means.
TEST(Estimate, TilesWithoutOverlapAreTheMeanOfTheirCrops) {
    const std::string dir = test_directory();
    const int width = 70;
    const int height = 40;
    const std::vector<std::uint8_t> raster = noise_raster(width, height, 70);
    write_file(dir + "/in.pgm", pgm_bytes(width, height, raster));
    std::string printed;
    ASSERT_EQ(run_in_process(
                  {"--any-image", "--window=hamming", "--detrend=plane", "--tile=32x16",
                   "--overlap=0", "--profile=" + dir + "/t.csv", dir + "/in.pgm", dir + "/t.pgm"},
                  &printed),
              -1);
    // 2 x 2 tiles: 64 x 32 of 70 x 40 covered.
    EXPECT_NE(printed.find("4"), std::string::npos);
    // With the profile the run leaves the powers themselves in the work area.
    const std::vector<double> tiled = work_powers(WorkValues::powers);
    std::vector<double> sum(tiled.size(), 0.0);
    for (int tile = 0; tile < 4; ++tile) {
        const int x0 = tile % 2 * 32;
        const int y0 = tile / 2 * 16;
        write_file(dir + "/crop.pgm", pgm_bytes(32, 16, crop(raster, width, x0, y0, 32, 16)));
        ASSERT_EQ(run_in_process({"--any-image", "--window=hamming", "--detrend=plane",
                                  dir + "/crop.pgm", dir + "/crop_out.pgm"}),
                  -1);
        const std::vector<double> powers = work_powers();
        ASSERT_EQ(powers.size(), sum.size());
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = sum[i] + powers[i];
    }
    for (std::size_t i = 0; i < sum.size(); ++i) ASSERT_EQ(tiled[i], sum[i] / 4.0) << i;
    const std::string profile = read_file(dir + "/t.csv");
    EXPECT_EQ(profile.substr(0, profile.find('\n')),
              "ring,f_cycles_per_pixel,mean_raw,std_raw,pixels,tile_std_raw,tile_stderr_raw");
}

// The spread's columns against the ring means of the crops, computed plainly in long double.
TEST(Estimate, SpreadIsTheDeviationOfTheTilesRingMeans) {
    const std::string dir = test_directory();
    const int side = 48;
    const std::vector<std::uint8_t> raster = noise_raster(side, side, 48);
    write_file(dir + "/in.pgm", pgm_bytes(side, side, raster));
    ASSERT_EQ(run_in_process({"--tile=16", "--overlap=0", "--profile=" + dir + "/t.csv",
                              dir + "/in.pgm", dir + "/t.pgm"}),
              -1);
    const auto lines_of = [](const std::string& text) {
        std::vector<std::vector<double>> rows;
        std::size_t start = text.find('\n') + 1;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            std::vector<double> row;
            std::size_t at = start;
            while (at < end) {
                std::size_t comma = text.find(',', at);
                if (comma == std::string::npos || comma > end) comma = end;
                row.push_back(std::stod(text.substr(at, comma - at)));
                at = comma + 1;
            }
            rows.push_back(row);
            start = end + 1;
        }
        return rows;
    };
    const auto tiled = lines_of(read_file(dir + "/t.csv"));
    std::vector<std::vector<double>> crops;
    for (int tile = 0; tile < 9; ++tile) {
        write_file(dir + "/crop.pgm",
                   pgm_bytes(16, 16, crop(raster, side, tile % 3 * 16, tile / 3 * 16, 16, 16)));
        ASSERT_EQ(run_in_process(
                      {"--profile=" + dir + "/c.csv", dir + "/crop.pgm", dir + "/crop_out.pgm"}),
                  -1);
        const auto rows = lines_of(read_file(dir + "/c.csv"));
        std::vector<double> means;
        for (const auto& row : rows) means.push_back(row[2]);
        crops.push_back(means);
    }
    ASSERT_EQ(tiled.size(), crops[0].size());
    for (std::size_t r = 0; r < tiled.size(); ++r) {
        SCOPED_TRACE(r);
        long double mean = 0.0L;
        for (const auto& c : crops) mean += c[r];
        mean /= 9.0L;
        long double squares = 0.0L;
        for (const auto& c : crops) squares += (c[r] - mean) * (c[r] - mean);
        const long double deviation = std::sqrt(squares / 8.0L);
        ASSERT_EQ(tiled[r].size(), 7U);
        EXPECT_NEAR(tiled[r][2], static_cast<double>(mean), 1e-12 * static_cast<double>(mean));
        EXPECT_NEAR(tiled[r][5], static_cast<double>(deviation),
                    1e-9 * static_cast<double>(deviation));
        EXPECT_NEAR(tiled[r][6], static_cast<double>(deviation / std::sqrt(9.0L)),
                    1e-9 * static_cast<double>(deviation));
    }
}

// Welch on white noise: the relative scatter of the averaged powers falls as 1 / sqrt(tiles)
// (one periodogram of noise scatters by its own size). Fixed seed, generous bounds.
TEST(Estimate, WelchScatterFallsAsOneOverTheRootOfTheTiles) {
    const std::string dir = test_directory();
    const int side = 256;
    write_file(dir + "/in.pgm", pgm_bytes(side, side, noise_raster(side, side, 2027)));
    const auto relative_scatter = [] {
        const std::vector<double> powers = work_powers();
        // The zero frequency (the mean, taken away) left out.
        long double sum = 0.0L;
        long double squares = 0.0L;
        for (std::size_t i = 1; i < powers.size(); ++i) {
            sum += powers[i];
            squares += static_cast<long double>(powers[i]) * powers[i];
        }
        const auto n = static_cast<long double>(powers.size() - 1);
        const long double mean = sum / n;
        return static_cast<double>(std::sqrt(squares / n - mean * mean) / mean);
    };
    struct Case {
        const char* tile;
        int tiles;
    };
    for (const Case c : {Case{"--tile=256", 1}, Case{"--tile=64", 16}, Case{"--tile=32", 64},
                         Case{"--tile=16", 256}}) {
        SCOPED_TRACE(c.tile);
        ASSERT_EQ(run_in_process(
                      {"--detrend=mean", c.tile, "--overlap=0", dir + "/in.pgm", dir + "/out.pgm"}),
                  -1);
        const double expected = 1.0 / std::sqrt(static_cast<double>(c.tiles));
        const double scatter = relative_scatter();
        EXPECT_GT(scatter, 0.8 * expected);
        EXPECT_LT(scatter, 1.25 * expected);
    }
}

// The doubles of a power file: big-endian, after the header's blocks (its END card).
std::vector<double> power_file_values(const std::string& bytes) {
    std::size_t card = 0;
    while (card + 80 <= bytes.size() && bytes.compare(card, 8, "END     ") != 0) card += 80;
    const std::size_t data = (card / 2880 + 1) * 2880;
    std::vector<double> values;
    for (std::size_t at = data; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            bits = bits << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

// --average: the mean of the separate runs' powers bit for bit, in the work area and in their
// power files (whose padding of zeros stays 0), from a list file and from standard input alike.
TEST(Estimate, AverageIsTheMeanOfTheSeparateRuns) {
    const std::string dir = test_directory();
    const int width = 30;
    const int height = 24;
    std::string list;
    std::vector<double> sum;
    std::vector<double> file_sum;
    for (int image = 0; image < 3; ++image) {
        const std::string name = dir + "/in" + std::to_string(image) + ".pgm";
        write_file(name,
                   pgm_bytes(width, height,
                             noise_raster(width, height,
                                          std::uint64_t{100} + static_cast<std::uint64_t>(image))));
        // Blank lines and a CR before the line end count for nothing.
        list += name + (image == 1 ? "\r\n\n" : "\n");
        ASSERT_EQ(run_in_process({"--any-image", "--window=blackman", "--scale=spectrum",
                                  "--power=" + dir + "/one.fits", name, dir + "/one.pgm"}),
                  -1);
        const std::vector<double> powers = work_powers();
        sum.resize(powers.size(), 0.0);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = sum[i] + powers[i];
        const std::vector<double> values = power_file_values(read_file(dir + "/one.fits"));
        file_sum.resize(values.size(), 0.0);
        for (std::size_t i = 0; i < file_sum.size(); ++i) file_sum[i] = file_sum[i] + values[i];
    }
    write_file(dir + "/list.txt", list);
    std::string printed;
    ASSERT_EQ(run_in_process({"--any-image", "--window=blackman", "--scale=spectrum",
                              "--average=" + dir + "/list.txt", "--power=" + dir + "/avg.fits",
                              "--profile=" + dir + "/avg.csv", dir + "/avg.pgm"},
                             &printed),
              -1);
    EXPECT_NE(printed.find("3"), std::string::npos);
    // With the profile the run leaves the powers themselves in the work area.
    const std::vector<double> averaged = work_powers(WorkValues::powers);
    ASSERT_EQ(averaged.size(), sum.size());
    for (std::size_t i = 0; i < sum.size(); ++i) ASSERT_EQ(averaged[i], sum[i] / 3.0) << i;
    // Scaled, the mean of the files within a rounding or two of each value.
    const std::vector<double> file_average = power_file_values(read_file(dir + "/avg.fits"));
    ASSERT_EQ(file_average.size(), file_sum.size());
    for (std::size_t i = 0; i < file_sum.size(); ++i) {
        ASSERT_NEAR(file_average[i], file_sum[i] / 3.0, 1e-15 * (file_sum[i] / 3.0) + 1e-300) << i;
    }

    SKIP_WITHOUT_POSIX_SHELL();
    const ProcessResult piped =
        run_program(POWERSPEC_PATH, dir, list, "",
                    {"--any-image", "--window=blackman", "--scale=spectrum", "--average=-",
                     "--power=piped.fits", "--profile=piped.csv", "piped.pgm"});
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(read_file(dir + "/piped.pgm"), read_file(dir + "/avg.pgm"));
    EXPECT_EQ(read_file(dir + "/piped.csv"), read_file(dir + "/avg.csv"));
    EXPECT_EQ(power_file_values(read_file(dir + "/piped.fits")), file_average);
}

// Bad values are refused before anything is read or written: the message (naming the file
// where one is at fault), the usage, status 1, no output.
TEST(Estimate, BadValuesAreRefusedBeforeAnythingIsWritten) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    write_file(dir + "/a.pgm", pgm_bytes(16, 16, noise_raster(16, 16, 1)));
    write_file(dir + "/b.pgm", pgm_bytes(16, 16, noise_raster(16, 16, 2)));
    write_file(dir + "/wide.pgm", pgm_bytes(20, 16, noise_raster(20, 16, 3)));
    write_file(dir + "/mixed.txt", "a.pgm\nwide.pgm\nb.pgm\n");
    write_file(dir + "/missing.txt", "a.pgm\nabsent.pgm\n");
    write_file(dir + "/folder.txt", "a.pgm\n.\n");
    write_file(dir + "/empty.txt", "\n\r\n\n");
    write_file(dir + "/good.txt", "a.pgm\nb.pgm\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--tile=7", "a.pgm", "out.pgm"}, MESSAGE_BAD_TILE},
        {{"--tile=8x", "a.pgm", "out.pgm"}, MESSAGE_BAD_TILE},
        {{"--tile=x8", "a.pgm", "out.pgm"}, MESSAGE_BAD_TILE},
        {{"--tile=8x4", "a.pgm", "out.pgm"}, MESSAGE_BAD_TILE},
        {{"--tile=+8", "a.pgm", "out.pgm"}, MESSAGE_BAD_TILE},
        {{"--tile=17", "a.pgm", "out.pgm"}, formatted(FORMAT_TILE_TOO_LARGE, 17, 17, 16, 16)},
        {{"--tile=16x17", "--average=good.txt", "out.pgm"},
         formatted(FORMAT_TILE_TOO_LARGE, 16, 17, 16, 16)},
        {{"--tile=8", "--overlap=0.76", "a.pgm", "out.pgm"}, MESSAGE_BAD_OVERLAP},
        {{"--tile=8", "--overlap=-0.1", "a.pgm", "out.pgm"}, MESSAGE_BAD_OVERLAP},
        {{"--tile=8", "--overlap=", "a.pgm", "out.pgm"}, MESSAGE_BAD_OVERLAP},
        {{"--overlap=0.5", "a.pgm", "out.pgm"}, MESSAGE_OVERLAP_WITHOUT_TILE},
        {{"--window=tukey:0", "a.pgm", "out.pgm"}, MESSAGE_BAD_TUKEY_ALPHA},
        {{"--window=tukey:1.01", "a.pgm", "out.pgm"}, MESSAGE_BAD_TUKEY_ALPHA},
        {{"--detrend=linear", "a.pgm", "out.pgm"}, MESSAGE_UNKNOWN_DETREND},
        {{"--average=", "out.pgm"}, MESSAGE_AVERAGE_LIST_MISSING},
        {{"--average=good.txt", "a.pgm", "out.pgm"}, MESSAGE_AVERAGE_WITH_INPUT},
        {{"--average=empty.txt", "out.pgm"}, MESSAGE_LIST_EMPTY},
        {{"--average=absent.txt", "out.pgm"}, formatted(FORMAT_LIST_CANNOT_READ, "absent.txt")},
        {{"--average=missing.txt", "out.pgm"}, formatted(FORMAT_LIST_NO_SUCH_FILE, "absent.pgm")},
        {{"--average=folder.txt", "out.pgm"}, formatted(FORMAT_LIST_CANNOT_READ_IMAGE, ".")},
        {{"--any-image", "--average=mixed.txt", "out.pgm"},
         formatted(FORMAT_LIST_SHAPE_DIFFERS, "wide.pgm", 20, 16, 16, 16)},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        const ProcessResult result = run_program(POWERSPEC_PATH, dir, "", "", c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("powerspec [--log]"), std::string::npos) << "no usage";
        // Nothing read: no echo of a header.
        EXPECT_EQ(result.output.find("= 16"), std::string::npos) << result.output;
        EXPECT_FALSE(file_exists(dir + "/out.pgm"));
    }
}

// The grid: steps of round(S (1 - F)), every tile inside, the pixels left over.
TEST(Tiles, GridOfStepsAndLeftOver) {
    struct Case {
        int width, height, tile_width, tile_height;
        double overlap;
        int step_x, step_y, across, down;
        std::int64_t left_over;
    };
    const Case cases[] = {
        {256, 256, 64, 64, 0.5, 32, 32, 7, 7, 0},
        {256, 256, 64, 64, 0.0, 64, 64, 4, 4, 0},
        {100, 50, 32, 16, 0.0, 32, 16, 3, 3, 100 * 50 - 96 * 48},
        {100, 50, 32, 16, 0.75, 8, 4, 9, 9, 100 * 50 - 96 * 48},
        {21, 21, 8, 8, 0.3, 6, 6, 3, 3, 21 * 21 - 20 * 20},  // 5.6 rounds to 6
        {20, 20, 10, 10, 0.25, 8, 8, 2, 2, 400 - 18 * 18},   // 7.5 rounds away from 0: 8
        {37, 20, 37, 20, 0.5, 19, 10, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const TileGrid grid = tile_grid(c.width, c.height, c.tile_width, c.tile_height, c.overlap);
        EXPECT_EQ(grid.step_x, c.step_x);
        EXPECT_EQ(grid.step_y, c.step_y);
        EXPECT_EQ(grid.across, c.across);
        EXPECT_EQ(grid.down, c.down);
        EXPECT_EQ(grid.left_over, c.left_over);
        const int last = grid.across * grid.down - 1;
        EXPECT_LE(tile_x0(grid, last) + c.tile_width, c.width);
        EXPECT_LE(tile_y0(grid, last) + c.tile_height, c.height);
    }
}
