/*
 * Lets one process run many inputs through code that ends the program and uses files. A stop
 * becomes an exception, files go in one scratch directory made on first use, and the console
 * streams point at /dev/null. Failed setup aborts through require.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "console/console.h"
#include "console/process_exit.h"

void stop_program(int status) {
    throw FuzzStop{status};
}

namespace {

std::string scratch_directory;

void remove_scratch_directory() {
    // With an error_code, file system errors are not thrown; an exception leaving an exit handler
    // would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_directory, ignored);
}

std::string make_scratch_directory() {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/ripple_fuzz.XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real path.
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch directory");
    scratch_directory = pattern;
    std::atexit(remove_scratch_directory);
    return scratch_directory;
}

}  // namespace

std::string scratch_path(const char* name) {
    static const std::string directory = make_scratch_directory();
    return directory + "/" + name;
}

void write_scratch_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot open a scratch file");
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose runs first, so a short write still closes the file and a failed flush is caught.
    require(std::fclose(file) == 0 && written, "cannot write a scratch file");
}

void silence_console() {
    // Opened once and kept, so calls for each input use no further descriptors.
    static std::FILE* const null_output = std::fopen("/dev/null", "w");
    static std::FILE* const null_input = std::fopen("/dev/null", "r");
    require(null_output != nullptr && null_input != nullptr, "cannot open /dev/null");
    console_output = null_output;
    console_input = null_input;
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}
