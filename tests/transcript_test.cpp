// Whole console transcripts of both programs, compared byte for byte with the files in
// tests/transcripts/: the documented dialogues, the runs with arguments, and one run of every
// kind of error. The files hold the CP932 bytes the programs print, so that a changed full
// stop, blank or line end of any text fails here. With UPDATE_TRANSCRIPTS=1 in the environment
// the runs write the files instead (tests/transcripts/README.md).

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/arithmetic_check.h"
#include "console/messages.h"
#include "console_text_names.h"
#include "image_slots/image_slots.h"
#include "image_slots/pgm_file.h"
#include "tests/test_support.h"

namespace {

// --version prints "<program> <version>", whose version the files hold as this placeholder.
constexpr char VERSION_PLACEHOLDER[] = " @PROGRAM_VERSION@\n";

// The variable counts only when its value is exactly "1": unset, empty or "true" all leave the
// tests comparing. The null check has to come first, since a std::string cannot be built from a
// null pointer.
bool updating() {
    const char* update = std::getenv("UPDATE_TRANSCRIPTS");
    return update != nullptr && std::string(update) == "1";
}

// Applied to the text before it is written and before it is compared, so a new PROGRAM_VERSION
// leaves the stored files as they are. The blank in front and the line end behind are part of the
// match, which keeps digits inside other text from being taken for the version.
std::string with_placeholder(std::string text) {
    const std::string version = " " PROGRAM_VERSION "\n";
    // The search goes on from the place just replaced, so the loop ends only because the
    // placeholder does not itself contain the version text.
    for (std::size_t at = text.find(version); at != std::string::npos;
         at = text.find(version, at)) {
        text.replace(at, version.size(), VERSION_PLACEHOLDER);
    }
    return text;
}

// Compares `printed` with transcript `name`, or writes it there when updating.
void expect_transcript(const std::string& name, const std::string& printed) {
    const std::string path = std::string(TRANSCRIPT_DIR) + "/" + name + ".txt";
    // An updating run compares nothing here: whatever was printed becomes the expected text, and
    // the changed files have to be read by a person afterwards.
    if (updating()) {
        write_file(path, with_placeholder(printed));
        return;
    }
    // A failed ASSERT_TRUE returns from this function alone, so the caller's loop goes on and one
    // run of the tests reports every missing file.
    ASSERT_TRUE(file_exists(path)) << path << " is missing: run with UPDATE_TRANSCRIPTS=1";
    EXPECT_EQ(with_placeholder(printed), read_file(path)) << "transcript " << path;
}

// The input files of the runs.
void write_fixtures(const std::string& dir) {
    std::vector<std::uint8_t> raster(64);
    // The remainder is at most 250 and so fits a byte; i = 16 gives 256 % 251 = 5, i = 63 gives
    // 3969 % 251 = 204.
    for (int i = 0; i < 64; ++i)
        raster[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * i % 251);
    write_file(dir + "/in.pgm", pgm_bytes(8, 8, raster));
    // 6 x 5 = 30 equal samples: refused as not square without --any-image, accepted with it.
    write_file(dir + "/wide.pgm", pgm_bytes(6, 5, std::vector<std::uint8_t>(30, 7)));
    // Three bytes for each of the 3 x 2 pixels make 18, so the raster is complete and the file
    // type is what is wrong.
    write_file(dir + "/p6.pgm", "P6\n3 2\n255\n" + std::string(18, 'x'));
    // Ends before the maximum grey value.
    write_file(dir + "/header_cut.pgm", "P5\n3 2\n");
    write_file(dir + "/too_large.pgm", "P5\n1281 1\n255\n");
    write_file(dir + "/negative.pgm", "P5\n-3 2\n255\n");
    write_file(dir + "/max_254.pgm", "P5\n3 2\n254\n" + std::string(6, 'x'));
    // Three of the six raster bytes that the header announces.
    write_file(dir + "/raster_cut.pgm", "P5\n3 2\n255\nxyz");
    write_file(dir + "/header_broken.pgm", "P5\nsize 3 2\n255\n" + std::string(6, 'x'));
    // With --any-image.
    write_file(
        dir + "/deep.pgm",
        "P5 3 2 65535\n" + std::string("\x01\x00\xff\xfe\x00\x07\x12\x34\x00\x00\x80\x00", 12));
    // Comments stand both in the header and between the samples, and the line breaks do not follow
    // the rows: the six samples are 0 1 2 4095 7 0.
    write_file(dir + "/plain.pgm", "P2\n# plain\n3 2\n4095\n0 1 2\n4095 # bright\n7 0\n");
    write_file(dir + "/zero_width.pgm", "P5 0 2 255\n");
    // Both samples lie within the maximum, so the maximum of 0 is itself the error.
    write_file(dir + "/max_zero.pgm", "P2 2 1 0\n0 0\n");
    write_file(dir + "/sample_above.pgm", "P2\n2 1\n4\n1 5\n");
    write_file(dir + "/not_a_number.pgm", "P2\n2 1\n4\n1 x\n");
    // A directory under a name given as an input: it exists but cannot be read as a file, which
    // sets this error apart from the one for absent.pgm.
    std::filesystem::create_directory(dir + "/folder");
    // Lists of images; ramp.pgm, 20 x 12, holds 2 x 1 tiles of 8 x 8 without overlap.
    std::vector<std::uint8_t> ramp(240);
    // With 20 samples to a row, i % 20 is the column and i / 20 the row. The sum is at most 19 * 7
    // + 11 * 3 + 6 = 172, so the cast loses nothing. The i % 7 term keeps the image from being an
    // exact plane, so that the run with --detrend=plane has something left to transform.
    for (int i = 0; i < 240; ++i) {
        ramp[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i % 20 * 7 + i / 20 * 3 + i % 7);
    }
    write_file(dir + "/ramp.pgm", pgm_bytes(20, 12, ramp));
    write_file(dir + "/list.txt", "ramp.pgm\nramp.pgm\n");
    // Not a file of no bytes: it has lines, but none of them holds a name.
    write_file(dir + "/empty.txt", "\n\n");
    // The first image is a good one, so the error arises at a later entry of the list; folder.txt
    // is built the same way.
    write_file(dir + "/missing.txt", "in.pgm\nabsent.pgm\n");
    write_file(dir + "/folder.txt", "in.pgm\nfolder\n");
    // 8 x 8 and 6 x 5. The run that uses this list passes --any-image, as otherwise wide.pgm would
    // be refused for not being square before the shapes could be compared.
    write_file(dir + "/mixed.txt", "in.pgm\nwide.pgm\n");
}

// One program run and what it must give. The name also labels the failures of the run, so it has
// to be unique: two rows with one name would share a transcript file.
struct TranscriptRun {
    const char* name;  // of the transcript file
    const char* program;
    // Without arguments the programs ask for their file names on the console.
    std::vector<std::string> arguments;
    std::string input;  // console answers
    // The exit status: 0 for success, 1 for each kind of error in the table.
    int status;
};

}  // namespace

