// The power file of --power and the scales of --scale: the FITS layout (cards, blocks,
// big-endian doubles in the spectrum image's order), the header's numbers, and the scales'
// properties on whole runs: the density integrates to the windowed mean square (Parseval), a
// cosine's peak is A^2/4 under spectrum, raw is |F|^2 itself.

#include "powerspec/power_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/messages.h"
#include "powerspec/run.h"
#include "tests/sha256.h"
#include "tests/test_support.h"
#include "transform/transform.h"

namespace {

// A P5 file of two-byte samples (maximum 65535), the samples in raster order.
std::string wide_pgm_bytes(int width, int height, const std::vector<int>& samples) {
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (const int sample : samples) {
        bytes.push_back(static_cast<char>(sample >> 8));
        bytes.push_back(static_cast<char>(sample & 0xFF));
    }
    return bytes;
}

// Runs powerspec in-process in `dir` on `input` with `options`, the power file dir/out.fits;
// the work area then holds the run's transform.
void run_with_power(const std::string& dir, const std::string& input,
                    const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"powerspec", "--power=" + dir + "/out.fits"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(dir + "/" + input);
    arguments.push_back(dir + "/out.pgm");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    run_dialogue("", [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
}

// The data of a power file: W x H doubles from byte 2880, most significant byte first.
std::vector<double> power_data(const std::string& file, int width, int height) {
    std::vector<double> values;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width * height); ++i) {
        std::uint64_t bits = 0;
        for (std::size_t byte = 0; byte < 8; ++byte) {
            bits = bits << 8 | static_cast<unsigned char>(file[FITS_BLOCK + 8 * i + byte]);
        }
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

// The header's cards, 80 characters each, up to END.
std::vector<std::string> cards_of(const std::string& file) {
    std::vector<std::string> cards;
    for (std::size_t at = 0; at + 80 <= file.size(); at += 80) {
        cards.push_back(file.substr(at, 80));
        if (cards.back().rfind("END ", 0) == 0) break;
    }
    return cards;
}

// The value field of the card `keyword`, blanks around it taken away, or "" without one.
std::string card_value(const std::vector<std::string>& cards, const std::string& keyword) {
    for (const std::string& card : cards) {
        std::string name = card.substr(0, 8);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != keyword) continue;
        std::string value = card.substr(10);
        const std::size_t slash = value[value.find_first_not_of(' ')] == '\''
                                      ? value.find(" /", value.find('\'', value.find('\'') + 1))
                                      : value.find(" /");
        value = value.substr(0, slash);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    }
    return "";
}

std::vector<int> noise_samples(int count, std::uint32_t seed, int top) {
    std::vector<int> samples;
    std::uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<int>((state >> 8) % static_cast<std::uint32_t>(top + 1)));
    }
    return samples;
}

}  // namespace

// Shortest decimals that read back as the same double, in FITS' spelling.
TEST(PowerFile, RealsAsFitsWritesThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},      {1.0, "1.0"},
        {129.0, "129.0"},  {0.00390625, "0.00390625"},
        {0.1, "0.1"},      {1.0 / 3.0, "0.3333333333333333"},
        {1e-5, "1E-05"},   {4294967296.0, "4294967296.0"},
        {1e300, "1E+300"}, {2.2250738585072014e-308, "2.2250738585072014E-308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fits_real(c.value), c.text);
        EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
    }
}

