#include "powerspec/run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "parallel/parallel.h"
#include "powerspec/estimate.h"
#include "powerspec/options.h"
#include "powerspec/power_file.h"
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
    const int outputs = (is_standard_stream(command.names[1]) ? 1 : 0) +
                        (is_standard_stream(options.power_name) ? 1 : 0) +
                        (is_standard_stream(options.profile_name) ? 1 : 0);
    // The console leaves standard output first, so that even the refusal below
    // stays out of the data stream.
    if (outputs > 0) console_output = stderr;
    if (outputs > 1) fail_with_message(MESSAGE_TWO_STANDARD_OUTPUTS);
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

// Every secondary output of the run: none may replace the input, which is
// refused before anything is written.
void require_secondary_outputs_apart_from_input(const PowerspecOptions& options) {
    struct SecondaryOutput {
        const char* option;
        const char* name;  // empty: not asked for
    };
    const SecondaryOutput outputs[] = {{"--power", options.power_name},
                                       {"--profile", options.profile_name}};
    for (const SecondaryOutput& output : outputs) {
        // Standard output is no file of the input's.
        if (output.name[0] != '\0' && !is_standard_stream(output.name)) {
            require_secondary_output_apart_from_input(output.name, output.option);
        }
    }
}

// Fails the run with `message` when `file_name` names `written`, a file the run
// wrote before it.
void require_apart_from(const char* file_name, const WrittenFile& written, const char* message) {
    if (names_file(file_name, written)) fail_with_message(message);
}

// A pixel size other than 1 or a unit: the frequencies in cycles per unit.
bool physical_pixel_size(const PowerspecOptions& options) {
    return options.unit[0] != '\0' || options.pixel_size.dx != 1.0 || options.pixel_size.dy != 1.0;
}

// What the power step leaves for the outputs.
struct RunResult {
    PowerExtent extent;
    WindowSums window_sums;
    std::int64_t averaged = 0;  // the transforms averaged; 0: one transform, no estimate
    const char* input_name = "";
};

// The outputs of the run: the spectrum image, the power file, then the profile.
void write_outputs(const CommandLine& command, const PowerspecOptions& options,
                   const RadialProfile& profile, const RunResult& result) {
    const bool with_profile = options.profile_name[0] != '\0';
    const bool with_power = options.power_name[0] != '\0';
    const PowerScaling scaling =
        power_scaling(options.power_scale, result.window_sums, options.pixel_size);

    power_spectrum_to_slot(1, options.scale, result.extent);
    if (is_standard_stream(command.names[1])) {
        write_pgm_slot_to_standard_output(1);
    } else {
        write_pgm_slot(1, command.names[1]);
    }
    // Standard output is no file that a later output could replace.
    const WrittenFile image =
        is_standard_stream(command.names[1]) ? WrittenFile{} : last_written_file();
    // A later output written over an earlier one would leave the run without it.
    WrittenFile power;
    if (with_power) {
        PowerFileSettings settings{
            options.power_scale,          scaling,      options.window,   options.pixel_size,
            physical_pixel_size(options), options.unit, result.input_name};
        settings.detrend = detrend_of(LoadPreparation{options.window, options.detrend});
        settings.averaged = result.averaged;
        if (is_standard_stream(options.power_name)) {
            write_power_file_to_standard_output(settings, result.extent.values);
        } else {
            char message[256];
            std::snprintf(message, sizeof message, FORMAT_OUTPUT_IS_IMAGE, "--power");
            require_apart_from(options.power_name, image, message);
            write_power_file(options.power_name, settings, result.extent.values);
            power = last_written_file();
        }
    }
    if (with_profile) {
        const ProfileLayout layout{options.power_scale, scaling, physical_pixel_size(options),
                                   options.unit};
        if (is_standard_stream(options.profile_name)) {
            write_radial_profile_to_standard_output(profile, layout);
        } else {
            require_apart_from(options.profile_name, image, MESSAGE_PROFILE_IS_OUTPUT);
            char message[256];
            std::snprintf(message, sizeof message, FORMAT_OUTPUT_IS_OTHER_OUTPUT, "--profile",
                          "--power");
            require_apart_from(options.profile_name, power, message);
            write_radial_profile(profile, options.profile_name, layout);
        }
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
    // Every step shares its work among these threads and joins them before it
    // returns, so that the writes run on this thread alone.
    set_thread_count(options.threads > 0 ? options.threads : available_processors());
    // What the power step leaves for the outputs: the extent of the powers and,
    // when asked for, the profile (large: static, one run per process).
    static RadialProfile profile;
    profile.pixel = options.pixel_size;
    profile.extent = options.profile_extent;
    profile.with_spread = false;
    static char input_name[FILE_NAME_SIZE];
    input_name[0] = '\0';
    RunResult result;
    result.input_name = input_name;

    if (estimating) {
        // The list, or the one input, all checked before the first image is read.
        std::vector<std::string> names;
        if (averaging) {
            names = read_image_list(options.average_list,
                                    {command.names[1], options.power_name, options.profile_name});
            check_image_list(names, options);
            // The power file names the list as its input.
            std::snprintf(input_name, sizeof input_name, "%s", options.average_list);
        } else {
            names.emplace_back(command.names[0]);
            if (!is_standard_stream(command.names[0]) && command.names[0][0] != '\0') {
                check_image_list(names, options);
            }
        }
        options_of_run = &options;
        static PowerAverage average;
        result.window_sums =
            estimate_average(names, options, with_profile, average, check_outputs_against_input,
                             averaging ? nullptr : input_name);
        result.averaged = average.count;
        // The profile's tables, and the spread's, follow the tile's shape.
        result.extent = find_power_extent(with_profile ? &profile : nullptr, true);
        if (with_profile) add_spread_to_profile(average, profile);
        write_outputs(command, options, profile, result);
        return;
    }

    PgmReading reading;
    reading.any_image = options.any_image;
    reading.dash_is_standard_input = true;
    reading.later_bytes = spectrum_run_bytes;
    reading.name_read = input_name;
    read_pgm_slot(0, command.names[0], reading);
    require_secondary_outputs_apart_from_input(options);
    result.window_sums =
        load_work_from_slot(0, options.shape, LoadPreparation{options.window, options.detrend});
    // The load leaves every imaginary part zero.
    fft_2d_of_real_image(FFT_FORWARD);
    // The profile's pass leaves the powers for the outputs to read.
    result.extent = find_power_extent(with_profile ? &profile : nullptr, true);
    write_outputs(command, options, profile, result);
}
