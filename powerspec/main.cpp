// powerspec: reads a square PGM image (with --any-image any width x height) and
// writes its centred power spectrum, scaled to 0..255 (linearly, or with --log on
// a logarithmic scale), as a PGM image of the same size; with --window=hann the
// image is windowed first, with --profile=FILE the radially averaged spectrum is
// written as CSV too. File names not given as arguments are asked on the
// console.

#include "console/arithmetic_check.h"
#include "console/console.h"
#include "console/process_exit.h"
#include "powerspec/run.h"

int main(int argc, char** argv) {
    take_broken_pipes_as_console_failures();
    require_exact_arithmetic();
    run_powerspec(argc, argv);
    // The end of the run goes through the same exit as every stop, which checks
    // that the console took all of its text.
    stop_program(0);
}
