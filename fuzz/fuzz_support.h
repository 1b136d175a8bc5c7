#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by the fuzz build's stop_program: the reader and the console end the
// run on every fault by design, and the fuzz entry point catches that end here.
struct FuzzStop {
    int status;
};

// Runs `body` and returns the status it stopped the program with, or -1 when
// it returned normally.
template <typename Body>
int run_until_stop(Body body) {
    try {
        body();
    } catch (const FuzzStop& stop) {
        return stop.status;
    }
    return -1;
}

// A private directory for this fuzzing process (in /dev/shm when it exists),
// made on first use and removed at exit. Returns `name` inside it.
std::string scratch_path(const char* name);

// Replaces the file at `path` with the `size` bytes at `data`; aborts on failure.
void write_scratch_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// Sends the console output to a null sink and gives the console an empty input.
void silence_console();

// Reports a broken invariant and aborts, which libFuzzer records as a crash.
void require(bool condition, const char* what);