// The header of a 5 x 4 run: the cards in their fixed order, the axes' world coordinates, the
// settings, one block of 2880 bytes; and of a run with a unit, the density and the window.
TEST(PowerFile, HeaderCardsInTheirOrder) {
    PowerFileSettings settings;
    settings.input_name = "in.pgm";
    const std::string header = power_file_header(5, 4, settings);
    ASSERT_EQ(header.size(), static_cast<std::size_t>(FITS_BLOCK));
    const std::vector<std::string> cards = cards_of(header);
    std::vector<std::string> keywords;
    for (const std::string& card : cards) {
        std::string name = card.substr(0, 8);
        keywords.push_back(name.erase(name.find_last_not_of(' ') + 1));
    }
    const std::vector<std::string> order = {
        "SIMPLE", "BITPIX", "NAXIS",  "NAXIS1",  "NAXIS2",   "WCSAXES",  "CTYPE1",
        "CRPIX1", "CRVAL1", "CDELT1", "CUNIT1",  "CTYPE2",   "CRPIX2",   "CRVAL2",
        "CDELT2", "CUNIT2", "BUNIT",  "PSSCALE", "PSWINDOW", "PSFACTOR", "PSDIVIS",
        "PSDX",   "PSDY",   "PSUNIT", "PSINPUT", "CREATOR",  "END"};
    EXPECT_EQ(keywords, order);
    EXPECT_EQ(cards[0], "SIMPLE  =                    T / conforms to the FITS standard" +
                            std::string(18, ' '));
    EXPECT_EQ(card_value(cards, "BITPIX"), "-64");
    EXPECT_EQ(card_value(cards, "NAXIS1"), "5");
    EXPECT_EQ(card_value(cards, "NAXIS2"), "4");
    EXPECT_EQ(card_value(cards, "CRPIX1"), "3.0");
    EXPECT_EQ(card_value(cards, "CRPIX2"), "3.0");
    EXPECT_EQ(card_value(cards, "CDELT1"), "0.2");
    EXPECT_EQ(card_value(cards, "CDELT2"), "0.25");
    EXPECT_EQ(card_value(cards, "CUNIT1"), "'pixel-1 '");
    EXPECT_EQ(card_value(cards, "BUNIT"), "'adu2    '");
    EXPECT_EQ(card_value(cards, "PSSCALE"), "'raw     '");
    EXPECT_EQ(card_value(cards, "PSINPUT"), "'in.pgm  '");
    EXPECT_EQ(card_value(cards, "CREATOR"), "'powerspec " PROGRAM_VERSION "'");
    for (std::size_t i = cards.size() * 80; i < header.size(); ++i) ASSERT_EQ(header[i], ' ');

    settings.scale = PowerScale::density;
    settings.scaling = PowerScaling{0.01 * 0.02, 1.5};
    settings.window = WindowChoice{SpectrumWindow::hann, 1.0};
    settings.pixel = PixelSize{0.01, 0.02};
    settings.physical = true;
    settings.unit = "mm";
    const std::vector<std::string> unit_cards = cards_of(power_file_header(640, 480, settings));
    EXPECT_EQ(card_value(unit_cards, "CDELT1"), fits_real(1.0 / (640 * 0.01)));
    EXPECT_EQ(card_value(unit_cards, "CDELT2"), fits_real(1.0 / (480 * 0.02)));
    EXPECT_EQ(card_value(unit_cards, "CUNIT2"), "'mm-1    '");
    EXPECT_EQ(card_value(unit_cards, "BUNIT"), "'adu2.mm2'");
    EXPECT_EQ(card_value(unit_cards, "PSWINDOW"), "'hann    '");
    EXPECT_EQ(card_value(unit_cards, "PSFACTOR"), fits_real(0.01 * 0.02));
    EXPECT_EQ(card_value(unit_cards, "PSDY"), "0.02");
    EXPECT_EQ(card_value(unit_cards, "PSUNIT"), "'mm      '");
}

// Input names as FITS strings: a quote doubled, a byte beyond ASCII as '?', a name too long for
// one card continued (CONTINUE, '&' at the end of every part but the last), and still one
// block for the longest name of all quotes.
TEST(PowerFile, InputNameOfAnyBytes) {
    PowerFileSettings settings;
    const std::string odd = "it's \xE5\x86\x99.pgm";
    settings.input_name = odd.c_str();
    EXPECT_EQ(card_value(cards_of(power_file_header(2, 2, settings)), "PSINPUT"),
              "'it''s ???.pgm'");
    for (const std::size_t length : {68U, 69U, 134U, 135U, 255U}) {
        for (const char fill : {'n', '\''}) {
            SCOPED_TRACE(::testing::Message() << length << " x " << fill);
            const std::string name(length, fill);
            settings.input_name = name.c_str();
            const std::string header = power_file_header(2, 2, settings);
            ASSERT_EQ(header.size(), static_cast<std::size_t>(FITS_BLOCK));
            // The string back from its cards.
            const std::vector<std::string> cards = cards_of(header);
            std::string text;
            bool inside = false;
            for (const std::string& card : cards) {
                const bool first = card.rfind("PSINPUT ", 0) == 0;
                if (!first && !(inside && card.rfind("CONTINUE  ", 0) == 0)) {
                    if (inside) break;
                    continue;
                }
                inside = true;
                const std::size_t open = card.find('\'');
                std::size_t close = open + 1;
                std::string part;
                while (close < card.size()) {
                    if (card[close] == '\'' && close + 1 < card.size() && card[close + 1] == '\'') {
                        part += '\'';
                        close += 2;
                    } else if (card[close] == '\'') {
                        break;
                    } else {
                        part += card[close++];
                    }
                }
                ASSERT_LT(close, card.size()) << card;
                const bool goes_on = !part.empty() && part.back() == '&';
                if (goes_on) part.pop_back();
                text += part;
                if (!goes_on) break;
            }
            EXPECT_EQ(text, name);
        }
    }
}

