#pragma once

// The one way out of the program on an error. Programs link the definition in
// process_exit.cpp, which ends the process; tests and the fuzz build link a
// definition of their own that lets them observe the stop.

// Ends the run with `status`. Never returns.
[[noreturn]] void stop_program(int status);
