#include "powerspec/run.h"

#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "powerspec/options.h"
#include "powerspec/profile.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"

namespace {

// Every secondary output of the run (the profile; a later one adds its row):
// none may replace the input, which is refused before anything is written.
void require_secondary_outputs_apart_from_input(const PowerspecOptions& options) {
    struct SecondaryOutput {
        const char* option;
        const char* name;  // empty: not asked for
    };
    const SecondaryOutput outputs[] = {{"--profile", options.profile_name}};
    for (const SecondaryOutput& output : outputs) {
        if (output.name[0] != '\0') {
            require_secondary_output_apart_from_input(output.name, output.option);
        }
    }
}

}  // namespace

void run_powerspec(int argc, const char* const* argv) {
    PowerspecOptions options;
    const CommandLine command = parse_powerspec_command_line(argc, argv, options);
    const bool with_profile = options.profile_name[0] != '\0';
    // What the power step leaves for the outputs: the extent of the powers and,
    // when asked for, the profile (large: static, one run per process).
    static RadialProfile profile;

    read_pgm_slot(0, command.names[0]);
    require_secondary_outputs_apart_from_input(options);
    load_work_from_slot(0, options.shape, options.window);
    fft_2d(FFT_FORWARD);
    const PowerExtent extent = find_power_extent(with_profile ? &profile : nullptr);

    power_spectrum_to_slot(1, options.scale, extent);
    write_pgm_slot(1, command.names[1]);
    if (with_profile) {
        // A profile written over the image would leave the run without its image.
        if (names_last_written_file(options.profile_name)) {
            fail_with_message(MESSAGE_PROFILE_IS_OUTPUT);
        }
        write_radial_profile(profile, options.profile_name);
    }
}
