/*
 * Opens a file in binary mode, has the caller's function fill it and reports the outcome, which
 * the second function turns into a plain return or a fatal message.
 */
#include "image_slots/output_file.h"

#include <memory>

#include "image_slots/console.h"
#include "image_slots/messages.h"

// Interim: written in place. To become the atomic replacement.
OutputResult write_output_file(const char* file_name, WriteContents write_contents,
                               const void* context) {
    std::FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) return OutputResult::cannot_open;
    const bool written = write_contents(file, context);
    // Closing flushes what stdio still buffers, so a full disk may show only here; it also runs
    // after a failed write, to release the handle.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? OutputResult::written : OutputResult::write_failed;
}

void write_output_file_or_stop(const char* file_name, WriteContents write_contents,
                               const void* context) {
    switch (write_output_file(file_name, write_contents, context)) {
        case OutputResult::written:
            return;
        case OutputResult::cannot_open:
            // Needs no break, as this call ends the run.
            fail_with_message(MESSAGE_CANNOT_OPEN);
        case OutputResult::write_failed:
            fail_with_message(MESSAGE_WRITE_FAILED);
    }
    fail_with_message(MESSAGE_WRITE_FAILED);
}
