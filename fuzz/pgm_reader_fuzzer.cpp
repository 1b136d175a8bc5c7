// Feeds each input to the PGM reader as the contents of a file, by the design's
// rules and by --any-image's. Every input must either stop the run with status 1
// or load an image that fits the store: by the design's rules one whose raster is
// a run of the input's bytes; with --any-image one of sides 1 .. 65535 whose
// samples are at most 65535 and whose raw raster (P5) or values (P2) the input
// holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image_slots/image_slots.h"
#include "image_slots/pgm_file.h"

namespace {

// "P5\n", "1 1\n" and "255\n" are the shortest lines a header can have.
constexpr std::size_t SHORTEST_HEADER = 11;

void check_loaded_image(const std::uint8_t* data, std::size_t size) {
    const int width = slot_width[0];
    const int height = slot_height[0];
    require(width >= 1 && width <= IMAGE_SIDE_MAX, "loaded width out of range");
    require(height >= 1 && height <= IMAGE_SIDE_MAX, "loaded height out of range");
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    require(SHORTEST_HEADER + pixels <= size, "loaded more pixels than the input holds");

    std::vector<std::uint8_t> raster;
    raster.reserve(pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) raster.push_back(slot_pixels[0][x][y]);
    }
    require(std::search(data + SHORTEST_HEADER, data + size, raster.begin(), raster.end()) !=
                data + size,
            "loaded raster is not a run of the input's bytes");
}

void check_any_image(std::size_t size) {
    const int width = slot_width[0];
    const int height = slot_height[0];
    require(width >= 1 && width <= IMAGE_SIDE_LIMIT, "loaded width out of range");
    require(height >= 1 && height <= IMAGE_SIDE_LIMIT, "loaded height out of range");
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // "P51 1 1\n" is the shortest header (the magic number's two characters need
    // no blank after them, as netpbm reads it); a raw sample takes a byte at
    // least, a plain one a digit and a blank (the last no blank).
    require(8 + pixels <= size, "loaded more pixels than the input holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratch_path("input.pgm");
    silence_console();
    write_scratch_file(path, data, size);
    const int status = run_until_stop([] { read_pgm_slot(0, path.c_str()); });
    if (status == -1) {
        check_loaded_image(data, size);
    } else {
        require(status == 1, "a refused file must end with status 1");
    }
    PgmReading any_image;
    any_image.any_image = true;
    const int any_status = run_until_stop([&] { read_pgm_slot(0, path.c_str(), any_image); });
    if (any_status == -1) {
        check_any_image(size);
    } else {
        require(any_status == 1, "a refused file must end with status 1");
    }
    return 0;
}
