// The output bytes of whole powerspec runs, pinned: a fixed set of images made here with integer
// arithmetic alone, each run in-process with every kind of option, and the SHA-256 of the
// spectrum image and of the profile compared with the table tests/output_digests.txt. Any change
// to the bytes a run writes fails here, on every platform the suite runs on, even where all the
// platforms agree. With UPDATE_DIGESTS=1 in the environment the runs write the table instead
// (tests/README.md): only for a change of the output that is meant.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "powerspec/run.h"
#include "tests/sha256.h"
#include "tests/test_support.h"

namespace {

// splitmix64: the same words on every platform and compiler, no floating point.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number from 0 to count - 1 (count small: the bias is negligible and fixed).
    int below(int count) { return static_cast<int>(next() % static_cast<std::uint64_t>(count)); }

  private:
    std::uint64_t state_;
};

struct Input {
    std::string name;
    int width;
    int height;
    std::vector<std::uint8_t> raster;  // raster order
};

struct Dot {
    int x, y, grey;
};

Input dots(const std::string& name, int side, const std::vector<Dot>& dots) {
    Input input{name, side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side))};
    for (const Dot& dot : dots) {
        input.raster[static_cast<std::size_t>(dot.y * side + dot.x)] =
            static_cast<std::uint8_t>(dot.grey);
    }
    return input;
}

Input noise(const std::string& name, int width, int height, std::uint64_t seed) {
    SplitMix64 random(seed);
    Input input{name, width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        input.raster.push_back(static_cast<std::uint8_t>(random.next() >> 56));
    }
    return input;
}

// Something like a photograph: a lit gradient, a soft bright blob, a hard-edged dark disc, a
// patch of fine stripes and grain.
Input photo(const std::string& name, int width, int height, std::uint64_t seed) {
    SplitMix64 random(seed);
    Input input{name, width, height, {}};
    const int blob = width / 8 * (width / 8) + 1;
    const int disc = width / 7 * (width / 7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int value = 40 + 120 * x / width + 50 * y / height;
            const int bx = x - 3 * width / 10;
            const int by = y - 2 * height / 5;
            value += 100 * blob / (blob + bx * bx + by * by);
            const int dx = x - 7 * width / 10;
            const int dy = y - 13 * height / 20;
            if (dx * dx + dy * dy < disc) value -= 60;
            if (x < width / 4 && y > 3 * height / 4 && (x + 2 * y) / 3 % 2 == 0) value += 30;
            value += random.below(17) - 8;
            input.raster.push_back(static_cast<std::uint8_t>(value < 0     ? 0
                                                             : value > 255 ? 255
                                                                           : value));
        }
    }
    return input;
}

// Squares and rectangles; powers of two, lengths of factors 2, 3 and 5 (the mixed-radix
// transform: 9, 20, 60, 81, 125, 150, 200, 480, 640, 1000) and primes (Bluestein's: 13, 37, 53,
// 101).
std::vector<Input> inputs() {
    return {
        {"pixel1", 1, 1, {200}},
        dots("pixel8", 8, {{5, 2, 255}}),
        dots("dots13", 13, {{11, 1, 255}, {4, 3, 100}, {8, 11, 192}, {2, 10, 128}}),
        noise("noise16", 16, 16, 16),
        dots("dots60", 60, {{29, 13, 64}, {15, 38, 64}, {48, 49, 192}}),
        noise("noise64", 64, 64, 64),
        noise("noise256", 256, 256, 256),
        photo("photo200x150", 200, 150, 200),
        noise("noise37x20", 37, 20, 37),
        noise("line1x9", 1, 9, 9),
        noise("noise101x53", 101, 53, 101),
        noise("noise1000x64", 1000, 64, 1000),
        noise("noise64x1000", 64, 1000, 6400),
        photo("photo125x81", 125, 81, 125),
        photo("photo640x480", 640, 480, 640),
    };
}

// The options of a run, as the table shows them; --any-image goes with every rectangle.
struct OptionSet {
    bool log, hann, profile;
};
constexpr OptionSet OPTION_SETS[] = {
    {false, false, false}, {true, false, false}, {false, true, false},
    {false, false, true},  {true, true, true},
};