// The data: the centred powers (row j from the top shows v = j - H/2, column i u = i - W/2),
// scaled, big-endian, padded with zeros to a whole block; the same order as the spectrum
// image.
TEST(PowerFile, DataAreTheScaledCentredPowers) {
    const int shapes[][2] = {{1, 1}, {5, 4}, {4, 5}, {37, 20}, {16, 16}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        // Without the window the divisors of 1 x 1 and 16 x 16 are powers of two,
        // by whose exact reciprocals the file multiplies.
        for (const char* scale : {"raw", "spectrum", "density"}) {
            for (const char* window : {"--window=hann", "--window=none"}) {
                SCOPED_TRACE(::testing::Message()
                             << width << " x " << height << " " << scale << " " << window);
                const std::string dir = test_directory();
                write_file(dir + "/in.pgm",
                           wide_pgm_bytes(width, height, noise_samples(width * height, 5, 65535)));
                run_with_power(dir, "in.pgm",
                               {"--any-image", std::string("--scale=") + scale, window,
                                "--pixel-size=0.5,0.25"});
                const std::string file = read_file(dir + "/out.fits");
                const auto data = static_cast<std::size_t>(8 * width * height);
                ASSERT_EQ(file.size(),
                          FITS_BLOCK + (data + FITS_BLOCK - 1) / FITS_BLOCK * FITS_BLOCK);
                const std::vector<std::string> cards = cards_of(file);
                const double factor = std::strtod(card_value(cards, "PSFACTOR").c_str(), nullptr);
                const double divisor = std::strtod(card_value(cards, "PSDIVIS").c_str(), nullptr);
                if (std::string(scale) == "raw") {
                    EXPECT_EQ(factor, 1.0);
                    EXPECT_EQ(divisor, 1.0);
                }
                const std::vector<double> values = power_data(file, width, height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const int u = (x - width / 2 + width) % width;
                        const int v = (y - height / 2 + height) % height;
                        const double p = work_re_at(u, v) * work_re_at(u, v) +
                                         work_im_at(u, v) * work_im_at(u, v);
                        ASSERT_EQ(values[static_cast<std::size_t>(y * width + x)],
                                  (p * factor) / divisor)
                            << x << ", " << y;
                    }
                }
                for (std::size_t i = FITS_BLOCK + data; i < file.size(); ++i) ASSERT_EQ(file[i], 0);
            }
        }
    }
}

// With the profile the run keeps every power in the work area for the outputs that follow: the
// spectrum image and the power file read them there, and are byte for byte those of a run
// without the profile, which squares the transform where it reads it. Odd and even sides, whose
// centring splits the power file's squares of four columns and rows at different places.
TEST(PowerFile, KeptPowersGiveTheBytesOfTheTransform) {
    // The kept powers' file is made in the work area's imaginary parts, several
    // blocks of 8 rows a write (the last one short), and on threads from 700 x 251.
    const int shapes[][2] = {{1, 1}, {5, 4}, {37, 20}, {20, 37}, {64, 48}, {3, 9}, {700, 251}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        const std::string dir = test_directory();
        write_file(dir + "/in.pgm",
                   wide_pgm_bytes(width, height, noise_samples(width * height, 7, 65535)));
        for (const char* scale : {"--scale=raw", "--scale=density"}) {
            for (const char* view : {"--window=none", "--log"}) {
                SCOPED_TRACE(::testing::Message()
                             << width << " x " << height << " " << scale << " " << view);
                run_with_power(dir, "in.pgm", {"--any-image", scale, view});
                const std::string file = read_file(dir + "/out.fits");
                const std::string image = read_file(dir + "/out.pgm");
                run_with_power(dir, "in.pgm",
                               {"--any-image", scale, view, "--profile=" + dir + "/out.csv"});
                EXPECT_TRUE(read_file(dir + "/out.fits") == file);
                EXPECT_TRUE(read_file(dir + "/out.pgm") == image);
            }
        }
    }
}

