#include "image_slots/process_exit.h"

#include <cstdlib>

// The normal process exit flushes and closes every open stream.
void stop_program(int status) {
    std::exit(status);
}
