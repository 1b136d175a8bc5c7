#include "image_slots/pgm_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/image_slots.h"
#include "memory_pages/page_memory.h"
#include "parallel/parallel.h"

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

// Opens `file_name` for reading. A name that names nothing gets the
// no-such-file message; one that exists but cannot be opened (no permission,
// say) gets the cannot-read message.
std::FILE* open_for_reading(const char* file_name) {
    errno = 0;
    std::FILE* file = std::fopen(file_name, "rb");
    if (file != nullptr) {
        // Kept from the run's secondary outputs
        // (require_secondary_output_apart_from_input).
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
// complete, that is, whether its LF or the end of the file came within the
// buffer or right after it. The end of the file before the line's first
// character ends the run with `message_at_end`.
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

// Reads one header line after the first. A comment (a line whose first
// character other than a blank is '#') is read to its end, however long; any
// other line longer than the buffer is too_long, with its rest left unread. The
// header must go on until both sizes and the maximum are found, so the end of
// the file here is a fault.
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

// Scans the number that a header line of sizes or of the maximum must start
// with. Comments and blank lines give none and change nothing; any other line
// without one (or too long to be a header line) means the header is broken, and
// nothing after it is read.
bool header_line_number(HeaderLine line, const char*& text, int& value) {
    if (line == HeaderLine::comment || line == HeaderLine::blank) return false;
    if (line == HeaderLine::too_long || !scan_int(text, value)) {
        fail_with_message(MESSAGE_HEADER_BROKEN);
    }
    return true;
}

// The raster moves between a file and a slot in bands of rows: the file holds
// rows (y outer), the slot columns (x outer), and a band turns one into the
// other with short contiguous runs on both sides. A band holds at least
// RASTER_BAND_ROWS rows and at least RASTER_BAND_BYTES bytes, so that stdio
// moves most of it between the file and the band directly rather than through
// its own buffer of a few KiB.
constexpr int RASTER_BAND_ROWS = 16;
constexpr std::size_t RASTER_BAND_BYTES = 16 * 1024;

// A band's rows lie `pitch` bytes apart: their length, or a cache line more
// where the length is a multiple of 2048 bytes, so that the rows, which the turn
// visits side by side, do not share the few cache sets of such a distance (a
// side-4096 image's rows would all share one). Padded rows move between the
// file and the band one at a time.
struct RasterBand {
    int rows = 0;
    std::size_t row_bytes = 0;
    std::size_t pitch = 0;
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* bytes = nullptr;  // in storage, at a cache line's start
};

constexpr std::size_t BAND_PADDED_MULTIPLE = 2048;
constexpr std::size_t BAND_ROW_PADDING = 64;

// With threads, a band holds THREADED_BAND_ROWS rows (fewer, in steps of
// RASTER_BAND_ROWS, where they would pass THREADED_BAND_BYTES), turned by runs
// of TURN_COLUMN_RUN columns on the threads, so that each turn is a task of some
// size; the reads and writes of the file stay on the calling thread.
constexpr int THREADED_BAND_ROWS = 128;
constexpr std::size_t THREADED_BAND_BYTES = 4 * 1024 * 1024;
constexpr int TURN_COLUMN_RUN = 64;
constexpr std::size_t CACHE_LINE = 64;

RasterBand band_for(int width, int bytes_per_sample, int workers) {
    const std::size_t row_bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_sample);
    std::size_t pitch =
        row_bytes % BAND_PADDED_MULTIPLE == 0 ? row_bytes + BAND_ROW_PADDING : row_bytes;
    const std::size_t rows_for_bytes = (RASTER_BAND_BYTES + row_bytes - 1) / row_bytes;
    int rows =
        static_cast<int>(std::max(static_cast<std::size_t>(RASTER_BAND_ROWS), rows_for_bytes));
    if (workers > 1) {
        // The threads' runs of columns then start on cache lines of their own in
        // every row (runs that shared a line slowed each other down).
        pitch = (pitch + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
        const std::size_t fitting =
            THREADED_BAND_BYTES / pitch / RASTER_BAND_ROWS * RASTER_BAND_ROWS;
        const int threaded =
            static_cast<int>(std::min(static_cast<std::size_t>(THREADED_BAND_ROWS), fitting));
        rows = std::max(rows, threaded);
    }
    RasterBand band{
        rows, row_bytes, pitch,
        std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(rows) * pitch + CACHE_LINE),
        nullptr};
    const auto address = reinterpret_cast<std::uintptr_t>(band.storage.get());
    band.bytes = band.storage.get() + (CACHE_LINE - address % CACHE_LINE) % CACHE_LINE;
    return band;
}

// The threads that turn the bands of a width x height raster, and the runs of
// columns they share out (one run of every column on one thread).
struct BandTurns {
    int workers = 1;
    int runs = 1;
};

BandTurns band_turns(int width, int height) {
    BandTurns turns;
    const int runs = (width + TURN_COLUMN_RUN - 1) / TURN_COLUMN_RUN;
    turns.workers = workers_for(std::int64_t{width} * height, runs);
    if (turns.workers > 1) turns.runs = runs;
    return turns;
}

// Calls turn(x_begin, x_end) for runs of the columns 0 .. width-1 that together
// cover each once, on the threads of `turns`; false when a call was.
template <typename Turn>
bool turn_columns(int width, const BandTurns& turns, Turn turn) {
    if (turns.runs == 1) return turn(0, width);
    std::atomic<bool> every{true};
    run_tasks(turns.runs, turns.workers, [&](int run, int) {
        const int begin = run * TURN_COLUMN_RUN;
        if (!turn(begin, std::min(width, begin + TURN_COLUMN_RUN))) {
            every.store(false, std::memory_order_relaxed);
        }
    });
    return every.load(std::memory_order_relaxed);
}

// Reads `rows` rows of the raster into the band; false when the file ends first.
bool read_band(std::FILE* file, const RasterBand& band, int rows) {
    if (band.pitch == band.row_bytes) {
        const std::size_t bytes = band.row_bytes * static_cast<std::size_t>(rows);
        return std::fread(band.bytes, 1, bytes, file) == bytes;
    }
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* const row = band.bytes + static_cast<std::size_t>(r) * band.pitch;
        if (std::fread(row, 1, band.row_bytes, file) != band.row_bytes) return false;
    }
    return true;
}

