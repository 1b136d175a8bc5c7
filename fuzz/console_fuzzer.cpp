// Feeds each input as typed console text to a load with the name asked on the
// console, then to the threshold prompt. The scratch directory holds a few files
// to name: a good 6 x 5 image, a cut one and a text greymap. A completed dialogue
// must leave a black-and-white image of the good file's size that the writer and
// the reader carry through a file unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "image_slots/image_slots.h"
#include "image_slots/pgm_file.h"

namespace {

constexpr int GOOD_WIDTH = 6;
constexpr int GOOD_HEIGHT = 5;

void write_fixture(const char* name, const std::string& bytes) {
    write_scratch_file(scratch_path(name), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       bytes.size());
}

void make_fixtures() {
    std::string good = "P5\n# six by five\n6 5\n255\n";
    for (int i = 0; i < GOOD_WIDTH * GOOD_HEIGHT; ++i) good.push_back(static_cast<char>(i * 9));
    write_fixture("good.pgm", good);
    write_fixture("cut.pgm", good.substr(0, good.size() - 7));
    write_fixture("text.pgm", "P2\n2 2\n255\n0 1 2 3\n");
}

// Typed names are relative to the scratch directory while one input runs; the
// fuzzer's own relative paths (corpus, artifacts) need the old directory back.
class InScratchDirectory {
  public:
    InScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(scratch_path(""));
    }
    ~InScratchDirectory() { std::filesystem::current_path(previous_); }
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

bool is_black_and_white(int slot) {
    for (int y = 0; y < slot_height[slot]; ++y) {
        for (int x = 0; x < slot_width[slot]; ++x) {
            if (slot_pixels[slot][x][y] != 0 && slot_pixels[slot][x][y] != PIXEL_MAX) return false;
        }
    }
    return true;
}

bool slots_equal(int a, int b) {
    if (slot_width[a] != slot_width[b] || slot_height[a] != slot_height[b]) return false;
    for (int y = 0; y < slot_height[a]; ++y) {
        for (int x = 0; x < slot_width[a]; ++x) {
            if (slot_pixels[a][x][y] != slot_pixels[b][x][y]) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_fixtures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A typed path could name any file of the machine; keep to the scratch files.
    if (std::find(data, data + size, '/') != data + size) return -1;

    static const std::string console_path = scratch_path("console.txt");
    const InScratchDirectory in_scratch;
    silence_console();
    write_scratch_file(console_path, data, size);
    std::FILE* typed = std::fopen(console_path.c_str(), "rb");
    require(typed != nullptr, "cannot open the console text");
    console_input = typed;

    const int status = run_until_stop([] {
        read_pgm_slot(0, "");
        threshold_slot(0);
    });
    std::fclose(typed);
    silence_console();
    if (status != -1) {
        require(status == 1, "a refused dialogue must end with status 1");
        return 0;
    }
    require(slot_width[0] == GOOD_WIDTH && slot_height[0] == GOOD_HEIGHT,
            "only the good file can complete the dialogue");
    require(is_black_and_white(0), "a thresholded image must be black and white");

    const int round_trip = run_until_stop([] {
        write_pgm_slot(0, "round_trip.pgm");
        read_pgm_slot(1, "round_trip.pgm");
    });
    require(round_trip == -1 && slots_equal(0, 1), "a written image must read back unchanged");
    return 0;
}
