#include "image_slots/pgm_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "image_slots/console.h"
#include "image_slots/image_slots.h"
#include "image_slots/messages.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Fills `file_name` from `name`, or from the console after `prompt` when `name`
// is empty. A name of more than FILE_NAME_SIZE - 1 characters is refused.
void obtain_file_name(const char* name, const char* prompt, char (&file_name)[FILE_NAME_SIZE]) {
    if (name[0] != '\0') {
        if (std::strlen(name) >= FILE_NAME_SIZE) fail_with_message(MESSAGE_NAME_TOO_LONG);
        std::strcpy(file_name, name);
        return;
    }
    print_console(prompt);
    switch (read_console_word(file_name, FILE_NAME_SIZE)) {
        case ConsoleRead::value:
            return;
        case ConsoleRead::too_long:
            fail_with_message(MESSAGE_NAME_TOO_LONG);
        default:
            fail_with_message(MESSAGE_NAME_MISSING);
    }
}

// Opens `file_name` for reading. A name that names nothing gets the no-such-file
// message; one that exists but cannot be opened (no permission, say) gets the
// cannot-read message.
std::FILE* open_for_reading(const char* file_name) {
    errno = 0;
    std::FILE* file = std::fopen(file_name, "rb");
    if (file != nullptr) return file;
    if (errno == ENOENT || errno == ENOTDIR) fail_with_message(MESSAGE_NO_SUCH_FILE);
    fail_with_message(MESSAGE_CANNOT_READ);
}

// A read that came up short because of an error (on Linux a directory opens and
// its first read fails) is not a short file.
void fail_on_read_error(std::FILE* file) {
    if (std::ferror(file) != 0) fail_with_message(MESSAGE_CANNOT_READ);
}

// Reads one header line of at most LINE_BUFFER_SIZE - 1 characters, keeping its
// LF. The header must go on until both sizes and the maximum are found, so the
// end of the file here is a fault.
void read_header_line(std::FILE* file, char (&buffer)[LINE_BUFFER_SIZE]) {
    if (std::fgets(buffer, LINE_BUFFER_SIZE, file) == nullptr) {
        fail_on_read_error(file);
        fail_with_message(MESSAGE_HEADER_CUT);
    }
}

// The raster moves between a file and a slot in bands of rows: the file holds
// rows (y outer), the slot columns (x outer), and a band turns one into the other
// with short contiguous runs on both sides.
constexpr int RASTER_BAND_ROWS = 16;
std::uint8_t raster_band[RASTER_BAND_ROWS * IMAGE_SIDE_MAX];

// Band rows 0 .. rows-1 of width slot_width[slot] become rows y .. y+rows-1 of the slot.
void scatter_band(int slot, int y, int rows) {
    const int width = slot_width[slot];
    for (int x = 0; x < width; ++x) {
        std::uint8_t* column = &slot_pixels[slot][x][y];
        for (int r = 0; r < rows; ++r) column[r] = raster_band[r * width + x];
    }
}

// Rows y .. y+rows-1 of the slot become band rows 0 .. rows-1.
void gather_band(int slot, int y, int rows) {
    const int width = slot_width[slot];
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* column = &slot_pixels[slot][x][y];
        for (int r = 0; r < rows; ++r) raster_band[r * width + x] = column[r];
    }
}

// A file cut short by a failed write would pass for an image, so a regular file
// is removed again; a device (such as /dev/full) or a link is left alone.
void discard_partial_file(const char* file_name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file_name, error);
    if (!error && status.type() == std::filesystem::file_type::regular) {
        std::filesystem::remove(file_name, error);
    }
}

}  // namespace

void read_pgm_slot(int slot, const char* name) {
    char file_name[FILE_NAME_SIZE];
    obtain_file_name(name, PROMPT_INPUT_FILE, file_name);
    const FileHandle file(open_for_reading(file_name));

    char buffer[LINE_BUFFER_SIZE];
    if (std::fgets(buffer, LINE_BUFFER_SIZE, file.get()) == nullptr) {
        fail_on_read_error(file.get());
        fail_with_message(MESSAGE_NOT_P5);
    }
    if (buffer[0] != 'P' || buffer[1] != '5') fail_with_message(MESSAGE_NOT_P5);

    // "%d %d": each number that scans is stored at once, so a line holding one
    // number only overwrites the width.
    slot_width[slot] = 0;
    slot_height[slot] = 0;
    while (slot_width[slot] == 0 || slot_height[slot] == 0) {
        read_header_line(file.get(), buffer);
        if (buffer[0] == '#') continue;
        const char* text = buffer;
        if (scan_int(text, slot_width[slot])) scan_int(text, slot_height[slot]);
    }

    int max_gray = 0;
    while (max_gray == 0) {
        read_header_line(file.get(), buffer);
        if (buffer[0] == '#') continue;
        const char* text = buffer;
        scan_int(text, max_gray);
    }

    const int width = slot_width[slot];
    const int height = slot_height[slot];
    std::fprintf(console_output, FORMAT_ECHO_SIZE, width, height);
    std::fprintf(console_output, FORMAT_ECHO_MAX_GRAY, max_gray);
    if (width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX) {
        std::fprintf(console_output, FORMAT_SIZE_TOO_LARGE, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
        fail_with_message(MESSAGE_USE_SMALLER_IMAGE);
    }
    if (width < 0 || height < 0) fail_with_message(MESSAGE_SIZE_NEGATIVE);
    if (max_gray != PIXEL_MAX) fail_with_message(MESSAGE_BAD_MAX_GRAY);

    advise_slot_pages(width);
    // A band of rows at a time; a file that ends before the last pixel is refused
    // rather than padded.
    for (int y = 0; y < height; y += RASTER_BAND_ROWS) {
        const int rows = std::min(RASTER_BAND_ROWS, height - y);
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
        if (std::fread(raster_band, 1, bytes, file.get()) != bytes) {
            fail_on_read_error(file.get());
            fail_with_message(MESSAGE_RASTER_CUT);
        }
        scatter_band(slot, y, rows);
    }
    print_console(MESSAGE_READ_DONE);
}

void write_pgm_slot(int slot, const char* name) {
    char file_name[FILE_NAME_SIZE];
    obtain_file_name(name, PROMPT_OUTPUT_FILE, file_name);
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    // The band copy holds rows of at most IMAGE_SIDE_MAX pixels of a slot's
    // columns: a slot whose sizes were set past that (or below 0) through the API
    // is refused before the file is touched.
    if (width < 0 || height < 0 || width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    FileHandle file(std::fopen(file_name, "wb"));
    if (!file) fail_with_message(MESSAGE_CANNOT_OPEN);

    bool written = std::fprintf(file.get(), "P5\n# Created by Image Processing\n%d %d\n%d\n", width,
                                height, PIXEL_MAX) > 0;
    for (int y = 0; written && y < height && width > 0; y += RASTER_BAND_ROWS) {
        const int rows = std::min(RASTER_BAND_ROWS, height - y);
        gather_band(slot, y, rows);
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
        written = std::fwrite(raster_band, 1, bytes, file.get()) == bytes;
    }
    // Closing flushes the buffered bytes, so its result counts as a write.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        discard_partial_file(file_name);
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    print_console(MESSAGE_WRITE_DONE);
}
