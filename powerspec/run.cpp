#include "powerspec/run.h"

#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/pgm_file.h"
#include "powerspec/options.h"
#include "powerspec/profile.h"
#include "powerspec/spectrum.h"
#include "transform/transform.h"

void run_powerspec(int argc, const char* const* argv) {
    PowerspecOptions options;
    const CommandLine command = parse_powerspec_command_line(argc, argv, options);
    read_pgm_slot(0, command.names[0]);
    load_work_from_slot(0, options.shape, options.window);
    fft_2d(FFT_FORWARD);
    const bool profile = options.profile_name[0] != '\0';
    power_spectrum_to_slot(1, options.scale, profile);
    write_pgm_slot(1, command.names[1]);
    if (profile) {
        // A profile written over the image would leave the run without its image.
        if (names_last_written_file(options.profile_name)) {
            fail_with_message(MESSAGE_PROFILE_IS_OUTPUT);
        }
        write_radial_profile(options.profile_name);
    }
}
