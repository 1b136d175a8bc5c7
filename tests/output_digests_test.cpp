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

// The options of a run, as the table shows them; --any-image goes with every rectangle. `extra`:
// the options of the power scales and units, after the others.
struct OptionSet {
    bool log, hann, profile;
    const char* extra = "";
};
const OptionSet OPTION_SETS[] = {
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, true},
    {false, true, true, "--scale=spectrum --rmax=corner"},
    {false, false, true, "--scale=density --pixel-size=0.5,0.25 --unit=um"},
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
    std::istringstream extra(set.extra);
    for (std::string word; extra >> word;) words.push_back(word);
    return words;
}

// Runs powerspec in-process on `input` in `dir` with `words` (out.csv standing for the profile
// in `dir`), writing dir/out.pgm; returns the options as the table shows them ('-' for none).
std::string run_in(const std::string& dir, const Input& input,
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
    const std::string printed = run_dialogue(
        "", status, [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
    EXPECT_EQ(status, -1) << "the run " << options << " of " << input.name << " stopped:\n"
                          << printed;
    EXPECT_TRUE(file_exists(image));
    return options.empty() ? "-" : options;
}

// The run's line of the table: the name, the options, the digests of the image and of the
// profile ('-' for none).
std::string run_line(const std::string& dir, const Input& input,
                     const std::vector<std::string>& words) {
    const std::string options = run_in(dir, input, words);
    const std::string image = dir + "/out.pgm";
    const std::string profile = dir + "/out.csv";
    return input.name + " " + options + " " + sha256_hex(read_file(image)) + " " +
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

namespace {

// The SHA-256 of the profile files of the former layout (the header
// "ring,cycles_per_pixel,mean_power,pixels", one line r, r / L, the mean and the count of every
// ring to the corner), by run.
const std::map<std::string, std::string> FORMER_PROFILE_DIGESTS = {
    {"pixel1 --profile=out.csv",
     "45ae5ea33c13531b03d9209259c50b94a7d1a9d03fe99db0a5ba2b74f7460af1"},
    {"pixel1 --log --window=hann --profile=out.csv",
     "4b313f0297f066b2c6642904287341e7636e4686b4df643038c1c19d47e9e7d5"},
    {"pixel8 --profile=out.csv",
     "375886b7c6e545597f997430a86559600421678a3e50540a479b5ad3ff0903ae"},
    {"pixel8 --log --window=hann --profile=out.csv",
     "e8b82c855d3c08ef7a5aaae35b59e449950f42320b44e03e8e5f519fa1b06e4f"},
    {"dots13 --profile=out.csv",
     "b0c634428e69b15236857ebbe12ffbc9718aaec312e6ba69a1384d7806d65919"},
    {"dots13 --log --window=hann --profile=out.csv",
     "a222bc73df9eb35cc1b5d88dd2875b5a0ae3c683f3bd06420ec2773fbe4216dc"},
    {"noise16 --profile=out.csv",
     "40b4843a48e00ef45a5155608454c996f839cb369ffa2a2b6a322ccb13082f8e"},
    {"noise16 --log --window=hann --profile=out.csv",
     "385b8d74f26610d71ab1c588b50c4a7706a7506bf26df3b409942c9513c23b30"},
    {"dots60 --profile=out.csv",
     "06ea8e56ccd6095417a287152f3d65f6771d08f670d3d8340e168ddcf0d647e1"},
    {"dots60 --log --window=hann --profile=out.csv",
     "bbf70039235be3bee8ccea94e8672001cd139edeeeb4c641846900fb9cb53db6"},
    {"noise64 --profile=out.csv",
     "df2ec857977dd9d236380b3213a27cc858fa5b47f976db855c8e5d4d2708204d"},
    {"noise64 --log --window=hann --profile=out.csv",
     "5daa5a9e640d317a644f22fc2f43c9dd250a43e162f2431511c42aece2f561f9"},
    {"noise256 --profile=out.csv",
     "31c7eaebbc848ee4e050b574d6f5bfdc127125c36ba20ebae4b2202abc78892c"},
    {"noise256 --log --window=hann --profile=out.csv",
     "8fbb5de8ca484d1dccfaed4c84dab7af87215c32dedbbea42bc9b03e353cb6b7"},
    {"photo200x150 --any-image --profile=out.csv",
     "0e0732459a9a8e9fb3c3d9dce1773d9ca092a9f1730f43b9dd6f5186f5f387b8"},
    {"photo200x150 --any-image --log --window=hann --profile=out.csv",
     "76e84391152bc0182e01da93ee41b86ef9ca41f6f503f491fb7d8fc1f47e14ce"},
    {"noise37x20 --any-image --profile=out.csv",
     "f910c66344f0925a80965013f3e6b6cf5c39e1d01ec6e8934593501b623bfe58"},
    {"noise37x20 --any-image --log --window=hann --profile=out.csv",
     "a50f551735d56c480eb5a95fc82f033fb02fca30f7c8695416fccf46b34c3f33"},
    {"line1x9 --any-image --profile=out.csv",
     "0af6d074b9a1b48b8ced44dd4e5c511e8c6ba5595a67416e52dd268a4fad916c"},
    {"line1x9 --any-image --log --window=hann --profile=out.csv",
     "b5c1911e27c74c4f7fab6853cb4339e64249f7971c90dbb544d0cd0d139fefcd"},
    {"noise101x53 --any-image --profile=out.csv",
     "20b886e109b9b8777bed76826a2eed9573002ab1176cd5c9a6c670e08958cdba"},
    {"noise101x53 --any-image --log --window=hann --profile=out.csv",
     "45318caf6d7095810e24537c12107361ecec5703718c06311ad3ef8d0ad83a1a"},
    {"noise1000x64 --any-image --profile=out.csv",
     "34f4d530c80beaf5155a7feb9ec758bcae5684306f1bd3ad492b68e399e278d7"},
    {"noise1000x64 --any-image --log --window=hann --profile=out.csv",
     "70d360648882d3ad9b8b819abcb5b9cd108a9cd2887b967d7b2db1c57fe3bc21"},
    {"noise64x1000 --any-image --profile=out.csv",
     "b753112a1a417a50f639fa9e532de508a8a8c9fd9207ab3b97d4647652cd9fa1"},
    {"noise64x1000 --any-image --log --window=hann --profile=out.csv",
     "91baa58d5f6504c71f512ec0bde70ccdb7124754688f2e9e2a2da07414e6547a"},
    {"photo125x81 --any-image --profile=out.csv",
     "ffbc5b8fa93d9a303a289ad4fd2d3084085dfb269ec5e2ebb5b527f0238c97d0"},
    {"photo125x81 --any-image --log --window=hann --profile=out.csv",
     "87935c4c120cc7ce7e3cddb596cc54733dff600b1736b67308fe286dcd3d448a"},
    {"photo640x480 --any-image --profile=out.csv",
     "bc4987829f3a78854859bcece01bef35762f1fbc280751733f9247eb0231f4f1"},
    {"photo640x480 --any-image --log --window=hann --profile=out.csv",
     "2b637d9404e4c2f13189248f7073606917403821277510a709e7c3d8c714a64f"},
};

// The former file from a file of --rmax=corner on the raw scale: its columns ring,
// f_cycles_per_pixel, mean_raw and pixels.
std::string former_profile(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "ring,f_cycles_per_pixel,mean_raw,std_raw,pixels");
    std::string former = "ring,cycles_per_pixel,mean_power,pixels\n";
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
        EXPECT_EQ(fields.size(), 5U) << line;
        if (fields.size() != 5) continue;
        former += fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[4] + "\n";
    }
    return former;
}

}  // namespace

// Under --scale=raw (the default) the rings' frequencies, means and counts are those of the
// former profile file digit for digit: its columns, taken from a file to the corner, give the
// former bytes of every run that wrote one.
TEST(OutputDigests, RawProfileKeepsTheFormerNumbers) {
    const std::string dir = test_directory();
    std::size_t checked = 0;
    for (const Input& input : inputs()) {
        write_file(dir + "/" + input.name + ".pgm",
                   pgm_bytes(input.width, input.height, input.raster));
        for (const OptionSet& set : OPTION_SETS) {
            if (!set.profile || set.extra[0] != '\0') continue;
            std::vector<std::string> words = option_words(input, set);
            std::string run = input.name;
            for (const std::string& word : words) run += " " + word;
            SCOPED_TRACE(run);
            words.push_back("--rmax=corner");
            run_in(dir, input, words);
            const auto former = FORMER_PROFILE_DIGESTS.find(run);
            ASSERT_NE(former, FORMER_PROFILE_DIGESTS.end());
            EXPECT_EQ(sha256_hex(former_profile(read_file(dir + "/out.csv"))), former->second);
            ++checked;
        }
    }
    EXPECT_EQ(checked, FORMER_PROFILE_DIGESTS.size());
}
