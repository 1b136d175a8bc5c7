#include "powerspec/run.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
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
    // Standard input carries the image, so it cannot answer a prompt.
    if (is_standard_stream(command.names[0]) && command.names[1][0] == '\0') {
        fail_with_message(MESSAGE_STANDARD_INPUT_NEEDS_NAMES);
    }
}

// Every secondary output of the run (the profile; a later one adds its row):
// none may replace the input, which is refused before anything is written.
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

}  // namespace

void run_powerspec(int argc, const char* const* argv) {
    PowerspecOptions options;
    const CommandLine command = parse_powerspec_command_line(argc, argv, options);
    const bool with_profile = options.profile_name[0] != '\0';
    const bool with_power = options.power_name[0] != '\0';
    settle_standard_streams(command, options);
    // What the power step leaves for the outputs: the extent of the powers and,
    // when asked for, the profile (large: static, one run per process).
    static RadialProfile profile;
    profile.pixel = options.pixel_size;
    profile.extent = options.profile_extent;
    char input_name[FILE_NAME_SIZE] = "";

    PgmReading reading;
    reading.any_image = options.any_image;
    reading.dash_is_standard_input = true;
    reading.later_bytes = spectrum_run_bytes;
    reading.name_read = input_name;
    read_pgm_slot(0, command.names[0], reading);
    require_secondary_outputs_apart_from_input(options);
    const WindowSums window_sums = load_work_from_slot(0, options.shape, options.window);
    fft_2d(FFT_FORWARD);
    const PowerExtent extent = find_power_extent(with_profile ? &profile : nullptr);
    const PowerScaling scaling =
        power_scaling(options.power_scale, window_sums, options.pixel_size);

    power_spectrum_to_slot(1, options.scale, extent);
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
        const PowerFileSettings settings{
            options.power_scale,          scaling,      options.window, options.pixel_size,
            physical_pixel_size(options), options.unit, input_name};
        if (is_standard_stream(options.power_name)) {
            write_power_file_to_standard_output(settings);
        } else {
            char message[256];
            std::snprintf(message, sizeof message, FORMAT_OUTPUT_IS_IMAGE, "--power");
            require_apart_from(options.power_name, image, message);
            write_power_file(options.power_name, settings);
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
