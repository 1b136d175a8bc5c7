#include "image_slots/pgm_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/image_slots.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Fills `file_name` from `name`, or from the console after `prompt` when `name`
// is empty. A name that does not fit is refused.
void obtain_file_name(const char* name, const char* prompt, char (&file_name)[FILE_NAME_SIZE]) {
    if (name[0] != '\0') {
        require_file_name_fits(name);
        std::strcpy(file_name, name);
        return;
    }
    print_console(prompt);
    switch (read_console_word(file_name, FILE_NAME_SIZE)) {
        case ConsoleRead::value:
            return;
        case ConsoleRead::too_long:
            fail_with_message(MESSAGE_NAME_TOO_LONG);
        case ConsoleRead::holds_nul:
            fail_with_message(MESSAGE_NAME_HAS_NUL);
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
    if (file != nullptr) {
        // Kept from the run's secondary outputs (require_secondary_output_apart_from_input).
        remember_input_file(file);
        return file;
    }
    if (errno == ENOENT || errno == ENOTDIR) fail_with_message(MESSAGE_NO_SUCH_FILE);
    fail_with_message(MESSAGE_CANNOT_READ);
}

// A read that came up short because of an error (on Linux a directory opens and
// its first read fails) is not a short file.
void fail_on_read_error(std::FILE* file) {
    if (std::ferror(file) != 0) fail_with_message(MESSAGE_CANNOT_READ);
}

enum class HeaderLine { blank, comment, text, too_long };

bool is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the start of a line: at most LINE_BUFFER_SIZE - 1 characters, up to and
// including its LF, into `buffer`, NUL-terminated (a NUL byte of the file stays
// in the line: it is neither a blank nor a digit). Returns whether the line is
// complete, that is, whether its LF or the end of the file came within the buffer
// or right after it. The end of the file before the line's first character ends
// the run with `message_at_end`.
bool read_line_start(std::FILE* file, char (&buffer)[LINE_BUFFER_SIZE], const char* message_at_end,
                     std::size_t& length) {
    length = 0;
    int c = EOF;
    while (length < LINE_BUFFER_SIZE - 1 && (c = std::getc(file)) != EOF) {
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    if (length == 0) {
        fail_on_read_error(file);
        fail_with_message(message_at_end);
    }
    if (c == '\n' || c == EOF) return true;
    c = std::getc(file);
    if (c == '\n' || c == EOF) return true;
    std::ungetc(c, file);
    return false;
}

// Reads one header line after the first. A comment (a line whose first character
// other than a blank is '#') is read to its end, however long; any other line
// longer than the buffer is too_long, with its rest left unread. The header must
// go on until both sizes and the maximum are found, so the end of the file here
// is a fault.
HeaderLine read_header_line(std::FILE* file, char (&buffer)[LINE_BUFFER_SIZE]) {
    std::size_t length = 0;
    bool complete = read_line_start(file, buffer, MESSAGE_HEADER_CUT, length);
    std::size_t first = 0;
    while (first < length && is_blank(buffer[first])) ++first;
    if (first < length && buffer[first] == '#') {
        for (int c = 0; !complete && c != EOF;) {
            c = std::getc(file);
            complete = c == '\n';
        }
        fail_on_read_error(file);
        return HeaderLine::comment;
    }
    if (!complete) return HeaderLine::too_long;
    return first == length ? HeaderLine::blank : HeaderLine::text;
}

// Scans the number that a header line of sizes or of the maximum must start with.
// Comments and blank lines give none and change nothing; any other line without
// one (or too long to be a header line) means the header is broken, and nothing
// after it is read.
bool header_line_number(HeaderLine line, const char*& text, int& value) {
    if (line == HeaderLine::comment || line == HeaderLine::blank) return false;
    if (line == HeaderLine::too_long || !scan_int(text, value)) {
        fail_with_message(MESSAGE_HEADER_BROKEN);
    }
    return true;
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

// "P5\n" "# Created by Image Processing\n" "<width> <height>\n" "255\n" and the
// raster of the slot `*context`; false when a write failed.
bool write_pgm_contents(std::FILE* file, const void* context) {
    const int slot = *static_cast<const int*>(context);
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    bool written = std::fprintf(file, "P5\n# Created by Image Processing\n%d %d\n%d\n", width,
                                height, PIXEL_MAX) > 0;
    for (int y = 0; written && y < height && width > 0; y += RASTER_BAND_ROWS) {
        const int rows = std::min(RASTER_BAND_ROWS, height - y);
        gather_band(slot, y, rows);
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
        written = std::fwrite(raster_band, 1, bytes, file) == bytes;
    }
    return written;
}

}  // namespace

void read_pgm_slot(int slot, const char* name) {
    char file_name[FILE_NAME_SIZE];
    obtain_file_name(name, PROMPT_INPUT_FILE, file_name);
    const FileHandle file(open_for_reading(file_name));

    char buffer[LINE_BUFFER_SIZE];
    std::size_t length = 0;
    const bool complete = read_line_start(file.get(), buffer, MESSAGE_NOT_P5, length);
    if (buffer[0] != 'P' || buffer[1] != '5') fail_with_message(MESSAGE_NOT_P5);
    if (!complete) fail_with_message(MESSAGE_HEADER_BROKEN);

    // "%d %d": each number that scans is stored at once, so a line holding one
    // number only overwrites the width.
    slot_width[slot] = 0;
    slot_height[slot] = 0;
    while (slot_width[slot] == 0 || slot_height[slot] == 0) {
        const HeaderLine line = read_header_line(file.get(), buffer);
        const char* text = buffer;
        if (header_line_number(line, text, slot_width[slot])) scan_int(text, slot_height[slot]);
    }

    int max_gray = 0;
    while (max_gray == 0) {
        const HeaderLine line = read_header_line(file.get(), buffer);
        const char* text = buffer;
        header_line_number(line, text, max_gray);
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
    write_output_file_or_stop(file_name, write_pgm_contents, &slot);
    print_console(MESSAGE_WRITE_DONE);
}
