#pragma once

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

// Loads the PGM file `name` into `slot`, asking for the name on the console when
// `name` is empty, and reports the sizes and success on the console. Returns only
// after a complete load; on any fault prints its message and ends the run with
// exit status 1.
void read_pgm_slot(int slot, const char* name);

// Writes `slot` as a PGM file `name`, asking for the name on the console when
// `name` is empty, replacing an existing file. Returns after the file is written
// and closed; ends the run with exit status 1 when it cannot be opened or written
// (the old file then stays as it was) or when it is standard output's file.
void write_pgm_slot(int slot, const char* name);
