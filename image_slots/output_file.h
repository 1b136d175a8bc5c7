#pragma once

#include <cstdio>

// The one writer of every file the programs write (images and text alike).

// Writes the contents of one output file to `file`; returns false when a write failed.
using WriteContents = bool (*)(std::FILE* file, const void* context);

enum class OutputResult { written, cannot_open, write_failed };

// Makes `file_name` hold what `write_contents(file, context)` writes, replacing
// an existing file. On any failure the old file stays as it was.
OutputResult write_output_file(const char* file_name, WriteContents write_contents,
                               const void* context);

// The same, ending the run with the failure's message and exit status 1 on any failure.
void write_output_file_or_stop(const char* file_name, WriteContents write_contents,
                               const void* context);
