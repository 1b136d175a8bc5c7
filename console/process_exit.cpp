#include "console/process_exit.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/messages.h"

// Standard output is flushed and closed here, so that a write it could not take
// (a full disk, a closed descriptor) is seen and counts. The normal process exit
// then flushes and closes every other stream.
void stop_program(int status) {
    const bool flushed = std::fflush(console_output) == 0 && std::ferror(console_output) == 0;
    const bool closed = std::fclose(console_output) == 0;
    if (!flushed || !closed) {
        std::fputs(MESSAGE_CONSOLE_FAILED, stderr);
        status = 1;
    }
    std::exit(status);
}
