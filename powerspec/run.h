#pragma once

// The whole spectrum run as one function, so that the program and the tests run
// the same steps.

// Runs powerspec on the command line argv[1 .. argc-1] (argv[0] is not read):
// read, load (with the window), transform, power, then each output (the image,
// the profile). Returns after a complete run; a fault ends the run through
// stop_program with its message and status 1, --help and --version with 0.
void run_powerspec(int argc, const char* const* argv);
