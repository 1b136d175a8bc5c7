#pragma once

#include <cstdint>
#include <cstdio>

// The one writer of every file the programs write (images and text alike).
//
// A regular file, existing or new, is never written in place: the contents go to a
// new temporary file beside it (".NAME.XXXXXX.tmp", created exclusively, so that
// runs at the same time never share one), which is flushed, synced to the disk,
// closed, given the group (as root, the owner too) and the permission bits of the
// file it replaces (a new file: 0666 less the umask; a group that cannot be given:
// the bits without the group's) and only then renamed over the name. A symbolic
// link is followed first, as a shell's '>' would, so the link stays a link and its
// target gets the new contents; a hard link stops being one (the other names keep
// the old contents). A replacement the folder is sure to refuse (a sticky folder
// and another user's file, a file that is a mount point) is refused before any
// temporary file is made. On every failure, and on SIGINT, SIGTERM, SIGHUP or
// SIGQUIT during the write, the temporary file is removed and nothing else: the
// old file stays as it was. SIGXFSZ is ignored during the write, so that a file
// size limit fails the write (EFBIG) like a full disk. Outputs that are not
// regular files (a device, a FIFO) are written directly.

// Writes the contents of one output file to `file`; returns false when a write failed.
using WriteContents = bool (*)(std::FILE* file, const void* context);

enum class OutputResult {
    written,
    cannot_open,      // no temporary file or output could be opened, the file is read-only,
                      // or the folder would refuse the rename
    write_failed,     // a write, giving the owner or bits, the sync, the close or the rename failed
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

// A file that write_output_file replaced or made, by its identity on its disk
// (the same under every name and link); `known` false for none.
struct WrittenFile {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// The file of the last call of write_output_file; none after a failed call and
// after an output written directly (a device, a FIFO).
WrittenFile last_written_file();

// Whether `file_name` names, under any name or link, `file`.
bool names_file(const char* file_name, const WrittenFile& file);

// The same as write_output_file, ending the run with the failure's message and
// exit status 1 on any failure.
void write_output_file_or_stop(const char* file_name, WriteContents write_contents,
                               const void* context);

// The run's input, which no secondary output may replace: `file` is the input as
// the reader opened it by name. Only a regular file is remembered; an input read
// from standard input is no file to keep, and nor is a device or a FIFO.
void remember_input_file(std::FILE* file);

// Whether `file_name` names, under any name or link, the remembered input file.
bool names_input_file(const char* file_name);

// The one rule of every secondary output (the profile, and any later one): one
// that names the run's input file ends the run, before anything is written, with
// the message that names its option `option` and exit status 1.
void require_secondary_output_apart_from_input(const char* file_name, const char* option);
