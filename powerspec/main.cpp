// powerspec: reads a square PGM image and writes its centred power spectrum,
// scaled to 0..255 (linearly, or with --log on a logarithmic scale), as a PGM
// image of the same side. File names not given as arguments are asked on the
// console.

#include "image_slots/arithmetic_check.h"
#include "image_slots/command_line.h"
#include "image_slots/messages.h"
#include "image_slots/pgm_file.h"
#include "powerspec/spectrum.h"
#include "powerspec/transform.h"

int main(int argc, char** argv) {
    require_exact_arithmetic();
    const CommandLine command =
        parse_command_line(argc, argv, CommandSyntax{"powerspec", USAGE_POWERSPEC, 2, true});
    read_pgm_slot(0, command.names[0]);
    load_work_from_slot(0);
    fft_2d(FFT_FORWARD);
    power_spectrum_to_slot(1,
                           command.log_scale ? SpectrumScale::logarithmic : SpectrumScale::linear);
    write_pgm_slot(1, command.names[1]);
    return 0;
}
