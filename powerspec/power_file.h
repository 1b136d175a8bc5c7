#pragma once

// The centred power of the run as a FITS file (--power=FILE): one primary HDU,
// BITPIX -64 (IEEE doubles, most significant byte first), NAXIS1 = W,
// NAXIS2 = H, pixel (i, j) (from 1) holding frequency u = i - 1 - W/2,
// v = j - 1 - H/2 (the spectrum image's pixel (i - 1, j - 1)), each value the
// scaled power (p * factor) / divisor. The header's cards in their fixed order,
// the numbers written as the shortest decimals that read back as the same
// double, header and data each padded to whole 2880-byte blocks: the layout
// is in docs/numbers.md, its numbers in docs/numeric_rules.md.

#include <cstdint>
#include <string>

#include "powerspec/power_scaling.h"
#include "powerspec/powers.h"
#include "powerspec/spectrum.h"

// What the header says of the run.
struct PowerFileSettings {
    PowerScale scale = PowerScale::raw;
    PowerScaling scaling;
    WindowChoice window;
    PixelSize pixel;
    // A pixel size other than 1 or a unit given: the axes in cycles per unit.
    bool physical = false;
    const char* unit = "";        // --unit's name; empty: none
    const char* input_name = "";  // the image read, as given or typed; "-": standard input
    // The trend taken away; named in the header when it is not the window's default.
    Detrend detrend = Detrend::automatic;
    // The transforms averaged (tiles of all images); named in the header above 1.
    std::int64_t averaged = 0;
};

// The size of one FITS block; header and data are each padded to whole blocks.
inline constexpr int FITS_BLOCK = 2880;

// A double as a FITS header value: the shortest decimal that reads back as the
// same double (std::to_chars), its exponent letter upper case, ".0" added to a
// whole number written without a point or exponent.
std::string fits_real(double value);

// The header of the power file of a width x height work area: its cards, the
// END card and the blanks up to a whole block.
std::string power_file_header(int width, int height, const PowerFileSettings& settings);

// Writes the power file of the transformed work area, holding `values` (what
// the power step left, powers.h), to `file_name` through the one output-file
// writer and reports it on the console. Ends the run with the writer's message
// and exit status 1 when the file cannot be written.
void write_power_file(const char* file_name, const PowerFileSettings& settings,
                      WorkValues values = WorkValues::transform);

// The same to standard output; a write that it does not take ends the run with
// exit status 1.
void write_power_file_to_standard_output(const PowerFileSettings& settings,
                                         WorkValues values = WorkValues::transform);
