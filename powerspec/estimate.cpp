/*
 * Averages the power spectra of one image, or of a list of images, into a single spectrum left in
 * the work area. A list is first split into names and its headers are compared, so that a bad name
 * or shape ends the run before the costly work; then each image goes into slot 0 and each of its
 * tiles is loaded, transformed and added to one sum. The first image fixes the shape, the tile
 * grid and the size of the sum, and a later one that differs stops the run. The slots and the work
 * area are shared state, so a tile must be added before the next one is loaded.
 */
#include "powerspec/estimate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "powerspec/spectrum.h"
#include "powerspec/tiles.h"
#include "transform/transform.h"

namespace {

// The slot whose sizes the check of a list sets: powerspec uses only 0 and 1.
constexpr int HEADER_SLOT = 2;

// `format` must take exactly one string, the name. The buffer leaves 256 bytes for the text around
// a name of full length, and snprintf cuts off what does not fit. It never returns, so callers go
// on without an else.
[[noreturn]] void refuse_naming(const char* format, const std::string& name) {
    char message[FILE_NAME_SIZE + 256];
    std::snprintf(message, sizeof message, format, name.c_str());
    refuse_command_line(message, powerspec_syntax());
}

// The tile of a run: its own, or the whole image.
int tile_width_of(const PowerspecOptions& options, int width) {
    // A side of 0 means that no tile was asked for; the image's own side then makes the whole
    // image one tile.
    return options.tile_width != 0 ? options.tile_width : width;
}
int tile_height_of(const PowerspecOptions& options, int height) {
    return options.tile_height != 0 ? options.tile_height : height;
}

// A tile larger than the image is refused with the usage.
void require_tile_fits(const PowerspecOptions& options, int width, int height) {
    const int tile_width = tile_width_of(options, width);
    const int tile_height = tile_height_of(options, height);
    // Equal sides fit: a 512x512 tile on a 512x512 image passes and gives one tile, while a
    // 513x512 tile is refused.
    if (tile_width <= width && tile_height <= height) return;
    char message[256];
    std::snprintf(message, sizeof message, FORMAT_TILE_TOO_LARGE, tile_width, tile_height, width,
                  height);
    refuse_command_line(message, powerspec_syntax());
}

// Lets unique_ptr close the list on every way out of its block. unique_ptr does not call it for a
// null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole of `file`; false on a read error.
bool read_all(std::FILE* file, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, got);
        // A short read means the end or an error, and only ferror tells which. A file of exactly
        // 65536 bytes takes a second read, which gets 0 bytes and ends the loop.
        if (got < sizeof buffer) return std::ferror(file) == 0;
    }
}

// The bytes a run of the estimate takes besides the image's plane, for a
// width x height image: the work area, the sum and the spectrum's plane at the
// tile's shape (set before the image is read).
int tile_width_for_bytes = 0;
int tile_height_for_bytes = 0;
// The reader is given this function through PgmReading::later_bytes and its parameters are only
// the image's sizes, so the tile's sides have to come from the two variables above.
std::uint64_t estimate_run_bytes(int width, int height) {
    const int tile_width = tile_width_for_bytes != 0 ? tile_width_for_bytes : width;
    const int tile_height = tile_height_for_bytes != 0 ? tile_height_for_bytes : height;
    if (tile_width > width || tile_height > height) return 0;  // refused after the header
    return spectrum_run_bytes(tile_width, tile_height) +
           power_average_bytes(tile_width, tile_height);
}

}  // namespace

std::vector<std::string> read_image_list(const char* list,
                                         const std::vector<const char*>& outputs) {
    std::string bytes;
    if (std::strcmp(list, "-") == 0) {
        // Without text translation the bytes arrive as they are, and the CR handling below treats
        // standard input and a file alike.
        set_binary_mode(stdin);
        if (!read_all(stdin, bytes)) refuse_naming(FORMAT_LIST_CANNOT_READ, list);
    } else {
        const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(list, "rb"));
        if (file == nullptr || !read_all(file.get(), bytes)) {
            refuse_naming(FORMAT_LIST_CANNOT_READ, list);
        }
        // The list is the run's input until the first image is read.
        remember_input_file(file.get());
        // The list has to be remembered before this loop, which compares each output with it.
        // Empty names and "-" name no file that could be replaced, so they are skipped.
        for (const char* output : outputs) {
            if (output[0] == '\0' || std::strcmp(output, "-") == 0) continue;
            if (names_input_file(output)) {
                char message[FILE_NAME_SIZE + 256];
                std::snprintf(message, sizeof message, FORMAT_OUTPUT_IS_LIST, output);
                fail_with_message(message);
            }
        }
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // Splits at line feeds; the last line needs none. For "a", CR, LF, LF, "b" the first round
    // takes bytes 0 and 1 and drops the CR, the second finds an empty line at 3 and skips it, and
    // the third finds no LF, takes "b" up to the size 5 and sets start to 6, which ends the loop.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string name = bytes.substr(start, end - start);
        start = end + 1;
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
        // Names are handed on through c_str(), which would end at the NUL and so name another file
        // than the line does.
        if (name.find('\0') != std::string::npos) fail_with_message(MESSAGE_NAME_HAS_NUL);
        require_file_name_fits(name.c_str());
        names.push_back(std::move(name));
    }
    // Callers rely on at least one name: the first one sets the shape, and an average needs a
    // count of 1 or more.
    if (names.empty()) refuse_command_line(MESSAGE_LIST_EMPTY, powerspec_syntax());
    return names;
}

