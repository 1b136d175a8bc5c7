#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parallel/parallel.h"
#include "tests/work_area_access.h"

// The default thread count, and no limit on thread starts, again when a test that
// changed them ends, however it ends.
struct DefaultThreadsAfter {
    ~DefaultThreadsAfter() {
        set_thread_start_limit(-1);
        set_thread_count(available_processors());
    }
};

// Thrown by the tests' definition of stop_program, so that a test sees where
// and with which status the program would have ended.
struct ProgramStopped {
    int status;
};

// Runs a piece of module code with `input` as the console input and returns
// everything it printed. When the code stops the program, `status` receives the
// exit status (otherwise it is left at -1).
template <typename Body>
std::string run_dialogue(const std::string& input, int& status, Body body);

// Same, for code that is not expected to stop: a stop fails the test.
template <typename Body>
std::string run_dialogue(const std::string& input, Body body);

// Same, for code that must stop the program with exit status 1: any other end fails the test.
template <typename Body>
std::string run_failing_dialogue(const std::string& input, Body body);

// A fresh empty directory for the current test.
std::string test_directory();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct ProcessResult {
    int status;
    std::string output;
};

// Skips the current test where the programs are not started through a POSIX
// shell (Windows); the cross-platform comparison runs them there instead.
#ifdef _WIN32
#define SKIP_WITHOUT_POSIX_SHELL() GTEST_SKIP() << "starts the programs through a POSIX shell"
#else
#define SKIP_WITHOUT_POSIX_SHELL() static_cast<void>(0)
#endif

// Runs the shell command line `command` in `directory`: its exit status and what it wrote on
// standard output, and on standard error too when `with_errors`.
ProcessResult run_shell(const std::string& directory, const std::string& command,
                        bool with_errors = false);

// Runs `program` with `arguments` in `directory` with `input` on its standard
// input, after the shell commands `shell_setup` (such as a resource limit) in
// the same subshell. Arguments reach the program as given, blanks included.
// The output holds standard output and standard error.
ProcessResult run_program(const std::string& program, const std::string& directory,
                          const std::string& input, const std::string& shell_setup = "",
                          const std::vector<std::string>& arguments = {});

// `text` as one word of a POSIX shell.
std::string shell_word(const std::string& text);

// The shell words that start `program` (through the emulator of a cross build).
std::string program_command(const std::string& program);

// The two lines the PGM reader prints once it has read a header: the sizes, then the maximum.
std::string echo_lines(int width, int height, int max_gray = 255);

// What the reader prints after the name of a good width x height file: echo_lines and the
// success message.
std::string read_report(int width, int height);

// A P5 file as the writer makes it, with the pixels given in raster order.
std::string pgm_bytes(int width, int height, const std::vector<std::uint8_t>& raster);

// Gives the work area the shape side x side and sets every element of it to re + i im.
void fill_work_area(int side, double re, double im);

// Puts `marker` into every value of the work arrays around the current shape
// (for_each_index_around_work_shape), and checks that they still hold it.
void mark_around_work_shape(double marker);
::testing::AssertionResult marks_around_work_shape_intact(double marker);

// Console hooks used by the templates above.
void begin_dialogue(const std::string& input);
std::string end_dialogue();

template <typename Body>
std::string run_dialogue(const std::string& input, int& status, Body body) {
    status = -1;
    begin_dialogue(input);
    try {
        body();
    } catch (const ProgramStopped& stop) {
        status = stop.status;
    }
    return end_dialogue();
}

template <typename Body>
std::string run_dialogue(const std::string& input, Body body) {
    begin_dialogue(input);
    try {
        body();
    } catch (...) {
        end_dialogue();
        throw;
    }
    return end_dialogue();
}

template <typename Body>
std::string run_failing_dialogue(const std::string& input, Body body) {
    int status = 0;
    const std::string printed = run_dialogue(input, status, body);
    EXPECT_EQ(status, 1);
    return printed;
}
