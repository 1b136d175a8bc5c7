/*
 * Supplies what the tests share: in-process console dialogues, scratch directories and files,
 * shell runs of built programs, expected texts and PGM bytes, and fills and guard markers for the
 * work arrays. Static initializers register hooks with googletest that prepare the image slots
 * before the first test and restore them after each one. A dialogue swaps the global console
 * streams for temporary files kept in file-level variables, so begin_dialogue and end_dialogue
 * must come in pairs and cannot nest. Shell runs go through run_shell, which passes output back by
 * way of a file in the run's directory.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "console/messages.h"
#include "console/process_exit.h"
#include "image_slots/image_slots.h"
#include "transform/transform.h"

namespace {

// The tests reach every pixel of an IMAGE_SIDE_MAX x IMAGE_SIDE_MAX plane of
// every slot, in use or not (to see that what lies outside an image is left
// alone), and set sizes directly: every slot gets a plane of that size before
// the first test, and keeps it, as planes only grow.
class WholePlanes : public ::testing::Environment {
  public:
    void SetUp() override {
        for (int slot = 0; slot < IMAGE_SLOT_COUNT; ++slot) {
            ASSERT_TRUE(set_slot_shape(slot, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX));
            // Zero sizes leave the slot without an image while its plane stays allocated.
            slot_width[slot] = 0;
            slot_height[slot] = 0;
        }
    }
};

// Runs during static initialization, so the environment is registered before the tests run.
// Googletest takes ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const whole_planes =
    ::testing::AddGlobalTestEnvironment(new WholePlanes);

// A test that reads an image of two-byte samples leaves its slot with a plane of
// them, which a later test in the same process (the suite runs in parts of many
// tests under qemu-user) would read instead of the byte plane it fills: after
// every test each such slot gets its byte plane back.
class BytePlanesAfterEachTest : public ::testing::EmptyTestEventListener {
  public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int slot = 0; slot < IMAGE_SLOT_COUNT; ++slot) {
            if (!slot_is_wide(slot)) continue;
            EXPECT_TRUE(set_slot_shape(slot, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX));
            slot_width[slot] = 0;
            slot_height[slot] = 0;
        }
    }
};

[[maybe_unused]] const bool byte_planes_after_each_test = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new BytePlanesAfterEachTest);
    return true;
}();

}  // namespace

// The exception unwinds out of the code under test to run_dialogue, which turns it into a status,
// so the test process survives.
void stop_program(int status) {
    throw ProgramStopped{status};
}

namespace {
std::FILE* dialogue_input = nullptr;
std::FILE* dialogue_output = nullptr;
std::string dialogue_text;
}  // namespace

void begin_dialogue(const std::string& input) {
    dialogue_text = input;
    dialogue_input = std::tmpfile();
    dialogue_output = std::tmpfile();
    // Writing by size rather than as a C string keeps zero bytes in the input. The rewind is
    // needed before the same stream can be read from its start.
    std::fwrite(dialogue_text.data(), 1, dialogue_text.size(), dialogue_input);
    std::rewind(dialogue_input);
    console_input = dialogue_input;
    console_output = dialogue_output;
}

std::string end_dialogue() {
    std::fflush(dialogue_output);
    std::rewind(dialogue_output);
    std::string printed;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, dialogue_output)) > 0)
        printed.append(chunk, got);
    std::fclose(dialogue_input);
    std::fclose(dialogue_output);
    // The global streams must leave the files just closed, or later console code would use
    // dangling FILE pointers.
    console_input = stdin;
    console_output = stdout;
    return printed;
}

// Needs a running test, since the path comes from its name: test B of suite A gets
// ripple_tests/A.B. A second call in the same test wipes what the first one's directory held.
std::string test_directory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
#ifdef TEST_FILES_DIR
    const std::filesystem::path root = TEST_FILES_DIR;
#else
    const std::filesystem::path root = ::testing::TempDir();
#endif
    std::filesystem::path dir =
        root / "ripple_tests" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Inside single quotes only the quote itself is special, so each one closes the word, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '', still one word.
std::string shell_word(const std::string& text) {
    std::string quoted(1, '\'');
    for (const char c : text) {
        if (c == '\'') {
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string program_command(const std::string& program) {
    // PROGRAM_LAUNCHER is the emulator of a cross build, empty otherwise.
    std::string command = PROGRAM_LAUNCHER;
    // The launcher is left unquoted so that it can carry its own options as separate words; with
    // an empty launcher the leading blank is harmless.
    command.push_back(' ');
    command.append(shell_word(program));
    return command;
}

ProcessResult run_shell(const std::string& directory, const std::string& command,
                        bool with_errors) {
    // The parentheses make the redirection cover the whole command, not just its last part, and &&
    // keeps it from running in the wrong directory when cd fails.
    const std::string line = "cd " + shell_word(directory) + " && (" + command +
                             ") > command.out " + (with_errors ? "2>&1" : "2> command.err");
#ifdef _WIN32
    ADD_FAILURE() << "no POSIX shell to run: " << line;
    const int status = -1;
#else
    const int raw = std::system(line.c_str());
    // A shell that did not exit normally, or could not be started, gives -1, which no real exit
    // status equals.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    ProcessResult result{status, read_file(directory + "/command.out")};
    std::filesystem::remove(directory + "/command.out");
    // command.err exists only when errors were kept apart; removing a missing file is not an
    // error.
    std::filesystem::remove(directory + "/command.err");
    return result;
}

ProcessResult run_program(const std::string& program, const std::string& directory,
                          const std::string& input, const std::string& shell_setup,
                          const std::vector<std::string>& arguments) {
    write_file(directory + "/stdin.txt", input);
    // Only a blank follows the setup, so it must bring its own separator, as in "ulimit -n 16;".
    std::string command = shell_setup + " " + program_command(program);
    for (const std::string& argument : arguments) {
        command.push_back(' ');
        command.append(shell_word(argument));
    }
    // Coming last, the redirection binds to the program and not to the setup commands.
    command.append(" < stdin.txt");
    const ProcessResult result = run_shell(directory, command, true);
    std::filesystem::remove(directory + "/stdin.txt");
    return result;
}

std::string echo_lines(int width, int height, int max_gray) {
    char text[200];
    std::snprintf(text, sizeof text, FORMAT_ECHO_SIZE, width, height);
    std::string lines = text;
    std::snprintf(text, sizeof text, FORMAT_ECHO_MAX_GRAY, max_gray);
    return lines + text;
}

std::string read_report(int width, int height) {
    return echo_lines(width, height) + MESSAGE_READ_DONE;
}

// The raster is appended whole without comparing its length to width x height, so the caller keeps
// them in step.
std::string pgm_bytes(int width, int height, const std::vector<std::uint8_t>& raster) {
    std::string bytes = "P5\n# Created by Image Processing\n" + std::to_string(width) + " " +
                        std::to_string(height) + "\n255\n";
    bytes.append(raster.begin(), raster.end());
    return bytes;
}

void fill_work_area(int side, double re, double im) {
    set_work_shape(side, side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            work_re_at(x, y) = re;
            work_im_at(x, y) = im;
        }
    }
}

void mark_around_work_shape(double marker) {
    for_each_index_around_work_shape([marker](std::ptrdiff_t i) {
        work_re[i] = marker;
        work_im[i] = marker;
    });
}

::testing::AssertionResult marks_around_work_shape_intact(double marker) {
    // Stays -1 until a mismatch is found, then keeps the first one visited. The marker must not be
    // NaN, which compares unequal even to itself.
    std::ptrdiff_t changed = -1;
    for_each_index_around_work_shape([&](std::ptrdiff_t i) {
        if (changed < 0 && (work_re[i] != marker || work_im[i] != marker)) changed = i;
    });
    if (changed < 0) return ::testing::AssertionSuccess();
    const int stride = work_stride();
    // Turns the flat index into row and column of the array: with stride 8, index 19 is reported
    // as [2][3].
    return ::testing::AssertionFailure() << "marker changed at [" << changed / stride << "]["
                                         << changed % stride << "] (stride " << stride << ")";
}
