/*
 * Runs powerspec and ripplegen as separate processes and holds their exit status, console text and
 * output files against exact expectations. The first test makes reference images through typed
 * dialogues, then plays a table of command lines in one shared directory and compares the files
 * byte for byte with those references. The second plays a table of runs whose standard output
 * fails in different ways, with the unread pipe set up by a fork of its own. In both, what a case
 * may have written is removed before the next run, since the checks go by the files found there.
 * The last test starts no program: it compares powerspec's option table with the tags parsed from
 * two manual pages.
 */
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "console/messages.h"
#include "powerspec/options.h"
#include "tests/test_support.h"

namespace {

// An 8 x 8 image with no symmetry, so that any mix-up of files shows.
std::string asymmetric_image() {
    std::vector<std::uint8_t> raster(64);
    // The remainder keeps each value within 0 to 250, so the cast to a byte loses nothing: i = 15
    // gives 225, i = 16 gives 256 % 251 = 5, and i = 63 gives 3969 % 251 = 204.
    for (int i = 0; i < 64; ++i)
        raster[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * i % 251);
    return pgm_bytes(8, 8, raster);
}

// Builds the expected text from the same format constant that messages.h offers, so the tests pin
// when the message appears and which word it names, not its wording. The word is passed whole,
// value included: ripplegen is expected to name "--profile=p.csv", not just "--profile".
std::string unknown_option(const char* option) {
    char text[200];
    // snprintf cuts the text at 199 characters and ends it with a NUL, so an option long enough to
    // overflow the buffer would give a shortened expectation that no longer matches.
    std::snprintf(text, sizeof text, FORMAT_UNKNOWN_OPTION, option);
    return text;
}

// Unlike the unknown option, a repeated one is named without its value: two --profile=...
// arguments with different file names are reported as "--profile".
std::string repeated_option(const char* option) {
    char text[200];
    std::snprintf(text, sizeof text, FORMAT_REPEATED_OPTION, option);
    return text;
}

}  // namespace

