#pragma once

#include <cstdio>

// The one writer of every file the programs write (images and text alike).
//
// A regular file, existing or new, is never written in place: the contents go to a
// new temporary file beside it (".NAME.XXXXXX.tmp", created exclusively, so that
// runs at the same time never share one), which is flushed, synced to the disk,
// closed, given the permission bits of the file it replaces (a new file: 0666 less
// the umask) and only then renamed over the name. A symbolic link is followed
// first, as a shell's '>' would, so the link stays a link and its target gets the
// new contents; a hard link stops being one (the other names keep the old
// contents). On every failure, and on SIGINT, SIGTERM or SIGHUP during the write,
// the temporary file is removed and nothing else: the old file stays as it was.
// Outputs that are not regular files (a device, a FIFO) are written directly.

// Writes the contents of one output file to `file`; returns false when a write failed.
using WriteContents = bool (*)(std::FILE* file, const void* context);

enum class OutputResult {
    written,
    cannot_open,      // no temporary file or output could be opened, or the file is read-only
    write_failed,     // a write, the sync, the close or the rename failed
    same_as_console,  // the output is the very file of standard output: nothing written
};

// Makes `file_name` hold what `write_contents(file, context)` writes, replacing
// an existing file. On any failure the old file stays as it was.
OutputResult write_output_file(const char* file_name, WriteContents write_contents,
                               const void* context);

// Whether `file_name` names, under any name or link, the file that the last call
// of write_output_file replaced or made. False after a failed call and after an
// output written directly (a device, a FIFO): there is no file to keep.
bool names_last_written_file(const char* file_name);

// The same as write_output_file, ending the run with the failure's message and
// exit status 1 on any failure.
void write_output_file_or_stop(const char* file_name, WriteContents write_contents,
                               const void* context);