// Writes `rows` rows of the band; false when a write failed.
bool write_band(std::FILE* file, const RasterBand& band, int rows) {
    if (band.pitch == band.row_bytes) {
        const std::size_t bytes = band.row_bytes * static_cast<std::size_t>(rows);
        return std::fwrite(band.bytes, 1, bytes, file) == bytes;
    }
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* const row = band.bytes + static_cast<std::size_t>(r) * band.pitch;
        if (std::fwrite(row, 1, band.row_bytes, file) != band.row_bytes) return false;
    }
    return true;
}

// Calls visit(row, count, part) for rows 0 .. rows-1 of a band of rows `pitch`
// bytes apart, RASTER_BAND_ROWS rows at a time (the rows that the turn between rows
// and columns keeps in the first-level cache); false as soon as a visit is.
template <typename Visit>
bool for_each_sub_band(int rows, std::size_t pitch, std::uint8_t* band, Visit visit) {
    for (int row = 0; row < rows; row += RASTER_BAND_ROWS) {
        std::uint8_t* const part = band + static_cast<std::size_t>(row) * pitch;
        if (!visit(row, std::min(RASTER_BAND_ROWS, rows - row), part)) return false;
    }
    return true;
}

// Columns x_begin .. x_end-1 of band rows 0 .. rows-1 (`pitch` bytes apart)
// become rows y .. y+rows-1 of the slot; false when a sample is above `max_gray`.
bool scatter_band(int slot, int y, int rows, const std::uint8_t* band, std::size_t pitch,
                  int max_gray, int x_begin, int x_end) {
    if (slot_is_wide(slot)) {
        int largest = 0;
        for (int x = x_begin; x < x_end; ++x) {
            std::uint16_t* column = slot_wide_column(slot, x) + y;
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* sample =
                    band + static_cast<std::size_t>(r) * pitch + 2 * static_cast<std::size_t>(x);
                const int value = sample[0] << 8 | sample[1];
                column[r] = static_cast<std::uint16_t>(value);
                largest = value > largest ? value : largest;
            }
        }
        return largest <= max_gray;
    }
    // The plane's address and stride kept in locals: the stores of bytes below
    // could alias the store's own variables, which would be read again for
    // every column.
    std::uint8_t* const plane = slot_pixels.bases[slot];
    const std::size_t column_stride = slot_pixels.column_strides[slot];
    int largest = 0;
    for (int x = x_begin; x < x_end; ++x) {
        std::uint8_t* column = plane + static_cast<std::size_t>(x) * column_stride + y;
        for (int r = 0; r < rows; ++r) {
            column[r] = band[static_cast<std::size_t>(r) * pitch + static_cast<std::size_t>(x)];
        }
        if (max_gray < PIXEL_MAX) {
            for (int r = 0; r < rows; ++r) largest = column[r] > largest ? column[r] : largest;
        }
    }
    return largest <= max_gray;
}

