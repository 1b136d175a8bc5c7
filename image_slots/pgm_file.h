#pragma once

#include <cstdint>

#include "console/console.h"  // FILE_NAME_SIZE

// Raw 8-bit PGM (P5) files. The writer produces exactly
//   "P5\n" "# Created by Image Processing\n" "<width> <height>\n" "255\n" raster
// with the raster in raster order, one byte per pixel, through the one output
// writer (output_file.h). The reader takes a "P5" first line, then the first line
// that gives both sizes, then the first that gives a nonzero maximum, passing over
// comments (of any length) and blank lines; the raster starts right after the LF
// of the maximum's line. A header line that is none of these, or longer than 255
// characters without being a comment, is refused at once.

// The buffer of one header line of a PGM file: lines of at most LINE_BUFFER_SIZE - 1 characters.
inline constexpr int LINE_BUFFER_SIZE = 256;

// How a file is read beyond the rules above.
struct PgmReading {
    // --any-image: raw (P5) and plain (P2) files, any width and height from 1 to
    // IMAGE_SIDE_LIMIT, any maximum from 1 to SAMPLE_LIMIT (raw samples of two
    // bytes, most significant first, above 255), the header by netpbm's grammar:
    // the magic, width, height and maximum as fields separated by any white
    // space, a comment from '#' to the line end wherever white space may stand,
    // and exactly one white-space byte (or a comment's line end) between the
    // maximum and a raw raster. Samples are kept as read; one above the maximum
    // is refused.
    bool any_image = false;
    // "-" as the name reads standard input (the name was an argument, not typed).
    bool dash_is_standard_input = false;
    // The bytes that the caller's later steps will take for a width x height
    // image: counted, with the slot's own plane, in the check of the memory the
    // machine has, made after the header and before the raster.
    std::uint64_t (*later_bytes)(int width, int height) = nullptr;
    // Where the name of the file read goes (given or typed; "-" for standard
    // input): a buffer of FILE_NAME_SIZE characters, or nullptr.
    char* name_read = nullptr;
};

// Loads the PGM file `name` into `slot`, asking for the name on the console when
// `name` is empty, and reports the sizes and success on the console. Returns only
// after a complete load; on any fault prints its message and ends the run with
// exit status 1. A regular file shorter than its header says, and an image for
// which the memory cannot be had, are refused before the raster is read.
void read_pgm_slot(int slot, const char* name, const PgmReading& reading = PgmReading{});

// Opens the PGM file `name` and reads its header alone, by the rules of
// `reading`, into slot_width and slot_height of `slot` (its plane and pixels
// untouched, no console line): the check of a list of images before any of
// them is read. Returns 0, or the errno of an open that failed (nothing set);
// a fault of the header ends the run with its message and exit status 1.
int read_pgm_header_sizes(int slot, const char* name, const PgmReading& reading);

// Writes `slot` as a PGM file `name`, asking for the name on the console when
// `name` is empty, replacing an existing file. Returns after the file is written
// and closed; ends the run with exit status 1 when it cannot be opened or written
// (the old file then stays as it was) or when it is standard output's file.
// A slot of two-byte samples is written with the maximum 65535, two bytes a sample.
void write_pgm_slot(int slot, const char* name);

// The same, to standard output (in binary mode); a write that standard output
// does not take (a closed pipe, a full disk) ends the run with exit status 1.
void write_pgm_slot_to_standard_output(int slot);