// The runs share one directory and go in table order, and the order matters: ripplegen_dialogue
// makes the grating.pgm that powerspec_dialogue and powerspec_arguments read. Outputs stay there
// for the runs after them, so a new row must not overwrite a fixture that a later row uses.
TEST(Transcript, EveryRunOfBothPrograms) {
    SKIP_WITHOUT_POSIX_SHELL();
    // Used once as an argument and once as a typed answer, as the two ways of giving a name are
    // both to refuse it.
    const std::string long_name(FILE_NAME_SIZE, 'n');
    // The name with a NUL is built with an explicit length, because the constructor from a C
    // string would stop at the NUL. The two kinds of write error need different targets:
    // no/out.pgm lies in a directory that does not exist and fails on opening, while /dev/full can
    // be opened on Linux and fails when data is written.
    const TranscriptRun runs[] = {
        // The documented dialogues.
        {"ripplegen_dialogue", RIPPLEGEN_PATH, {}, "grating.pgm\n", 0},
        {"powerspec_dialogue", POWERSPEC_PATH, {}, "grating.pgm\nspectrum.pgm\n", 0},
        {"powerspec_arguments", POWERSPEC_PATH, {"grating.pgm", "spectrum.pgm"}, "", 0},
        {"powerspec_log_input_argument", POWERSPEC_PATH, {"--log", "in.pgm"}, "out.pgm\n", 0},
        {"powerspec_photograph_options",
         POWERSPEC_PATH,
         {"--any-image", "--window=hann", "--profile=profile.csv", "wide.pgm", "out.pgm"},
         "",
         0},
        {"ripplegen_argument", RIPPLEGEN_PATH, {"out.pgm"}, "", 0},
        {"powerspec_help", POWERSPEC_PATH, {"--help"}, "", 0},
        {"ripplegen_help", RIPPLEGEN_PATH, {"--help"}, "", 0},
        {"powerspec_version", POWERSPEC_PATH, {"--version"}, "", 0},
        {"ripplegen_version", RIPPLEGEN_PATH, {"--version"}, "", 0},
        // The command line.
        {"powerspec_unknown_option", POWERSPEC_PATH, {"--lin", "in.pgm"}, "", 1},
        {"powerspec_too_many_names", POWERSPEC_PATH, {"in.pgm", "out.pgm", "x.pgm"}, "", 1},
        {"ripplegen_unknown_option", RIPPLEGEN_PATH, {"--log"}, "", 1},
        {"ripplegen_too_many_names", RIPPLEGEN_PATH, {"out.pgm", "x.pgm"}, "", 1},
        {"powerspec_unknown_window", POWERSPEC_PATH, {"--window=kaiser", "in.pgm"}, "", 1},
        {"powerspec_bad_tukey_alpha", POWERSPEC_PATH, {"--window=tukey:1.5", "in.pgm"}, "", 1},
        {"powerspec_unknown_detrend", POWERSPEC_PATH, {"--detrend=linear", "in.pgm"}, "", 1},
        {"powerspec_bad_tile", POWERSPEC_PATH, {"--tile=4", "in.pgm"}, "", 1},
        {"powerspec_bad_overlap", POWERSPEC_PATH, {"--tile=8", "--overlap=0.8", "in.pgm"}, "", 1},
        {"powerspec_overlap_without_tile", POWERSPEC_PATH, {"--overlap=0", "in.pgm"}, "", 1},
        {"powerspec_no_average_list", POWERSPEC_PATH, {"--average=", "out.pgm"}, "", 1},
        {"powerspec_average_with_input",
         POWERSPEC_PATH,
         {"--average=list.txt", "in.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_bad_threads", POWERSPEC_PATH, {"--threads=0", "in.pgm"}, "", 1},
        {"powerspec_no_profile_name", POWERSPEC_PATH, {"--profile=", "in.pgm"}, "", 1},
        {"powerspec_no_power_name", POWERSPEC_PATH, {"--power=", "in.pgm"}, "", 1},
        {"powerspec_unknown_scale", POWERSPEC_PATH, {"--scale=psd", "in.pgm"}, "", 1},
        {"powerspec_bad_pixel_size", POWERSPEC_PATH, {"--pixel-size=0.5,-1", "in.pgm"}, "", 1},
        {"powerspec_bad_unit", POWERSPEC_PATH, {"--pixel-size=2", "--unit=µm", "in.pgm"}, "", 1},
        {"powerspec_unit_without_pixel_size", POWERSPEC_PATH, {"--unit=mm", "in.pgm"}, "", 1},
        {"powerspec_unknown_rmax", POWERSPEC_PATH, {"--rmax=edge", "in.pgm"}, "", 1},
        {"powerspec_repeated_option",
         POWERSPEC_PATH,
         {"--profile=a.csv", "--profile=b.csv", "in.pgm"},
         "",
         1},
        {"powerspec_empty_name", POWERSPEC_PATH, {"", "out.pgm"}, "", 1},
        {"powerspec_long_name_argument", POWERSPEC_PATH, {"in.pgm", long_name}, "", 1},
        // The console answers.
        {"powerspec_no_input_name", POWERSPEC_PATH, {}, "", 1},
        {"powerspec_no_output_name", POWERSPEC_PATH, {}, "in.pgm\n", 1},
        {"powerspec_long_name_typed", POWERSPEC_PATH, {}, long_name + "\n", 1},
        {"ripplegen_no_name", RIPPLEGEN_PATH, {}, "", 1},
        {"ripplegen_name_with_nul", RIPPLEGEN_PATH, {}, std::string("a\0b.pgm\n", 7), 1},
        // Reading.
        {"powerspec_no_such_file", POWERSPEC_PATH, {"absent.pgm", "out.pgm"}, "", 1},
        {"powerspec_cannot_read", POWERSPEC_PATH, {"folder", "out.pgm"}, "", 1},
        {"powerspec_not_p5", POWERSPEC_PATH, {"p6.pgm", "out.pgm"}, "", 1},
        {"powerspec_header_cut", POWERSPEC_PATH, {"header_cut.pgm", "out.pgm"}, "", 1},
        {"powerspec_too_large", POWERSPEC_PATH, {"too_large.pgm", "out.pgm"}, "", 1},
        {"powerspec_negative_size", POWERSPEC_PATH, {"negative.pgm", "out.pgm"}, "", 1},
        {"powerspec_bad_max_gray", POWERSPEC_PATH, {"max_254.pgm", "out.pgm"}, "", 1},
        {"powerspec_raster_cut", POWERSPEC_PATH, {"raster_cut.pgm", "out.pgm"}, "", 1},
        {"powerspec_header_broken", POWERSPEC_PATH, {"header_broken.pgm", "out.pgm"}, "", 1},
        {"powerspec_not_square", POWERSPEC_PATH, {"wide.pgm", "out.pgm"}, "", 1},
        // Tiles and averages.
        {"powerspec_tiles_and_average",
         POWERSPEC_PATH,
         {"--any-image", "--tile=8", "--overlap=0", "--detrend=plane", "--window=tukey:0.5",
          "--average=list.txt", "--profile=profile.csv", "out.pgm"},
         "",
         0},
        {"powerspec_average_standard_input",
         POWERSPEC_PATH,
         {"--average=-", "out.pgm"},
         "in.pgm\nin.pgm\n",
         0},
        {"powerspec_tile_too_large", POWERSPEC_PATH, {"--tile=9", "in.pgm", "out.pgm"}, "", 1},
        {"powerspec_list_cannot_read", POWERSPEC_PATH, {"--average=absent.txt", "out.pgm"}, "", 1},
        {"powerspec_list_empty", POWERSPEC_PATH, {"--average=empty.txt", "out.pgm"}, "", 1},
        {"powerspec_output_is_list",
         POWERSPEC_PATH,
         {"--average=list.txt", "--profile=list.txt", "out.pgm"},
         "",
         1},
        {"powerspec_list_no_such_file",
         POWERSPEC_PATH,
         {"--average=missing.txt", "out.pgm"},
         "",
         1},
        {"powerspec_list_cannot_read_image",
         POWERSPEC_PATH,
         {"--average=folder.txt", "out.pgm"},
         "",
         1},
        {"powerspec_list_shape_differs",
         POWERSPEC_PATH,
         {"--any-image", "--average=mixed.txt", "out.pgm"},
         "",
         1},
        // Reading with --any-image.
        {"powerspec_any_image_deep", POWERSPEC_PATH, {"--any-image", "deep.pgm", "out.pgm"}, "", 0},
        {"powerspec_any_image_plain",
         POWERSPEC_PATH,
         {"--any-image", "plain.pgm", "out.pgm"},
         "",
         0},
        {"powerspec_any_image_not_pgm",
         POWERSPEC_PATH,
         {"--any-image", "p6.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_any_image_zero_width",
         POWERSPEC_PATH,
         {"--any-image", "zero_width.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_any_image_max_zero",
         POWERSPEC_PATH,
         {"--any-image", "max_zero.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_any_image_sample_above",
         POWERSPEC_PATH,
         {"--any-image", "sample_above.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_any_image_not_a_number",
         POWERSPEC_PATH,
         {"--any-image", "not_a_number.pgm", "out.pgm"},
         "",
         1},
        // 65535 x 65535 two-byte samples want about 77 GB: more than the machine has.
        {"powerspec_memory_short",
         POWERSPEC_PATH,
         {"--any-image", "-", "out.pgm"},
         "P5 65535 65535 65535\n",
         1},
        // Standard input and output.
        {"powerspec_standard_streams",
         POWERSPEC_PATH,
         {"--any-image", "-", "-"},
         "P2 2 1 3 0 3\n",
         0},
        {"powerspec_standard_input_needs_names", POWERSPEC_PATH, {"-"}, "", 1},
        {"powerspec_two_standard_outputs", POWERSPEC_PATH, {"--profile=-", "in.pgm", "-"}, "", 1},
        // Writing.
        {"powerspec_cannot_open", POWERSPEC_PATH, {"in.pgm", "no/out.pgm"}, "", 1},
        {"ripplegen_cannot_open", RIPPLEGEN_PATH, {}, "no/out.pgm\n", 1},
        {"ripplegen_write_failed", RIPPLEGEN_PATH, {"/dev/full"}, "", 1},
        {"powerspec_profile_is_output",
         POWERSPEC_PATH,
         {"--profile=out.pgm", "in.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_numbers",
         POWERSPEC_PATH,
         {"--power=out.fits", "--profile=out.csv", "--scale=density", "--pixel-size=0.01",
          "--unit=mm", "in.pgm", "out.pgm"},
         "",
         0},
        {"powerspec_power_is_output",
         POWERSPEC_PATH,
         {"--power=out.pgm", "in.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_profile_is_power",
         POWERSPEC_PATH,
         {"--power=out.fits", "--profile=out.fits", "in.pgm", "out.pgm"},
         "",
         1},
        {"powerspec_profile_is_input",
         POWERSPEC_PATH,
         {"--profile=in.pgm", "in.pgm", "out.pgm"},
         "",
         1},
        // run_program sends standard output to command.out.
        {"ripplegen_output_is_console", RIPPLEGEN_PATH, {"command.out"}, "", 1},
    };
    const std::string dir = test_directory();
    write_fixtures(dir);
    for (const TranscriptRun& run : runs) {
        SCOPED_TRACE(run.name);
        // The empty fourth argument is the place of the shell text that the run after the loop
        // uses to redirect its output.
        const ProcessResult result = run_program(run.program, dir, run.input, "", run.arguments);
        // EXPECT rather than ASSERT, so that a wrong status still lets the transcript be compared
        // and the remaining runs go on.
        EXPECT_EQ(result.status, run.status);
        expect_transcript(run.name, result.output);
    }
    // A console that cannot take the text: the message goes to standard error.
    const ProcessResult full =
        run_program(RIPPLEGEN_PATH, dir, "", "exec 1>/dev/full;", {"--version"});
    // The same option ends with 0 in the table above; here the failed write alone turns the run
    // into an error.
    EXPECT_EQ(full.status, 1);
    expect_transcript("ripplegen_console_full", full.output);
}

// The check of the floating-point environment at the start of both programs, in a rounding mode
// other than to nearest.
TEST(Transcript, InexactArithmeticAtTheStart) {
    // The rounding mode outlasts the test, so it is kept here to be put back for the tests that
    // follow.
    const int saved_rounding = std::fegetround();
    // fesetround returns 0 on success and leaves the mode unchanged on failure, so leaving the
    // test here needs no restoring.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const std::string printed = run_failing_dialogue("", [] { require_exact_arithmetic(); });
    // Restored before the comparison, so that nothing but the checked call runs with upward
    // rounding.
    std::fesetround(saved_rounding);
    expect_transcript("start_inexact_arithmetic", printed);
}

// The threshold dialogue of the slot operations, which neither program runs: out-of-range and
// non-numeric answers are asked again, and the end of the input stops.
TEST(Transcript, ThresholdDialogue) {
    // With a size of 0 x 0 the slot has no pixels to change, which leaves the dialogue as the
    // thing tested.
    slot_width[0] = 0;
    slot_height[0] = 0;
    // Four answers on one line, separated by blanks: -1 and 256 are out of range, x is not a
    // number, and 128 is taken.
    expect_transcript("threshold_asked_again",
                      run_dialogue("-1 256 x 128\n", [] { threshold_slot(0); }));
    expect_transcript("threshold_missing", run_failing_dialogue("", [] { threshold_slot(0); }));
}

// Every text of messages.h stands in a transcript: each of its pieces between the conversions
// of a format. A new text needs a run above that shows it.
TEST(Transcript, EveryConsoleTextIsPinned) {
    // All transcripts joined into one string. The order in which the directory lists them is
    // unspecified, but does not matter for a search. The stored files are read, not fresh output,
    // so when updating, the tests above must have written theirs first.
    std::string pinned;
    for (const auto& entry : std::filesystem::directory_iterator(TRANSCRIPT_DIR)) {
        // The extension keeps README.md out, where a text might be quoted without any run printing
        // it.
        if (entry.path().extension() == ".txt") pinned += read_file(entry.path().string());
    }
    struct Text {
        const char* name;
        std::string bytes;
    };
// Makes a pair of the constant's name and its value, so that a failure can tell which text is
// missing. A text takes part only if CONSOLE_TEXT_NAMES lists it.
#define CONSOLE_TEXT(name) {#name, name},
    const Text texts[] = {CONSOLE_TEXT_NAMES(CONSOLE_TEXT)};
#undef CONSOLE_TEXT
    for (const Text& text : texts) {
        SCOPED_TRACE(text.name);
        // The pieces between the conversions (%d, %s) of a format.
        const auto next_conversion = [&text](std::size_t from) {
            // npos is the largest std::size_t, so std::min picks the conversion that was found
            // when the other is absent. A plain byte search is enough in CP932, since the second
            // byte of a two-byte character is never as low as that of '%'.
            const std::size_t at =
                std::min(text.bytes.find("%d", from), text.bytes.find("%s", from));
            // With no conversion left, the piece runs to the end of the text.
            return at == std::string::npos ? text.bytes.size() : at;
        };
        // For "a%db" the first pass looks for "a" and moves start to 3, the second looks for "b"
        // and moves it to 6, past the size of 4, which ends the loop.
        for (std::size_t start = 0; start < text.bytes.size();) {
            const std::size_t at = next_conversion(start);
            const std::string piece = text.bytes.substr(start, at - start);
            // An empty piece, as before a leading conversion, is found in any string and passes.
            EXPECT_NE(pinned.find(piece), std::string::npos) << "no transcript shows it";
            // Skips the two characters of %d or %s. Any other conversion would stay inside a piece
            // and be searched for literally, so a text that uses one needs next_conversion
            // extended, and this step too if it is longer.
            start = at + 2;
        }
    }
}
