#pragma once

// The options of powerspec, in one table (options.cpp): each row names one
// option, its value, its parser, its --help text and its manual entry. Adding
// an option is adding a row and the field it sets.

#include <span>

#include "console/command_line.h"
#include "powerspec/spectrum.h"

// What the options ask of a run; the defaults are the run without options.
struct PowerspecOptions {
    SpectrumScale scale = SpectrumScale::linear;   // --log
    ImageShape shape = ImageShape::square;         // --any-image: any shape,
    bool any_image = false;                        // and every size and format
    SpectrumWindow window = SpectrumWindow::none;  // --window=hann|none
    const char* profile_name = "";                 // --profile=FILE; empty: no profile
    int threads = 0;  // --threads=N, 1 .. THREADS_MAX; 0: the processors this process may use
};

// The rows of the table, in --help's order.
std::span<const CommandOption> powerspec_option_table();

// The command line of powerspec: its names and its option table.
CommandSyntax powerspec_syntax();

// The command line parsed into its names and `options` (parse_command_line).
CommandLine parse_powerspec_command_line(int argc, const char* const* argv,
                                         PowerspecOptions& options);
