#include "powerspec/run.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "powerspec/estimate.h"
#include "powerspec/options.h"
#include "powerspec/profile.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"

namespace {

// "-" given as a name on the command line: standard input for the input,
// standard output for the image or the profile.
bool is_standard_stream(const char* name) {
    return std::strcmp(name, "-") == 0;
}

// Checks the use of standard input and output before anything is read, and
// sends the console to standard error when an output goes to standard output.
void settle_standard_streams(const CommandLine& command, const PowerspecOptions& options) {
    const bool image_out = is_standard_stream(command.names[1]);
    const bool profile_out = is_standard_stream(options.profile_name);
    // The console leaves standard output first, so that even the refusal below
    // stays out of the data stream.
    if (image_out || profile_out) console_output = stderr;
    if (image_out && profile_out) fail_with_message(MESSAGE_TWO_STANDARD_OUTPUTS);
    // Standard input carries the image (or the list), so it cannot answer a prompt.
    const bool standard_input =
        is_standard_stream(command.names[0]) || is_standard_stream(options.average_list);
    if (standard_input && command.names[1][0] == '\0') {
        fail_with_message(MESSAGE_STANDARD_INPUT_NEEDS_NAMES);
    }
}

// The options that only go together, checked before anything is read; with
// --average the one name given is the output's.
void settle_estimate_options(CommandLine& command, const PowerspecOptions& options) {
    if (options.overlap_given && options.tile_width == 0) {
        refuse_command_line(MESSAGE_OVERLAP_WITHOUT_TILE, powerspec_syntax());
    }
    if (options.average_list[0] == '\0') return;
    if (command.names[1][0] != '\0') {
        refuse_command_line(MESSAGE_AVERAGE_WITH_INPUT, powerspec_syntax());
    }
    command.names[1] = command.names[0];
    command.names[0] = "";
}

// Every secondary output of the run (the profile; a later one adds its row):
// none may replace the input, which is refused before anything is written.
void require_secondary_outputs_apart_from_input(const PowerspecOptions& options) {
    struct SecondaryOutput {
        const char* option;
        const char* name;  // empty: not asked for
    };
    const SecondaryOutput outputs[] = {{"--profile", options.profile_name}};
    for (const SecondaryOutput& output : outputs) {
        // Standard output is no file of the input's.
        if (output.name[0] != '\0' && !is_standard_stream(output.name)) {
            require_secondary_output_apart_from_input(output.name, output.option);
        }
    }
}

// The outputs of the run: the spectrum image, then the profile.
void write_outputs(const CommandLine& command, const PowerspecOptions& options,
                   const RadialProfile& profile, const PowerExtent& extent) {
    const bool with_profile = options.profile_name[0] != '\0';

    power_spectrum_to_slot(1, options.scale, extent);
    if (is_standard_stream(command.names[1])) {
        write_pgm_slot_to_standard_output(1);
    } else {
        write_pgm_slot(1, command.names[1]);
    }
    if (with_profile && is_standard_stream(options.profile_name)) {
        write_radial_profile_to_standard_output(profile);
    } else if (with_profile) {
        // A profile written over the image would leave the run without its image.
        if (names_last_written_file(options.profile_name)) {
            fail_with_message(MESSAGE_PROFILE_IS_OUTPUT);
        }
        write_radial_profile(profile, options.profile_name);
    }
}

// The options of the run as the check after each read of an image needs them.
const PowerspecOptions* options_of_run = nullptr;

void check_outputs_against_input() {
    require_secondary_outputs_apart_from_input(*options_of_run);
}

// The spread of the ring means over the estimate's transforms, into the
// profile's columns of it; only with more than one transform.
void add_spread_to_profile(const PowerAverage& average, RadialProfile& profile) {
    profile.with_spread = average.with_spread && average.count > 1;
    if (!profile.with_spread) return;
    const int rings = profile.last_ring + 1;
    profile.spread_std.assign(rings, 0.0);
    profile.spread_error.assign(rings, 0.0);
    for (int r = 0; r < rings; ++r) {
        profile.spread_std[r] = ring_spread_std(average, r);
        profile.spread_error[r] = ring_spread_error(average, r);
    }
}

}  // namespace

void run_powerspec(int argc, const char* const* argv) {
    PowerspecOptions options;
    CommandLine command = parse_powerspec_command_line(argc, argv, options);
    const bool with_profile = options.profile_name[0] != '\0';
    const bool averaging = options.average_list[0] != '\0';
    const bool estimating = averaging || options.tile_width != 0;
    settle_estimate_options(command, options);
    settle_standard_streams(command, options);
    // What the power step leaves for the outputs: the extent of the powers and,
    // when asked for, the profile (large: static, one run per process).
    static RadialProfile profile;
    profile.with_spread = false;

    if (estimating) {
        // The list, or the one input, all checked before the first image is read.
        std::vector<std::string> names;
        if (averaging) {
            names = read_image_list(options.average_list);
            check_image_list(names, options);
        } else {
            names.emplace_back(command.names[0]);
            if (!is_standard_stream(command.names[0]) && command.names[0][0] != '\0') {
                check_image_list(names, options);
            }
        }
        options_of_run = &options;
        static PowerAverage average;
        estimate_average(names, options, with_profile, average, check_outputs_against_input);
        // The profile's tables, and the spread's, follow the tile's shape.
        const PowerExtent extent = find_power_extent(with_profile ? &profile : nullptr);
        if (with_profile) add_spread_to_profile(average, profile);
        write_outputs(command, options, profile, extent);
        return;
    }

    PgmReading reading;
    reading.any_image = options.any_image;
    reading.dash_is_standard_input = true;
    reading.later_bytes = spectrum_run_bytes;
    read_pgm_slot(0, command.names[0], reading);
    require_secondary_outputs_apart_from_input(options);
    load_work_from_slot(0, options.shape, LoadPreparation{options.window, options.detrend});
    fft_2d(FFT_FORWARD);
    const PowerExtent extent = find_power_extent(with_profile ? &profile : nullptr);
    write_outputs(command, options, profile, extent);
}