// Columns x_begin .. x_end-1 of rows y .. y+rows-1 of the slot become those of
// band rows 0 .. rows-1 (`pitch` bytes apart).
void gather_band(int slot, int y, int rows, std::uint8_t* band, std::size_t pitch, int x_begin,
                 int x_end) {
    const bool wide = slot_is_wide(slot);
    // As in scatter_band: the plane's address and stride in locals.
    const std::uint8_t* const plane = slot_pixels.bases[slot];
    const std::size_t column_stride = slot_pixels.column_strides[slot];
    for (int x = x_begin; x < x_end; ++x) {
        if (wide) {
            const std::uint16_t* column = slot_wide_column(slot, x) + y;
            for (int r = 0; r < rows; ++r) {
                std::uint8_t* sample =
                    band + static_cast<std::size_t>(r) * pitch + 2 * static_cast<std::size_t>(x);
                sample[0] = static_cast<std::uint8_t>(column[r] >> 8);
                sample[1] = static_cast<std::uint8_t>(column[r] & 0xFF);
            }
            continue;
        }
        const std::uint8_t* column = plane + static_cast<std::size_t>(x) * column_stride + y;
        std::uint8_t* const to = band + x;
        if (rows == RASTER_BAND_ROWS) {
            // The column's run read at once (the stores of bytes into the band
            // could otherwise alias every later read of the column).
            std::uint8_t run[RASTER_BAND_ROWS];
            std::memcpy(run, column, sizeof run);
            for (int r = 0; r < RASTER_BAND_ROWS; ++r) {
                to[static_cast<std::size_t>(r) * pitch] = run[r];
            }
            continue;
        }
        for (int r = 0; r < rows; ++r) to[static_cast<std::size_t>(r) * pitch] = column[r];
    }
}

// "P5\n" "# Created by Image Processing\n" "<width> <height>\n" "255\n" (65535
// for two-byte samples) and the raster of the slot `*context`; false when a
// write failed.
bool write_pgm_contents(std::FILE* file, const void* context) {
    const int slot = *static_cast<const int*>(context);
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    const int bytes_per_sample = slot_is_wide(slot) ? 2 : 1;
    bool written = std::fprintf(file, "P5\n# Created by Image Processing\n%d %d\n%d\n", width,
                                height, bytes_per_sample == 2 ? SAMPLE_LIMIT : PIXEL_MAX) > 0;
    if (!written || width == 0 || height == 0) return written;
    const BandTurns turns = band_turns(width, height);
    RasterBand band = band_for(width, bytes_per_sample, turns.workers);
    for (int y = 0; written && y < height; y += band.rows) {
        const int rows = std::min(band.rows, height - y);
        turn_columns(width, turns, [&](int x_begin, int x_end) {
            return for_each_sub_band(
                rows, band.pitch, band.bytes, [&](int row, int count, std::uint8_t* part) {
                    gather_band(slot, y + row, count, part, band.pitch, x_begin, x_end);
                    return true;
                });
        });
        written = write_band(file, band, rows);
    }
    return written;
}