// Whole runs of both programs with arguments. A name given as an argument takes
// the place of its prompt and nothing else changes: the console text is the
// dialogue's without that prompt, and the output file has the dialogue's bytes.
TEST(CommandLine, ArgumentsTakeThePlaceOfThePrompts) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    // The same image goes under every input name, so a case with an odd name can be held against
    // the one reference made from in.pgm.
    write_file(dir + "/in.pgm", asymmetric_image());
    write_file(dir + "/my image.pgm", asymmetric_image());
    write_file(dir + "/-dash.pgm", asymmetric_image());
    // The two sides of the length limit: 255 bytes must work as a name, so that file really
    // exists, while 256 must be refused with the length message. No file of 256 bytes is made,
    // because the refusal is expected before any report of an image read.
    const std::string name_255(255, 'n');
    const std::string name_256(256, 'n');
    write_file(dir + "/" + name_255, asymmetric_image());

    // The dialogue runs that the argument runs must agree with.
    ASSERT_EQ(run_program(POWERSPEC_PATH, dir, "in.pgm linear.pgm\n").status, 0);
    // The typed answers are the same as in the linear run except for the output name; the option
    // alone makes the difference. These runs use ASSERT because their files are the yardstick for
    // the whole table below.
    ASSERT_EQ(run_program(POWERSPEC_PATH, dir, "in.pgm log.pgm\n", "", {"--log"}).status, 0);
    ASSERT_EQ(run_program(RIPPLEGEN_PATH, dir, "grating.pgm\n").status, 0);
    const std::string linear = read_file(dir + "/linear.pgm");
    const std::string log = read_file(dir + "/log.pgm");
    const std::string grating = read_file(dir + "/grating.pgm");
    // If the two views came out equal, the cases with --log could not show whether the option had
    // been obeyed, so the test stops here.
    ASSERT_NE(linear, log);

    const std::string in_prompt = PROMPT_INPUT_FILE;
    const std::string out_prompt = PROMPT_OUTPUT_FILE;
    // What a powerspec run prints when both names are arguments: the dialogue's text with both
    // prompts left out. Cases that still type the output name spell the text out instead, because
    // the prompt then stands between the source line and the closing message.
    const std::string run_both = read_report(8, 8) + MESSAGE_SOURCE_DATA + MESSAGE_WRITE_DONE;
    // powerspec's syntax comes from the function its options module offers, while ripplegen's is
    // put together here from the message constants. Both pass through usage_text, so a change of
    // layout there changes the expectations with it.
    const std::string usage_p = usage_text(powerspec_syntax());
    const std::string usage_r =
        usage_text(CommandSyntax{"ripplegen", USAGE_RIPPLEGEN_NAMES, USAGE_RIPPLEGEN_ABOUT, 1, {}});
    // One run and all that must come of it. The status and the file are judged separately: a run
    // may fail with 1 and still have to leave its image, as when the profile is named as the
    // image.
    struct Case {
        const char* name;
        const char* program;
        // One string per argument, without shell quoting: "my image.pgm" has to arrive as a single
        // name, and "" as an empty argument.
        std::vector<std::string> arguments;
        // Some runs that must not ask anything get answers all the same, such as plain --help and
        // the empty name. Had the program fallen back to the dialogue, it would have found usable
        // names here and the printed text would differ.
        std::string input;  // console answers
        int status;
        std::string printed;
        std::string output;        // file expected to be written, or empty
        // Points at one of the reference strings above, which outlive the table. With nullptr the
        // run must leave none of the files that the loop looks for, and `output` is not used.
        const std::string* bytes;  // what it must hold
    };
    // Several values sit just past a limit: 257 threads, a unit of 17 letters, and the pixel
    // 6.5,0.1, whose ratio is 65 where 64 is allowed. 1e-400 is smaller than any positive double,
    // and the thread count of twenty nines does not fit 64 bits. The names with a NUL are built
    // with an explicit length (16 and 7 bytes), since a string made from the literal alone would
    // end at the NUL. Option errors are followed by the usage text; a name that is empty or too
    // long gets its message alone.
    const Case cases[] = {
        {"no arguments",
         POWERSPEC_PATH,
         {},
         "in.pgm out.pgm\n",
         0,
         in_prompt + read_report(8, 8) + MESSAGE_SOURCE_DATA + out_prompt + MESSAGE_WRITE_DONE,
         "out.pgm",
         &linear},
        {"input only",
         POWERSPEC_PATH,
         {"in.pgm"},
         "out.pgm\n",
         0,
         read_report(8, 8) + MESSAGE_SOURCE_DATA + out_prompt + MESSAGE_WRITE_DONE,
         "out.pgm",
         &linear},
        {"both names", POWERSPEC_PATH, {"in.pgm", "out.pgm"}, "", 0, run_both, "out.pgm", &linear},
        {"log, input only",
         POWERSPEC_PATH,
         {"--log", "in.pgm"},
         "out.pgm\n",
         0,
         read_report(8, 8) + MESSAGE_SOURCE_DATA + out_prompt + MESSAGE_WRITE_DONE,
         "out.pgm",
         &log},
        {"log after the names",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "--log"},
         "",
         0,
         run_both,
         "out.pgm",
         &log},
        {"log between the names",
         POWERSPEC_PATH,
         {"in.pgm", "--log", "out.pgm"},
         "",
         0,
         run_both,
         "out.pgm",
         &log},
        {"names with blanks",
         POWERSPEC_PATH,
         {"my image.pgm", "my spectrum.pgm"},
         "",
         0,
         run_both,
         "my spectrum.pgm",
         &linear},
        {"names after --",
         POWERSPEC_PATH,
         {"--log", "--", "-dash.pgm", "--log"},
         "",
         0,
         run_both,
         "--log",
         &log},
        {"a file named - is reached as ./-",
         POWERSPEC_PATH,
         {"in.pgm", "./-"},
         "",
         0,
         run_both,
         "-",
         &linear},
        {"name of 255 bytes",
         POWERSPEC_PATH,
         {name_255, "out.pgm"},
         "",
         0,
         run_both,
         "out.pgm",
         &linear},
        {"name of 256 bytes",
         POWERSPEC_PATH,
         {"in.pgm", name_256},
         "",
         1,
         MESSAGE_NAME_TOO_LONG,
         "",
         nullptr},
        {"empty name",
         POWERSPEC_PATH,
         {"", "out.pgm"},
         "in.pgm out.pgm\n",
         1,
         MESSAGE_NAME_MISSING,
         "",
         nullptr},
        {"unknown option",
         POWERSPEC_PATH,
         {"--lin", "in.pgm", "out.pgm"},
         "",
         1,
         unknown_option("--lin") + usage_p,
         "",
         nullptr},
        {"short option",
         POWERSPEC_PATH,
         {"-l", "in.pgm", "out.pgm"},
         "",
         1,
         unknown_option("-l") + usage_p,
         "",
         nullptr},
        {"extra argument",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "x.pgm"},
         "",
         1,
         MESSAGE_TOO_MANY_NAMES + usage_p,
         "",
         nullptr},
        {"help", POWERSPEC_PATH, {"--help"}, "in.pgm out.pgm\n", 0, usage_p, "", nullptr},
        {"help wins over names",
         POWERSPEC_PATH,
         {"in.pgm", "--help", "out.pgm"},
         "",
         0,
         usage_p,
         "",
         nullptr},
        // --help and --version win over every other argument error, wherever they stand.
        {"help after a name too many",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "x.pgm", "--help"},
         "",
         0,
         usage_p,
         "",
         nullptr},
        {"help after an empty name", POWERSPEC_PATH, {"", "--help"}, "", 0, usage_p, "", nullptr},
        {"help after an unknown option",
         POWERSPEC_PATH,
         {"--lin", "--help"},
         "",
         0,
         usage_p,
         "",
         nullptr},
        {"help after a name too long",
         POWERSPEC_PATH,
         {name_256, "--help"},
         "",
         0,
         usage_p,
         "",
         nullptr},
        {"version after a name too many",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "x.pgm", "--version"},
         "",
         0,
         "powerspec " PROGRAM_VERSION "\n",
         "",
         nullptr},
        {"the first of help and version counts",
         POWERSPEC_PATH,
         {"--version", "--help"},
         "",
         0,
         "powerspec " PROGRAM_VERSION "\n",
         "",
         nullptr},
        {"version",
         POWERSPEC_PATH,
         {"--version"},
         "",
         0,
         "powerspec " PROGRAM_VERSION "\n",
         "",
         nullptr},
        {"help after --",
         POWERSPEC_PATH,
         {"--", "--help"},
         "out.pgm\n",
         1,
         std::string(MESSAGE_NO_SUCH_FILE),
         "",
         nullptr},
        {"grating, no arguments",
         RIPPLEGEN_PATH,
         {},
         "out.pgm\n",
         0,
         out_prompt + MESSAGE_WRITE_DONE,
         "out.pgm",
         &grating},
        {"grating, name given",
         RIPPLEGEN_PATH,
         {"out.pgm"},
         "",
         0,
         MESSAGE_WRITE_DONE,
         "out.pgm",
         &grating},
        {"grating, name after --",
         RIPPLEGEN_PATH,
         {"--", "-out.pgm"},
         "",
         0,
         MESSAGE_WRITE_DONE,
         "-out.pgm",
         &grating},
        {"grating, two names",
         RIPPLEGEN_PATH,
         {"out.pgm", "x.pgm"},
         "",
         1,
         MESSAGE_TOO_MANY_NAMES + usage_r,
         "",
         nullptr},
        {"grating, no log view",
         RIPPLEGEN_PATH,
         {"--log", "out.pgm"},
         "",
         1,
         unknown_option("--log") + usage_r,
         "",
         nullptr},
        {"square image, any shape, no window",
         POWERSPEC_PATH,
         {"--any-image", "--window=none", "in.pgm", "out.pgm"},
         "",
         0,
         run_both,
         "out.pgm",
         &linear},
        {"profile beside the log view",
         POWERSPEC_PATH,
         {"--profile=p.csv", "--log", "in.pgm", "out.pgm"},
         "",
         0,
         run_both + MESSAGE_PROFILE_DONE,
         "out.pgm",
         &log},
        // A profile named as the image (by any name) would replace it: refused,
        // and the image stays.
        {"profile named as the image",
         POWERSPEC_PATH,
         {"--profile=out.pgm", "in.pgm", "out.pgm"},
         "",
         1,
         run_both + MESSAGE_PROFILE_IS_OUTPUT,
         "out.pgm",
         &linear},
        {"profile named as the image another way",
         POWERSPEC_PATH,
         {"--profile=./out.pgm", "in.pgm", "out.pgm"},
         "",
         1,
         run_both + MESSAGE_PROFILE_IS_OUTPUT,
         "out.pgm",
         &linear},
        {"profile named as the typed image name",
         POWERSPEC_PATH,
         {"--profile=out.pgm", "in.pgm"},
         "out.pgm\n",
         1,
         read_report(8, 8) + MESSAGE_SOURCE_DATA + out_prompt + MESSAGE_WRITE_DONE +
             MESSAGE_PROFILE_IS_OUTPUT,
         "out.pgm",
         &linear},
        {"unknown window",
         POWERSPEC_PATH,
         {"--window=kaiser", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_WINDOW + usage_p,
         "",
         nullptr},
        {"empty window",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "--window="},
         "",
         1,
         MESSAGE_UNKNOWN_WINDOW + usage_p,
         "",
         nullptr},
        {"window without a value",
         POWERSPEC_PATH,
         {"--window", "hann", "in.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_WINDOW + usage_p,
         "",
         nullptr},
        {"no threads",
         POWERSPEC_PATH,
         {"--threads=0", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads beyond 256",
         POWERSPEC_PATH,
         {"in.pgm", "--threads=257", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads not a number",
         POWERSPEC_PATH,
         {"in.pgm", "out.pgm", "--threads=x"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads signed",
         POWERSPEC_PATH,
         {"--threads=+3", "in.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads with a blank",
         POWERSPEC_PATH,
         {"--threads=3 ", "in.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads empty",
         POWERSPEC_PATH,
         {"--threads=", "in.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"threads far beyond",
         POWERSPEC_PATH,
         {"--threads=99999999999999999999", "in.pgm"},
         "",
         1,
         MESSAGE_BAD_THREAD_COUNT + usage_p,
         "",
         nullptr},
        {"profile without a name",
         POWERSPEC_PATH,
         {"--profile=", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_PROFILE_NAME_MISSING + usage_p,
         "",
         nullptr},
        {"profile name apart",
         POWERSPEC_PATH,
         {"--profile", "p.csv", "in.pgm"},
         "",
         1,
         MESSAGE_PROFILE_NAME_MISSING + usage_p,
         "",
         nullptr},
        // Bad values of the options of the numbers, refused before anything is read.
        {"power without a name",
         POWERSPEC_PATH,
         {"--power=", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_POWER_NAME_MISSING + usage_p,
         "",
         nullptr},
        {"power name apart",
         POWERSPEC_PATH,
         {"--power", "p.fits", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_POWER_NAME_MISSING + usage_p,
         "",
         nullptr},
        {"unknown scale",
         POWERSPEC_PATH,
         {"--scale=psd", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_SCALE + usage_p,
         "",
         nullptr},
        {"scale in capitals",
         POWERSPEC_PATH,
         {"--scale=Density", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_SCALE + usage_p,
         "",
         nullptr},
        {"empty scale",
         POWERSPEC_PATH,
         {"--scale=", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_SCALE + usage_p,
         "",
         nullptr},
        {"pixel size of zero",
         POWERSPEC_PATH,
         {"--pixel-size=0", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"negative pixel size",
         POWERSPEC_PATH,
         {"--pixel-size=-1", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size with a sign",
         POWERSPEC_PATH,
         {"--pixel-size=+1", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"infinite pixel size",
         POWERSPEC_PATH,
         {"--pixel-size=inf", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size not a number",
         POWERSPEC_PATH,
         {"--pixel-size=nan", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size beyond 1e100",
         POWERSPEC_PATH,
         {"--pixel-size=1e101", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size below 1e-100",
         POWERSPEC_PATH,
         {"--pixel-size=1e-400", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size with a unit",
         POWERSPEC_PATH,
         {"--pixel-size=5um", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size with a blank",
         POWERSPEC_PATH,
         {"--pixel-size=1, 2", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size with an empty DY",
         POWERSPEC_PATH,
         {"--pixel-size=1,", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel size of three",
         POWERSPEC_PATH,
         {"--pixel-size=1,2,3", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"empty pixel size",
         POWERSPEC_PATH,
         {"--pixel-size=", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"pixel more than 64 times as wide as high",
         POWERSPEC_PATH,
         {"--pixel-size=6.5,0.1", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"empty unit",
         POWERSPEC_PATH,
         {"--pixel-size=1", "--unit=", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_UNIT + usage_p,
         "",
         nullptr},
        {"unit of 17 characters",
         POWERSPEC_PATH,
         {"--pixel-size=1", "--unit=abcdefghijklmnopq", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_UNIT + usage_p,
         "",
         nullptr},
        {"unit beyond ASCII",
         POWERSPEC_PATH,
         {"--pixel-size=1", "--unit=\xC2\xB5m", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_UNIT + usage_p,
         "",
         nullptr},
        {"unit with a blank",
         POWERSPEC_PATH,
         {"--pixel-size=1", "--unit=m m", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_UNIT + usage_p,
         "",
         nullptr},
        {"unit with a comma",
         POWERSPEC_PATH,
         {"--pixel-size=1", "--unit=m,s", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_BAD_UNIT + usage_p,
         "",
         nullptr},
        {"unit without a pixel size",
         POWERSPEC_PATH,
         {"--unit=mm", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNIT_WITHOUT_PIXEL_SIZE + usage_p,
         "",
         nullptr},
        {"unknown extent of the profile",
         POWERSPEC_PATH,
         {"--rmax=edge", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_RMAX + usage_p,
         "",
         nullptr},
        {"profile name of 256 bytes",
         POWERSPEC_PATH,
         {"--profile=" + name_256, "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_NAME_TOO_LONG,
         "",
         nullptr},
        // An option given twice is a mistake, whatever its values: refused
        // before anything is read, not resolved to the last.
        {"profile given twice",
         POWERSPEC_PATH,
         {"--profile=p.csv", "--profile=x.pgm", "in.pgm", "out.pgm"},
         "",
         1,
         repeated_option("--profile") + usage_p,
         "",
         nullptr},
        {"switch given twice",
         POWERSPEC_PATH,
         {"--log", "in.pgm", "out.pgm", "--log"},
         "",
         1,
         repeated_option("--log") + usage_p,
         "",
         nullptr},
        {"window given twice, the second refused anyway",
         POWERSPEC_PATH,
         {"--window=hann", "--window=kaiser", "in.pgm", "out.pgm"},
         "",
         1,
         repeated_option("--window") + usage_p,
         "",
         nullptr},
        {"the same window twice",
         POWERSPEC_PATH,
         {"--window=none", "--any-image", "--window=none", "in.pgm", "out.pgm"},
         "",
         1,
         repeated_option("--window") + usage_p,
         "",
         nullptr},
        {"an option twice after --",
         POWERSPEC_PATH,
         {"--log", "--", "in.pgm", "--log"},
         "",
         0,
         run_both,
         "--log",
         &log},
        // A NUL byte in a typed name would cut it short: refused.
        {"typed input name with a NUL",
         POWERSPEC_PATH,
         {},
         std::string("in\0.pgm out.pgm\n", 16),
         1,
         in_prompt + MESSAGE_NAME_HAS_NUL,
         "",
         nullptr},
        {"typed output name with a NUL",
         RIPPLEGEN_PATH,
         {},
         std::string("x\0.pgm\n", 7),
         1,
         out_prompt + MESSAGE_NAME_HAS_NUL,
         "",
         nullptr},
        {"grating, no spectrum options",
         RIPPLEGEN_PATH,
         {"--profile=p.csv", "out.pgm"},
         "",
         1,
         unknown_option("--profile=p.csv") + usage_r,
         "",
         nullptr},
        {"grating, help", RIPPLEGEN_PATH, {"--help"}, "", 0, usage_r, "", nullptr},
        {"grating, help after two names",
         RIPPLEGEN_PATH,
         {"out.pgm", "x.pgm", "--help"},
         "",
         0,
         usage_r,
         "",
         nullptr},
        {"grating, unknown option named as typed",
         RIPPLEGEN_PATH,
         {"-x", "out.pgm"},
         "",
         1,
         unknown_option("-x") + usage_r,
         "",
         nullptr},
        {"grating, version",
         RIPPLEGEN_PATH,
         {"--version"},
         "",
         0,
         "ripplegen " PROGRAM_VERSION "\n",
         "",
         nullptr},
    };
    // The cases share one directory and run in table order. The input images and the references
    // stay in place throughout, so a case must not write over in.pgm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names that earlier cases may have written, so that a file left by one cannot pass for
        // the output of the next. "x" and "in" are what the typed names with a NUL would become if
        // they were cut short there. A name that does not exist makes remove fail, which does not
        // matter. A new case with a new output name needs that name added here.
        for (const char* leftover : {"out.pgm", "my spectrum.pgm", "--log", "-", "-out.pgm",
                                     "x.pgm", "p.csv", "x", "in"}) {
            std::remove((dir + "/" + leftover).c_str());
        }
        const ProcessResult result = run_program(c.program, dir, c.input, "", c.arguments);
        EXPECT_EQ(result.status, c.status);
        // The whole text is compared, so a prompt too many, a missing line or a changed order
        // fails as much as a wrong message.
        EXPECT_EQ(result.output, c.printed);
        // Decided by the expected bytes and not by the status, because some refused profiles come
        // after the image has been written, and that image must still be right.
        if (c.bytes != nullptr) {
            EXPECT_EQ(read_file(dir + "/" + c.output), *c.bytes);
        } else {
            EXPECT_FALSE(file_exists(dir + "/out.pgm"));
            // The third name in the cases with a name too many; it must not be taken as an output.
            EXPECT_FALSE(file_exists(dir + "/x.pgm"));
            EXPECT_FALSE(file_exists(dir + "/p.csv"));
            // The stump of the typed name "x", NUL, ".pgm": a file here would mean that the name
            // had been cut at the NUL instead of refused.
            EXPECT_FALSE(file_exists(dir + "/x"));
        }
    }
}

namespace {

// Runs the shell command line `command` in `directory` with standard output a
// pipe whose reader has already gone, as after `| head -c1`, and SIGPIPE at its
// default, as a shell starts a program; returns its exit status (128 + the
// signal's number for a run a signal ended).
int run_into_closed_pipe(const std::string& directory, const std::string& command) {
#ifdef _WIN32
    // The casts mark the parameters as used where there is no fork. The result -1 equals none of
    // the statuses that the cases expect.
    static_cast<void>(directory);
    static_cast<void>(command);
    return -1;
#else
    int ends[2];
    if (pipe(ends) != 0) return -1;
    // The read end is closed before the fork, so neither process ever holds it and the very first
    // write meets a pipe without a reader. With a real `| head -c1` the outcome would depend on
    // how fast the reader leaves.
    close(ends[0]);
    // The directory is quoted as one shell word, but the command goes in as shell text because it
    // carries redirections. With && nothing runs if the cd fails. The string is built before the
    // fork, so the child has only system calls and the exec left to do.
    const std::string line = "cd " + shell_word(directory) + " && " + command;
    // Empties the buffers of all output streams, so the child does not start with a copy of text
    // the test has yet to print.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The pipe takes the place of standard output, and the spare descriptor is closed so that
        // the program inherits the pipe only as descriptor 1.
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        // An ignored signal stays ignored across exec. If the test itself was started with SIGPIPE
        // ignored, the program would inherit that, and the run would not show whether it copes
        // with the default by itself.
        std::signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves the exit handlers and stream buffers copied
        // from the test process alone, and 127, the shell's own status for a command not found,
        // cannot be mistaken for the expected 1.
        _exit(127);
    }
    // The parent gives up its write end too, also when the fork has failed and there is no child.
    close(ends[1]);
    int raw = 0;
    // The check for a failed fork has to come first: waitpid with -1 would wait for any child of
    // the test process.
    if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
    // A death by SIGPIPE, signal 13 on the usual systems, comes out as 141 whether the signal
    // ended the shell itself or a program the shell ran and reported in the same way. It therefore
    // never looks like the expected 1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
}

}  // namespace

// Standard output that cannot take the run's text (a full device, a closed
// descriptor, a pipe whose reader has gone) makes the run fail with status 1 and
// a message on standard error, --help and --version too; the output file of a
// run that wrote it stays. A broken pipe takes that path too: no death by
// SIGPIPE, the run goes to its end.
TEST(CommandLine, ConsoleFailuresCount) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    // The status and the file are again separate: a run whose console fails ends with 1 although
    // it wrote its image.
    struct Case {
        const char* name;
        const char* program;
        // Pasted into the command unquoted, so it can hold several words or a redirection such as
        // "< name.txt".
        std::string arguments;  // shell words
        // A redirection in shell syntax. /dev/full can be opened, but writes to it fail for lack
        // of space, so the failure comes while the program runs; >&- starts it with the descriptor
        // closed.
        const char* console;    // where standard output goes; nullptr: a pipe nobody reads
        int status;
        bool writes;  // out.pgm is written
    };
    // The case with /dev/null is the control: with the same command and a console that works, the
    // status is 0 and standard error stays empty. absent.pgm is never created, so those runs are
    // refused anyway and must still report the console.
    const Case cases[] = {
        {"grating, full console", RIPPLEGEN_PATH, "out.pgm", "> /dev/full", 1, true},
        {"grating, closed console", RIPPLEGEN_PATH, "out.pgm", ">&-", 1, true},
        {"help, full console", RIPPLEGEN_PATH, "--help", "> /dev/full", 1, false},
        {"version, full console", POWERSPEC_PATH, "--version", "> /dev/full", 1, false},
        {"help, closed console", POWERSPEC_PATH, "--help", ">&-", 1, false},
        {"a refused run stays refused", POWERSPEC_PATH, "absent.pgm out.pgm", "> /dev/full", 1,
         false},
        {"the console that works", RIPPLEGEN_PATH, "out.pgm", "> /dev/null", 0, true},
        {"grating, pipe nobody reads", RIPPLEGEN_PATH, "out.pgm", nullptr, 1, true},
        {"grating typed, pipe nobody reads", RIPPLEGEN_PATH, "< name.txt", nullptr, 1, true},
        {"spectrum, pipe nobody reads", POWERSPEC_PATH, "in.pgm out.pgm", nullptr, 1, true},
        {"help, pipe nobody reads", POWERSPEC_PATH, "--help", nullptr, 1, false},
        {"a refused run, pipe nobody reads", POWERSPEC_PATH, "absent.pgm out.pgm", nullptr, 1,
         false},
    };
    write_file(dir + "/in.pgm", asymmetric_image());
    // The answer for the typed case, where ripplegen gets no name as an argument and has to ask
    // for it.
    write_file(dir + "/name.txt", "out.pgm\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the image of an earlier case would make file_exists true for a run that
        // wrote nothing.
        std::remove((dir + "/out.pgm").c_str());
        // The last redirection of standard input counts: "< name.txt" of the arguments.
        const std::string command =
            program_command(c.program) + " < /dev/null " + c.arguments + " 2> stderr.txt";
        // Only the unread pipe needs the fork above, as no redirection can express it; every other
        // console is simply added to the command line.
        const int status = c.console == nullptr ? run_into_closed_pipe(dir, command)
                                                : run_shell(dir, command + " " + c.console).status;
        EXPECT_EQ(status, c.status);
        // An exact comparison: the message must appear once and nothing may stand beside it. The
        // file is written anew by each run's redirection. Every case with a nonzero status is
        // taken to be a console failure, so one that fails for another reason would need its own
        // expected text.
        EXPECT_EQ(read_file(dir + "/stderr.txt"), c.status == 0 ? "" : MESSAGE_CONSOLE_FAILED);
        EXPECT_EQ(file_exists(dir + "/out.pgm"), c.writes);
    }
}

namespace {

// The tags of the entries in a manual's OPTIONS section as a reader sees them:
// the line after each .TP, font macros and the escaped hyphens resolved.
std::vector<std::string> manual_option_tags(const std::string& page) {
    // Finds each .TP that ends its line, whatever section it is in, and reduces the line below it
    // to the bare tag. For example, the line `.BI \-\-window= NAME` becomes "--window=NAME".
    std::vector<std::string> tags;
    const std::string text = read_file(page);
    std::size_t at = 0;
    while ((at = text.find(".TP\n", at)) != std::string::npos) {
        // Moves past the four characters of the match, both to reach the tag line and to keep the
        // next search from finding the same .TP again.
        at += 4;
        // On a last line without a newline, find gives npos and the length becomes huge; substr
        // then stops at the end of the text.
        const std::string line = text.substr(at, text.find('\n', at) - at);
        std::string tag;
        const std::size_t space = line.find(' ');
        // Starts behind the first blank, which skips the font macro. A line without a blank has
        // nothing after its first word, so the loop does not run and an empty tag is stored.
        for (std::size_t i = space == std::string::npos ? line.size() : space + 1; i < line.size();
             ++i) {
            // Drops only the backslash of an escaped hyphen; the hyphen itself is added on the
            // next turn. Other escapes stay in the tag as they are.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
            // Font macros such as .BI set their arguments without a gap, so blanks between them
            // are not part of what is read. Blanks inside quotes go as well, so a manual_key
            // containing a blank could never match.
            if (line[i] != ' ' && line[i] != '"') tag.push_back(line[i]);
        }
        tags.push_back(tag);
    }
    return tags;
}

}  // namespace

// The option table leads: an option added there without an entry in both manual pages fails here.
// The reverse is not checked, so a tag that belongs to no option passes unnoticed.
TEST(CommandLine, EveryOptionOfTheTableHasItsManualEntry) {
    for (const char* page : {"/powerspec.1.in", "/ja/powerspec.1.in"}) {
        SCOPED_TRACE(page);
        const std::vector<std::string> tags = manual_option_tags(std::string(MANUAL_DIR) + page);
        for (const CommandOption& option : powerspec_option_table()) {
            SCOPED_TRACE(option.name);
            // The whole tag must be equal, any value placeholder included, so both pages have to
            // spell it exactly as manual_key does.
            EXPECT_NE(std::find(tags.begin(), tags.end(), option.manual_key), tags.end());
            // rfind from position 0 can match only at the very start, so 0 means that the key
            // begins with the option's name: "--window" in "--window=NAME" gives 0, another
            // option's key gives npos. This catches a key copied from a different row of the
            // table, which the search above would accept.
            EXPECT_EQ(std::string(option.manual_key).rfind(option.name, 0), 0u);
        }
    }
}
