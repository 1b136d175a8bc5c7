#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image_slots/messages.h"
#include "tests/test_support.h"

namespace {

// An 8 x 8 image with no symmetry, so that any mix-up of files shows.
std::string asymmetric_image() {
    std::vector<std::uint8_t> raster(64);
    for (int i = 0; i < 64; ++i)
        raster[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * i % 251);
    return pgm_bytes(8, 8, raster);
}

}  // namespace

// Whole runs of both programs with arguments. A name given as an argument takes
// the place of its prompt and nothing else changes: the console text is the
// dialogue's without that prompt, and the output file has the dialogue's bytes.
TEST(CommandLine, ArgumentsTakeThePlaceOfThePrompts) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    write_file(dir + "/in.pgm", asymmetric_image());
    write_file(dir + "/my image.pgm", asymmetric_image());
    write_file(dir + "/-dash.pgm", asymmetric_image());
    const std::string name_255(255, 'n');
    const std::string name_256(256, 'n');
    write_file(dir + "/" + name_255, asymmetric_image());

    // The dialogue runs that the argument runs must agree with.
    ASSERT_EQ(run_program(POWERSPEC_PATH, dir, "in.pgm linear.pgm\n").status, 0);
    ASSERT_EQ(run_program(POWERSPEC_PATH, dir, "in.pgm log.pgm\n", "", {"--log"}).status, 0);
    ASSERT_EQ(run_program(RIPPLEGEN_PATH, dir, "grating.pgm\n").status, 0);
    const std::string linear = read_file(dir + "/linear.pgm");
    const std::string log = read_file(dir + "/log.pgm");
    const std::string grating = read_file(dir + "/grating.pgm");
    ASSERT_NE(linear, log);

    const std::string in_prompt = PROMPT_INPUT_FILE;
    const std::string out_prompt = PROMPT_OUTPUT_FILE;
    const std::string run_both = read_report(8, 8) + MESSAGE_SOURCE_DATA + MESSAGE_WRITE_DONE;
    const std::string usage_p = USAGE_POWERSPEC;
    const std::string usage_r = USAGE_RIPPLEGEN;
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        std::string input;  // console answers
        int status;
        std::string printed;
        std::string output;        // file expected to be written, or empty
        const std::string* bytes;  // what it must hold
    };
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
        {"a lone - is a name", POWERSPEC_PATH, {"in.pgm", "-"}, "", 0, run_both, "-", &linear},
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
         MESSAGE_UNKNOWN_OPTION + usage_p,
         "",
         nullptr},
        {"short option",
         POWERSPEC_PATH,
         {"-l", "in.pgm", "out.pgm"},
         "",
         1,
         MESSAGE_UNKNOWN_OPTION + usage_p,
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
         MESSAGE_UNKNOWN_OPTION + usage_r,
         "",
         nullptr},
        {"grating, help", RIPPLEGEN_PATH, {"--help"}, "", 0, usage_r, "", nullptr},
        {"grating, version",
         RIPPLEGEN_PATH,
         {"--version"},
         "",
         0,
         "ripplegen " PROGRAM_VERSION "\n",
         "",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* leftover :
             {"out.pgm", "my spectrum.pgm", "--log", "-", "-out.pgm", "x.pgm"}) {
            std::remove((dir + "/" + leftover).c_str());
        }
        const ProcessResult result = run_program(c.program, dir, c.input, "", c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.printed);
        if (c.bytes != nullptr) {
            EXPECT_EQ(read_file(dir + "/" + c.output), *c.bytes);
        } else {
            EXPECT_FALSE(file_exists(dir + "/out.pgm"));
            EXPECT_FALSE(file_exists(dir + "/x.pgm"));
        }
    }
}