// Parseval for the density: summed over the spectrum times 1/(W dx) times 1/(H dy) it is the
// windowed mean square, sum (x w)^2 / sum w^2 (x the image, less its mean with the window), to
// 1e-12; square and not, with and without the window, DX = DY and not.
TEST(PowerScales, DensityIntegratesToTheWindowedMeanSquare) {
    const int shapes[][2] = {{16, 16}, {37, 20}, {64, 27}, {1, 9}};
    const struct {
        double dx, dy;
        const char* option;
    } pixels[] = {{1.0, 1.0, "--pixel-size=1"},
                  {0.5, 0.5, "--pixel-size=0.5"},
                  {0.5, 0.125, "--pixel-size=0.5,0.125"},
                  {3.0, 0.7, "--pixel-size=3,0.7"}};
    for (const auto& shape : shapes) {
        const int width = shape[0];
        const int height = shape[1];
        const std::vector<int> samples = noise_samples(width * height, 9, 65535);
        for (const bool hann : {false, true}) {
            for (const auto& pixel : pixels) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " "
                                                  << (hann ? "hann " : "") << pixel.option);
                const std::string dir = test_directory();
                write_file(dir + "/in.pgm", wide_pgm_bytes(width, height, samples));
                run_with_power(dir, "in.pgm",
                               {"--any-image", "--scale=density", pixel.option,
                                hann ? "--window=hann" : "--window=none"});
                // The windowed image: the mean taken away, times w_W(x) w_H(y).
                long double mean = 0.0L;
                for (const int sample : samples) mean += sample;
                mean /= static_cast<long double>(samples.size());
                const auto hann_of = [](int n, int side) {
                    if (side == 1) return 1.0L;
                    return 0.5L -
                           0.5L * std::cos(2.0L * 3.14159265358979323846264338327950L * n / side);
                };
                long double squares = 0.0L;
                long double weights = 0.0L;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const long double w = hann ? hann_of(x, width) * hann_of(y, height) : 1.0L;
                        const long double value =
                            (samples[static_cast<std::size_t>(y * width + x)] -
                             (hann ? mean : 0.0L)) *
                            w;
                        squares += value * value;
                        weights += w * w;
                    }
                }
                const long double expected = squares / weights;
                const std::vector<double> values =
                    power_data(read_file(dir + "/out.fits"), width, height);
                long double integral = 0.0L;
                for (const double value : values) integral += value;
                integral *= 1.0L / (width * pixel.dx) * (1.0L / (height * pixel.dy));
                EXPECT_NEAR(static_cast<double>(integral / expected), 1.0, 1e-12);
            }
        }
    }
}

// A cosine of amplitude A along x, k whole periods across, puts A^2/4 under --scale=spectrum
// into each of its two pixels, with and without the window; the zero frequency without the
// window is the mean squared. With k = W/4 the cosine is 1, 0, -1, 0: whole grey levels, so
// that the peak is A^2/4 to the transform's accuracy (and the window's spectrum, three bins
// wide, leaves the peak alone).
TEST(PowerScales, SpectrumKeepsTheHeightOfAPeak) {
    const int width = 64;
    const int height = 24;
    const int periods = width / 4;
    const int amplitude = 30000;
    const int offset = 32768;
    std::vector<int> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cosine[] = {1, 0, -1, 0};
            samples.push_back(offset + amplitude * cosine[x % 4]);
        }
    }
    long double mean = 0.0L;
    for (const int sample : samples) mean += sample;
    mean /= static_cast<long double>(samples.size());
    for (const bool hann : {false, true}) {
        SCOPED_TRACE(hann ? "hann" : "no window");
        const std::string dir = test_directory();
        write_file(dir + "/in.pgm", wide_pgm_bytes(width, height, samples));
        run_with_power(
            dir, "in.pgm",
            {"--any-image", "--scale=spectrum", hann ? "--window=hann" : "--window=none"});
        const std::vector<double> values = power_data(read_file(dir + "/out.fits"), width, height);
        const auto at = [&](int u, int v) {
            return values[static_cast<std::size_t>((v + height / 2) * width + u + width / 2)];
        };
        const double peak = static_cast<double>(amplitude) * amplitude / 4.0;
        EXPECT_NEAR(at(periods, 0) / peak, 1.0, 1e-12);
        EXPECT_NEAR(at(-periods, 0) / peak, 1.0, 1e-12);
        if (!hann) {
            EXPECT_NEAR(at(0, 0) / static_cast<double>(mean * mean), 1.0, 1e-12);
        }
    }
}

// With --pixel-size=1 and no unit every byte of every output is as without the option, the
// power file's too.
TEST(PowerScales, PixelSizeOfOneChangesNoByte) {
    const std::string dir = test_directory();
    write_file(dir + "/in.pgm", wide_pgm_bytes(9, 7, noise_samples(63, 3, 4095)));
    std::string bytes[2];
    for (int with = 0; with < 2; ++with) {
        std::vector<std::string> options = {"--any-image", "--scale=density",
                                            "--profile=" + dir + "/out.csv"};
        if (with == 1) options.push_back("--pixel-size=1,1.0");
        run_with_power(dir, "in.pgm", options);
        bytes[with] = read_file(dir + "/out.fits") + read_file(dir + "/out.csv") +
                      read_file(dir + "/out.pgm");
    }
    EXPECT_EQ(sha256_hex(bytes[0]), sha256_hex(bytes[1]));
}