// What the header gave.
struct Header {
    bool plain = false;  // P2
    int max_gray = 0;
};

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Passes over a comment whose '#' was just read, up to and including its line
// end. The end of the file there is `message_at_end`.
void skip_comment(std::FILE* file, const char* message_at_end) {
    for (int c = std::getc(file);; c = std::getc(file)) {
        if (c == '\n' || c == '\r') return;
        if (c == EOF) {
            fail_on_read_error(file);
            fail_with_message(message_at_end);
        }
    }
}

// The first byte after white space and comments.
int next_field_start(std::FILE* file, const char* message_at_end) {
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            fail_on_read_error(file);
            fail_with_message(message_at_end);
        }
        if (c == '#') {
            skip_comment(file, message_at_end);
        } else if (!is_white(c)) {
            return c;
        }
    }
}

// A decimal field of netpbm's grammar, starting at `c`, its digits read as
// long as the value stays at most `limit`: a longer one ends the run with
// `too_large` (so that endless digits do not keep the reader going). The byte
// after the digits is taken: one white-space byte, or a comment to its line
// end; anything else there is `not_a_field`. The end of the file right after
// the digits is accepted when `end_allowed`.
int read_field_from(std::FILE* file, int c, int limit, const char* too_large,
                    const char* not_a_field, const char* message_at_end, bool end_allowed) {
    if (!is_digit(c)) fail_with_message(not_a_field);
    int value = 0;
    for (; is_digit(c); c = std::getc(file)) {
        value = value * 10 + (c - '0');
        if (value > limit) fail_with_message(too_large);
    }
    if (c == '#') {
        skip_comment(file, message_at_end);
    } else if (c == EOF) {
        fail_on_read_error(file);
        if (!end_allowed) fail_with_message(message_at_end);
    } else if (!is_white(c)) {
        fail_with_message(not_a_field);
    }
    return value;
}

int read_header_field(std::FILE* file, const char* too_large) {
    const int c = next_field_start(file, MESSAGE_HEADER_CUT);
    return read_field_from(file, c, IMAGE_SIDE_LIMIT, too_large, MESSAGE_HEADER_BROKEN,
                           MESSAGE_HEADER_CUT, false);
}

// The header of the design: a "P5" line, the first line that gives both sizes,
// the first that gives a nonzero maximum.
Header read_designed_header(std::FILE* file, int slot) {
    char buffer[LINE_BUFFER_SIZE];
    std::size_t length = 0;
    const bool complete = read_line_start(file, buffer, MESSAGE_NOT_P5, length);
    if (buffer[0] != 'P' || buffer[1] != '5') fail_with_message(MESSAGE_NOT_P5);
    if (!complete) fail_with_message(MESSAGE_HEADER_BROKEN);

    // "%d %d": each number that scans is stored at once, so a line holding one
    // number only overwrites the width.
    slot_width[slot] = 0;
    slot_height[slot] = 0;
    while (slot_width[slot] == 0 || slot_height[slot] == 0) {
        const HeaderLine line = read_header_line(file, buffer);
        const char* text = buffer;
        if (header_line_number(line, text, slot_width[slot])) scan_int(text, slot_height[slot]);
    }

    Header header;
    while (header.max_gray == 0) {
        const HeaderLine line = read_header_line(file, buffer);
        const char* text = buffer;
        header_line_number(line, text, header.max_gray);
    }
    return header;
}

// The header by netpbm's grammar (--any-image).
Header read_netpbm_header(std::FILE* file, int slot) {
    const int p = std::getc(file);
    const int kind = p == 'P' ? std::getc(file) : EOF;
    if (kind != '5' && kind != '2') {
        fail_on_read_error(file);
        fail_with_message(MESSAGE_NOT_PGM);
    }
    Header header;
    header.plain = kind == '2';
    slot_width[slot] = 0;
    slot_height[slot] = 0;
    slot_width[slot] = read_header_field(file, MESSAGE_SIZE_OUT_OF_RANGE);
    slot_height[slot] = read_header_field(file, MESSAGE_SIZE_OUT_OF_RANGE);
    header.max_gray = read_header_field(file, MESSAGE_MAX_GRAY_OUT_OF_RANGE);
    return header;
}

