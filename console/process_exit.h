#pragma once

// The one way out of the program, on an error and at the end of a run that
// worked. Programs link the definition in process_exit.cpp, which ends the
// process; tests and the fuzz build link a definition of their own that lets
// them observe the stop.

// Ends the run with `status`, or with status 1 and a message on standard error
// when standard output could not take all of the run's text. Never returns.
[[noreturn]] void stop_program(int status);