void check_image_list(const std::vector<std::string>& names, const PowerspecOptions& options) {
    PgmReading reading;
    reading.any_image = options.any_image;
    int width = 0;
    int height = 0;
    for (const std::string& name : names) {
        // The header goes into a slot of its own, so the check leaves slots 0 and 1 as they were.
        // The result is 0 or an errno value; a missing file or directory gets its own message.
        const int error = read_pgm_header_sizes(HEADER_SLOT, name.c_str(), reading);
        if (error == ENOENT || error == ENOTDIR) refuse_naming(FORMAT_LIST_NO_SUCH_FILE, name);
        if (error != 0) refuse_naming(FORMAT_LIST_CANNOT_READ_IMAGE, name);
        // Comparing addresses, not text, picks out the first element even when the list repeats
        // its name.
        if (&name == &names.front()) {
            width = slot_width[HEADER_SLOT];
            height = slot_height[HEADER_SLOT];
            require_tile_fits(options, width, height);
        } else if (slot_width[HEADER_SLOT] != width || slot_height[HEADER_SLOT] != height) {
            char message[FILE_NAME_SIZE + 256];
            std::snprintf(message, sizeof message, FORMAT_LIST_SHAPE_DIFFERS, name.c_str(),
                          slot_width[HEADER_SLOT], slot_height[HEADER_SLOT], width, height);
            refuse_command_line(message, powerspec_syntax());
        }
    }
    // The sizes came from headers alone; zeros keep the last image's shape from staying behind in
    // the slot.
    slot_width[HEADER_SLOT] = 0;
    slot_height[HEADER_SLOT] = 0;
}

WindowSums estimate_average(const std::vector<std::string>& names, const PowerspecOptions& options,
                            bool with_spread, PowerAverage& average, void (*after_each_read)(),
                            char* name_read) {
    PgmReading reading;
    reading.any_image = options.any_image;
    // "-" is standard input only as the one name of the command line.
    reading.dash_is_standard_input = options.average_list[0] == '\0';
    reading.later_bytes = estimate_run_bytes;
    reading.name_read = name_read;
    // Both must be set before the first read, which may ask estimate_run_bytes for the memory
    // still to come.
    tile_width_for_bytes = options.tile_width;
    tile_height_for_bytes = options.tile_height;
    const LoadPreparation preparation{options.window, options.detrend};
    TileGrid grid{};
    WindowSums sums;
    int width = 0;
    int height = 0;
    for (const std::string& name : names) {
        read_pgm_slot(0, name.c_str(), reading);
        after_each_read();
        if (&name == &names.front()) {
            width = slot_width[0];
            height = slot_height[0];
            // Checked before for a list; an image from standard input shows its
            // shape only now.
            require_tile_fits(options, width, height);
            grid = tile_grid(width, height, tile_width_of(options, width),
                             tile_height_of(options, height), options.overlap);
            // The sum has the shape of a tile, not of the image, and is started once: starting it
            // again for a later image would lose the powers already added.
            if (!start_power_average(average, grid.width, grid.height, with_spread,
                                     options.pixel_size)) {
                fail_for_memory(power_average_bytes(grid.width, grid.height));
            }
        } else if (slot_width[0] != width || slot_height[0] != height) {
            // The file changed since the check.
            char message[FILE_NAME_SIZE + 256];
            std::snprintf(message, sizeof message, FORMAT_LIST_SHAPE_DIFFERS, name.c_str(),
                          slot_width[0], slot_height[0], width, height);
            fail_with_message(message);
        }
        if (options.shape == ImageShape::square && width != height) {
            fail_with_message(MESSAGE_NOT_SQUARE);
        }
        print_console(MESSAGE_SOURCE_DATA);
        const int tiles = grid.across * grid.down;
        for (int tile = 0; tile < tiles; ++tile) {
            // Each tile overwrites the work area, so load, transform and sum must stay in this
            // order. `sums` is overwritten too: all tiles share one shape and one window, so those
            // of the last tile serve for the return value.
            sums = load_work_from_region(
                0, SlotRegion{tile_x0(grid, tile), tile_y0(grid, tile), grid.width, grid.height},
                preparation);
            fft_2d_of_real_image(FFT_FORWARD);  // the load leaves every imaginary part zero
            add_work_powers(average);
        }
    }
    if (options.tile_width != 0) {
        std::fprintf(console_output, FORMAT_TILES_USED, std::to_string(average.count).c_str(),
                     grid.width, grid.height, grid.across, grid.down,
                     std::to_string(grid.left_over).c_str());
    }
    if (options.average_list[0] != '\0') {
        std::fprintf(console_output, FORMAT_IMAGES_AVERAGED, std::to_string(names.size()).c_str());
    }
    // Only now may the work area be replaced: the sum is complete, and the last tile's transform
    // in it is no longer needed.
    put_average_into_work(average);
    return sums;
}
