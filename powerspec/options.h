#pragma once

// The options of powerspec, in one table (options.cpp): each row names one
// option, its value, its parser, its --help text and its manual entry. Adding
// an option is adding a row and the field it sets.

#include <span>

#include "console/command_line.h"
#include "powerspec/power_scaling.h"
#include "powerspec/profile.h"
#include "powerspec/spectrum.h"
#include "powerspec/tiles.h"

// What the options ask of a run; the defaults are the run without options.
struct PowerspecOptions {
    SpectrumScale scale = SpectrumScale::linear;  // --log
    ImageShape shape = ImageShape::square;        // --any-image: any shape,
    bool any_image = false;                       // and every size and format
    WindowChoice window;                          // --window=NAME
    Detrend detrend = Detrend::automatic;         // --detrend=none|mean|plane
    int tile_width = 0;                           // --tile=S[xT]; 0: no tiles
    int tile_height = 0;
    double overlap = TILE_OVERLAP_DEFAULT;  // --overlap=F
    bool overlap_given = false;
    const char* average_list = "";             // --average=LIST; empty: one image
    const char* profile_name = "";             // --profile=FILE; empty: no profile
    const char* power_name = "";               // --power=FILE; empty: no power file
    PowerScale power_scale = PowerScale::raw;  // --scale=raw|spectrum|density
    PixelSize pixel_size;                      // --pixel-size=DX[,DY]
    bool pixel_size_given = false;
    const char* unit = "";                                  // --unit=NAME; empty: none
    ProfileExtent profile_extent = ProfileExtent::nyquist;  // --rmax=nyquist|corner
    int threads = 0;  // --threads=N, 1 .. THREADS_MAX; 0: the processors this process may use
};

// The longest name --unit takes.
inline constexpr int UNIT_NAME_MAX = 16;

// The smallest and the largest pixel size --pixel-size takes: every product and
// quotient of the scalings and the frequencies stays a finite normal double.
inline constexpr double PIXEL_SIZE_MIN = 1e-100;
inline constexpr double PIXEL_SIZE_MAX = 1e100;

// The rows of the table, in --help's order.
std::span<const CommandOption> powerspec_option_table();

// The command line of powerspec: its names and its option table.
CommandSyntax powerspec_syntax();

// The command line parsed into its names and `options` (parse_command_line).
CommandLine parse_powerspec_command_line(int argc, const char* const* argv,
                                         PowerspecOptions& options);