// The least bytes a raster of the image takes in its file.
std::uint64_t raster_bytes_least(int width, int height, const Header& header) {
    const std::uint64_t samples =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (header.plain) return samples == 0 ? 0 : 2 * samples - 1;  // a digit and a blank each
    return samples * (header.max_gray > PIXEL_MAX ? 2 : 1);
}

// The size of `file` when it is a regular file; false when it is not one or
// its size cannot be found out. fstat, not std::filesystem, whose locale and
// error-category set-up would cost every run of the program its start-up time.
bool regular_file_size(std::FILE* file, std::uint64_t& size) {
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
#else
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
#endif
    if (status.st_size < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// A regular file whose bytes after the header cannot hold the raster is refused
// now, before any memory is taken for it.
void require_raster_in_file(std::FILE* file, std::uint64_t least) {
    std::uint64_t size = 0;
    if (!regular_file_size(file, size)) return;
    const long header_end = std::ftell(file);
    if (header_end < 0) return;
    const auto after_header = static_cast<std::uint64_t>(header_end);
    if (size < after_header || size - after_header < least) fail_with_message(MESSAGE_RASTER_CUT);
}

// The memory of the image and of what the caller does with it, or the run ends
// with the size that was asked for.
[[noreturn]] void fail_for_memory(std::uint64_t need) {
    char message[256];
    std::snprintf(message, sizeof message, FORMAT_MEMORY_SHORT, std::to_string(need).c_str());
    fail_with_message(message);
}

// Needs up to this are taken without asking the system what it has (a query
// that costs more than the transform of a small image): every image of the
// design's sizes needs less, and a failed allocation is still refused below.
constexpr std::uint64_t MEMORY_QUERY_FLOOR = std::uint64_t{64} << 20;

void reserve_image_memory(int slot, int width, int height, SampleSize size,
                          const PgmReading& reading) {
    std::uint64_t need = slot_plane_bytes(width, height, size);
    if (reading.later_bytes != nullptr) need += reading.later_bytes(width, height);
    if (need > MEMORY_QUERY_FLOOR && need > memory_available_bytes()) fail_for_memory(need);
    if (!reserve_slot_plane(slot, width, height, size)) fail_for_memory(need);
}

// A plain raster: width x height decimal samples in raster order, separated by
// white space or comments.
void read_plain_raster(std::FILE* file, int slot, int max_gray) {
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    const bool wide = slot_is_wide(slot);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int c = next_field_start(file, MESSAGE_RASTER_CUT);
            const bool last = y == height - 1 && x == width - 1;
            const int value = read_field_from(file, c, max_gray, MESSAGE_SAMPLE_ABOVE_MAX,
                                              MESSAGE_PLAIN_NOT_NUMBER, MESSAGE_RASTER_CUT, last);
            if (wide) {
                slot_wide_column(slot, x)[y] = static_cast<std::uint16_t>(value);
            } else {
                slot_column(slot, x)[y] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

// A raw raster, a band of rows at a time; a file that ends before the last
// pixel is refused rather than padded.
void read_raw_raster(std::FILE* file, int slot, int max_gray) {
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    const int bytes_per_sample = slot_is_wide(slot) ? 2 : 1;
    if (width == 0 || height == 0) return;
    const BandTurns turns = band_turns(width, height);
    RasterBand band = band_for(width, bytes_per_sample, turns.workers);
    for (int y = 0; y < height; y += band.rows) {
        const int rows = std::min(band.rows, height - y);
        if (!read_band(file, band, rows)) {
            fail_on_read_error(file);
            fail_with_message(MESSAGE_RASTER_CUT);
        }
        const bool in_range = turn_columns(width, turns, [&](int x_begin, int x_end) {
            return for_each_sub_band(rows, band.pitch, band.bytes,
                                     [&](int row, int count, std::uint8_t* part) {
                                         return scatter_band(slot, y + row, count, part, band.pitch,
                                                             max_gray, x_begin, x_end);
                                     });
        });
        if (!in_range) fail_with_message(MESSAGE_SAMPLE_ABOVE_MAX);
    }
}

void write_to_standard_output(int slot) {
    set_binary_mode(stdout);
    if (!write_pgm_contents(stdout, &slot) || std::fflush(stdout) != 0 ||
        std::ferror(stdout) != 0) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
}

}  // namespace

void read_pgm_slot(int slot, const char* name, const PgmReading& reading) {
    char file_name[FILE_NAME_SIZE];
    FileHandle owned;
    std::FILE* file = stdin;
    const bool standard_input = reading.dash_is_standard_input && std::strcmp(name, "-") == 0;
    if (standard_input) {
        set_binary_mode(stdin);
    } else {
        obtain_file_name(name, PROMPT_INPUT_FILE, file_name);
        owned.reset(open_for_reading(file_name));
        file = owned.get();
    }
    if (reading.name_read != nullptr) {
        std::memcpy(reading.name_read, standard_input ? "-" : file_name,
                    standard_input ? 2 : std::strlen(file_name) + 1);
    }

    const Header header =
        reading.any_image ? read_netpbm_header(file, slot) : read_designed_header(file, slot);
    const int max_gray = header.max_gray;
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    std::fprintf(console_output, FORMAT_ECHO_SIZE, width, height);
    std::fprintf(console_output, FORMAT_ECHO_MAX_GRAY, max_gray);
    if (reading.any_image) {
        if (width < 1 || height < 1) fail_with_message(MESSAGE_SIZE_OUT_OF_RANGE);
        if (max_gray < 1) fail_with_message(MESSAGE_MAX_GRAY_OUT_OF_RANGE);
    } else {
        if (width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX) {
            std::fprintf(console_output, FORMAT_SIZE_TOO_LARGE, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
            fail_with_message(MESSAGE_USE_SMALLER_IMAGE);
        }
        if (width < 0 || height < 0) fail_with_message(MESSAGE_SIZE_NEGATIVE);
        if (max_gray != PIXEL_MAX) fail_with_message(MESSAGE_BAD_MAX_GRAY);
    }

    if (!standard_input) {
        require_raster_in_file(file, raster_bytes_least(width, height, header));
    }
    const SampleSize size = max_gray > PIXEL_MAX ? SampleSize::wide : SampleSize::byte;
    reserve_image_memory(slot, width, height, size, reading);
    if (header.plain) {
        read_plain_raster(file, slot, max_gray);
    } else {
        read_raw_raster(file, slot, max_gray);
    }
    print_console(MESSAGE_READ_DONE);
}

int read_pgm_header_sizes(int slot, const char* name, const PgmReading& reading) {
    errno = 0;
    const FileHandle file(std::fopen(name, "rb"));
    if (file == nullptr) return errno == 0 ? EIO : errno;
    // A folder opens on Linux and fails at its first read: it cannot be read.
    const int first = std::getc(file.get());
    if (std::ferror(file.get()) != 0) return errno == 0 ? EIO : errno;
    if (first != EOF) std::ungetc(first, file.get());
    if (reading.any_image) {
        read_netpbm_header(file.get(), slot);
    } else {
        read_designed_header(file.get(), slot);
    }
    return 0;
}

void write_pgm_slot(int slot, const char* name) {
    char file_name[FILE_NAME_SIZE];
    obtain_file_name(name, PROMPT_OUTPUT_FILE, file_name);
    const int width = slot_width[slot];
    const int height = slot_height[slot];
    // A slot whose sizes were set past its plane (or below 0) through the API is
    // refused before the file is touched.
    if (!slot_sizes_fit_plane(slot, width, height)) fail_with_message(MESSAGE_WRITE_FAILED);
    write_output_file_or_stop(file_name, write_pgm_contents, &slot);
    print_console(MESSAGE_WRITE_DONE);
}

void write_pgm_slot_to_standard_output(int slot) {
    if (!slot_sizes_fit_plane(slot, slot_width[slot], slot_height[slot])) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    write_to_standard_output(slot);
    print_console(MESSAGE_WRITE_DONE);
}
