#include "powerspec/run.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "parallel/parallel.h"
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
void settle_standard_streams(const CommandLine& command, const char* profile_name) {
    const bool image_out = is_standard_stream(command.names[1]);
    const bool profile_out = is_standard_stream(profile_name);
    // The console leaves standard output first, so that even the refusal below
    // stays out of the data stream.
    if (image_out || profile_out) console_output = stderr;
    if (image_out && profile_out) fail_with_message(MESSAGE_TWO_STANDARD_OUTPUTS);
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
    const SecondaryOutput outputs[] = {{"--profile", options.profile_name}};
    for (const SecondaryOutput& output : outputs) {
        // Standard output is no file of the input's.
        if (output.name[0] != '\0' && !is_standard_stream(output.name)) {
            require_secondary_output_apart_from_input(output.name, output.option);
        }
    }
}

}  // namespace

void run_powerspec(int argc, const char* const* argv) {
    PowerspecOptions options;
    const CommandLine command = parse_powerspec_command_line(argc, argv, options);
    const bool with_profile = options.profile_name[0] != '\0';
    settle_standard_streams(command, options.profile_name);
    // Every step shares its work among these threads and joins them before it
    // returns, so that the writes below run on this thread alone.
    set_thread_count(options.threads > 0 ? options.threads : available_processors());
    // What the power step leaves for the outputs: the extent of the powers and,
    // when asked for, the profile (large: static, one run per process).
    static RadialProfile profile;

    PgmReading reading;
    reading.any_image = options.any_image;
    reading.dash_is_standard_input = true;
    reading.later_bytes = spectrum_run_bytes;
    read_pgm_slot(0, command.names[0], reading);
    require_secondary_outputs_apart_from_input(options);
    load_work_from_slot(0, options.shape, options.window);
    fft_2d(FFT_FORWARD);
    const PowerExtent extent = find_power_extent(with_profile ? &profile : nullptr);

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