// The options of the estimate, on the inputs of at least 16 x 16 pixels: each window, the
// plane, and tiles.
const std::vector<std::vector<std::string>> ESTIMATE_OPTION_SETS = {
    {"--window=hamming"},
    {"--window=blackman", "--profile=out.csv"},
    {"--log", "--window=tukey:0.5"},
    {"--detrend=plane", "--profile=out.csv"},
    {"--window=hann", "--tile=16", "--profile=out.csv"},
    {"--detrend=plane", "--window=tukey:0.25", "--tile=16x8", "--overlap=0", "--profile=out.csv"},
};

std::vector<std::string> option_words(const Input& input, const OptionSet& set) {
    std::vector<std::string> words;
    if (input.width != input.height) words.push_back("--any-image");
    if (set.log) words.push_back("--log");
    if (set.hann) words.push_back("--window=hann");
    if (set.profile) words.push_back("--profile=out.csv");
    return words;
}

// Runs powerspec in-process on `input` in `dir` with `words` (out.csv standing for the profile
// in `dir`); returns its line of the table: the name, the options, the digests of the image and
// of the profile ('-' for none).
std::string run_line(const std::string& dir, const Input& input,
                     const std::vector<std::string>& words) {
    const std::string image = dir + "/out.pgm";
    const std::string profile = dir + "/out.csv";
    std::filesystem::remove(image);
    std::filesystem::remove(profile);
    std::vector<std::string> arguments = {"powerspec"};
    std::string options;
    for (const std::string& word : words) {
        arguments.push_back(word == "--profile=out.csv" ? "--profile=" + profile : word);
        options += (options.empty() ? "" : " ") + word;
    }
    arguments.push_back(dir + "/" + input.name + ".pgm");
    arguments.push_back(image);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    int status = 0;
    run_dialogue("", status, [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
    EXPECT_EQ(status, -1) << "the run stopped";
    EXPECT_TRUE(file_exists(image));
    return input.name + " " + (options.empty() ? "-" : options) + " " +
           sha256_hex(read_file(image)) + " " +
           (file_exists(profile) ? sha256_hex(read_file(profile)) : "-");
}

constexpr char TABLE_HEADER[] =
    "# name, options, SHA-256 of the spectrum image, SHA-256 of the profile or '-': written by\n"
    "# tests/output_digests_test.cpp with UPDATE_DIGESTS=1\n";

// The run of a table line: all of it but the two digests at its end.
std::string run_of(const std::string& line) {
    std::size_t end = line.rfind(' ');
    if (end != std::string::npos && end > 0) end = line.rfind(' ', end - 1);
    return end == std::string::npos ? line : line.substr(0, end);
}

}  // namespace

TEST(OutputDigests, EveryRunWritesThePinnedBytes) {
    const std::string dir = test_directory();
    std::vector<std::string> lines;
    for (const Input& input : inputs()) {
        write_file(dir + "/" + input.name + ".pgm",
                   pgm_bytes(input.width, input.height, input.raster));
        for (const OptionSet& set : OPTION_SETS) {
            lines.push_back(run_line(dir, input, option_words(input, set)));
        }
        if (input.width < 16 || input.height < 16) continue;
        for (const std::vector<std::string>& set : ESTIMATE_OPTION_SETS) {
            std::vector<std::string> words;
            if (input.width != input.height) words.push_back("--any-image");
            words.insert(words.end(), set.begin(), set.end());
            lines.push_back(run_line(dir, input, words));
        }
    }

    const char* update = std::getenv("UPDATE_DIGESTS");
    if (update != nullptr && std::string(update) == "1") {
        std::string table = TABLE_HEADER;
        for (const std::string& line : lines) table += line + "\n";
        write_file(DIGEST_TABLE, table);
        return;
    }
    ASSERT_TRUE(file_exists(DIGEST_TABLE))
        << DIGEST_TABLE << " is missing: run with UPDATE_DIGESTS=1";
    std::map<std::string, std::string> pinned;
    std::istringstream table(read_file(DIGEST_TABLE));
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') pinned[run_of(line)] = line;
    }
    for (const std::string& line : lines) {
        const std::string run = run_of(line);
        SCOPED_TRACE(run);
        const auto found = pinned.find(run);
        if (found == pinned.end()) {
            ADD_FAILURE() << "a run the table does not have";
            continue;
        }
        EXPECT_EQ(line, found->second) << "the bytes differ from " << DIGEST_TABLE;
        pinned.erase(found);
    }
    for (const auto& [run, line] : pinned)
        ADD_FAILURE() << "a run of the table was not made: " << run;
}
