// ripplegen: writes the fixed 256 x 256 sinusoidal test grating as a PGM file,
// under the name given as the argument or, without one, asked on the console.

#include "console/arithmetic_check.h"
#include "console/command_line.h"
#include "console/messages.h"
#include "console/process_exit.h"
#include "image_slots/pgm_file.h"
#include "ripplegen/grating.h"

int main(int argc, char** argv) {
    take_broken_pipes_as_console_failures();
    require_exact_arithmetic();
    // ripplegen has no options of its own: its table is empty.
    const CommandLine command = parse_command_line(
        argc, argv, CommandSyntax{"ripplegen", USAGE_RIPPLEGEN_NAMES, USAGE_RIPPLEGEN_ABOUT, 1, {}},
        nullptr);
    make_grating(0);
    write_pgm_slot(0, command.names[0]);
    // The end of the run goes through the same exit as every stop, which checks
    // that the console took all of its text.
    stop_program(0);
}
