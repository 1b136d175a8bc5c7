#pragma once

// The standard estimate: the powers of the tiles of one image, or of every
// image of a list, averaged (average.h), and left in the work area as the
// transform of one image would be, for the run's outputs.

#include <string>
#include <vector>

#include "console/command_line.h"
#include "powerspec/average.h"
#include "powerspec/options.h"

// The names of the list `list` ("-": standard input), one a line, as bytes (a
// CR before the line end dropped), blank lines skipped. Ends the run with the
// message that names the list when it cannot be read, and with the usage when
// it names no image; and, before anything is written, when one of `outputs`
// (names as given, empty or "-" for none) names the list's file, which the
// output would replace.
std::vector<std::string> read_image_list(const char* list, const std::vector<const char*>& outputs);

// Checks every image of `names` before any is read: each one opens, and its
// header gives the first one's shape, into which the tile fits. Ends the run
// with the message that names the image and the usage.
void check_image_list(const std::vector<std::string>& names, const PowerspecOptions& options);

// Reads every image of `names` (one at a time into slot 0, with the reader's
// console lines), adds the powers of its tiles (the whole image without
// --tile) to `average`, and leaves their mean in the work area. `names` has
// one name for a run of one image ("-" there standard input); the console
// says how many tiles and images were averaged. `after_each_read` runs after
// each image is read (the checks of the outputs against the input).
// `name_read` (FILE_NAME_SIZE bytes, or nullptr) receives the name of the one
// image as given or typed. Returns the sums of the tiles' window.
WindowSums estimate_average(const std::vector<std::string>& names, const PowerspecOptions& options,
                            bool with_spread, PowerAverage& average, void (*after_each_read)(),
                            char* name_read);
