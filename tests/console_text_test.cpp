// The two tables of console texts, the choice between them, and what each program prints under
// each kind of locale and with the variable that forces an encoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define HAVE_ICONV 1
#endif

#include "console/messages.h"
#include "console_text_names.h"
#include "tests/console_text_source.h"
#include "tests/test_support.h"

namespace {

struct CompiledText {
    const char* name;
    ConsoleTextId id;
    const char* bytes;  // as the code sees the name
};

#define COMPILED_TEXT(name) {#name, ConsoleTextId::id_##name, name},
const CompiledText compiled_texts[] = {CONSOLE_TEXT_NAMES(COMPILED_TEXT)};
#undef COMPILED_TEXT

#ifdef HAVE_ICONV
// `utf8` in CP932 by the C library's iconv, or "<no CP932 spelling>".
std::string to_cp932(iconv_t converter, const std::string& utf8) {
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* in_next = in.data();
    char* out_next = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1))
        return "<no CP932 spelling>";
    out.resize(out.size() - out_left);
    return out;
}
#endif

std::string text_in(ConsoleEncoding encoding, ConsoleTextId id) {
    return console_text(encoding, id);
}

}  // namespace

// The UTF-8 table is messages.h as written; the CP932 table is the same text as the C library's
// iconv spells it in CP932, name for name.
TEST(ConsoleText, EachTableIsTheSourceInItsEncoding) {
    ASSERT_EQ(source_text_count, CONSOLE_TEXT_COUNT);
#ifdef HAVE_ICONV
    const iconv_t converter = iconv_open("CP932", "UTF-8");
#endif
    for (int i = 0; i < source_text_count; ++i) {
        SCOPED_TRACE(source_texts[i].name);
        const auto id = static_cast<ConsoleTextId>(i);
        EXPECT_STREQ(compiled_texts[i].name, source_texts[i].name);
        EXPECT_EQ(text_in(ConsoleEncoding::utf8, id), std::string(source_texts[i].utf8));
#ifdef HAVE_ICONV
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            EXPECT_EQ(text_in(ConsoleEncoding::cp932, id),
                      to_cp932(converter, source_texts[i].utf8));
        }
#endif
    }
#ifdef HAVE_ICONV
    if (converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no UTF-8 to CP932 converter here";
    iconv_close(converter);
#else
    GTEST_SKIP() << "no iconv in this C library: the CP932 table is not checked";
#endif
}

// The names that the code uses are the chosen table's texts; the suite runs in the C locale
// (tests/CMakeLists.txt), where that is CP932, the texts of the transcripts.
TEST(ConsoleText, NamesAreTheChosenTablesTexts) {
    EXPECT_EQ(console_encoding(), ConsoleEncoding::cp932);
    for (const CompiledText& text : compiled_texts) {
        SCOPED_TRACE(text.name);
        EXPECT_EQ(text.bytes, console_text(console_encoding(), text.id));
        EXPECT_EQ(text.bytes, console_text(text.id));
    }
}

TEST(ConsoleEncoding, ChoiceFromTheVariableAndTheTerminal) {
    struct Case {
        const char* forced;
        bool terminal_is_utf8;
        ConsoleEncoding expected;
    };
    const Case cases[] = {
        {nullptr, false, ConsoleEncoding::cp932},
        {nullptr, true, ConsoleEncoding::utf8},
        {"utf-8", false, ConsoleEncoding::utf8},
        {"UTF-8", false, ConsoleEncoding::utf8},
        {"utf8", false, ConsoleEncoding::utf8},
        {"cp932", true, ConsoleEncoding::cp932},
        {"CP932", true, ConsoleEncoding::cp932},
        // Another value, or none, leaves the choice to the terminal.
        {"", true, ConsoleEncoding::utf8},
        {"", false, ConsoleEncoding::cp932},
        {"latin1", true, ConsoleEncoding::utf8},
        {"shift_jis", false, ConsoleEncoding::cp932},
        {"utf-8x", false, ConsoleEncoding::cp932},
        {"cp9320", true, ConsoleEncoding::utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced == nullptr ? "(unset)" : c.forced) +
                     (c.terminal_is_utf8 ? ", UTF-8 terminal" : ", other terminal"));
        EXPECT_EQ(choose_console_encoding(ConsoleEnvironment{c.forced, c.terminal_is_utf8}),
                  c.expected);
    }
}

TEST(ConsoleEncoding, CodesetAndLocaleNames) {
    struct Case {
        const char* name;
        bool codeset_utf8;
        bool locale_utf8;
    };
    const Case cases[] = {
        {"UTF-8", true, false},
        {"utf8", true, false},
        {"ANSI_X3.4-1968", false, false},
        {"EUC-JP", false, false},
        {"", false, false},
        {"C", false, false},
        {"POSIX", false, false},
        {"C.UTF-8", false, true},
        {"C.utf8", false, true},
        {"ja_JP.UTF-8", false, true},
        {"de_DE.utf8@euro", false, true},
        {"ja_JP.eucJP", false, false},
        {"ja_JP.SJIS", false, false},
        {"en_US.UTF-16", false, false},
        {"ja_JP", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeset_is_utf8(c.name), c.codeset_utf8);
        EXPECT_EQ(locale_name_is_utf8(c.name), c.locale_utf8);
    }
    EXPECT_FALSE(codeset_is_utf8(nullptr));
}

// Both programs under each kind of environment: the prompts, messages, the echo of a format and
// --help in the encoding that the locale or the variable asks for, byte for byte, and the output
// files the same in every one (the locale changes no number).
TEST(ConsoleEncoding, EachProgramSpeaksTheEncodingOfItsEnvironment) {
    SKIP_WITHOUT_POSIX_SHELL();
    using E = ConsoleEncoding;
    struct Environment {
        const char* label;
        const char* setup;  // shell words that set the variables
        ConsoleEncoding expected;
    };
    const Environment environments[] = {
        {"nothing set", "", E::cp932},
        {"LC_ALL=C", "LC_ALL=C", E::cp932},
        {"LANG=POSIX", "LANG=POSIX", E::cp932},
        {"LANG=C.UTF-8", "LANG=C.UTF-8", E::utf8},
        {"LC_ALL=C.UTF-8", "LC_ALL=C.UTF-8", E::utf8},
        {"LC_CTYPE=C.UTF-8 over LANG=C", "LANG=C LC_CTYPE=C.UTF-8", E::utf8},
        {"LC_ALL=C over LC_CTYPE=C.UTF-8", "LC_CTYPE=C.UTF-8 LC_ALL=C", E::cp932},
        // Installed or not, its character set is the one its name says.
        {"LANG=ja_JP.UTF-8", "LANG=ja_JP.UTF-8", E::utf8},
        {"LANG=ja_JP.eucJP", "LANG=ja_JP.eucJP", E::cp932},
        // Not installed here: its name says UTF-8.
        {"LANG=xx_XX.UTF-8", "LANG=xx_XX.UTF-8", E::utf8},
        {"LANG=xx_XX.ISO-8859-1", "LANG=xx_XX.ISO-8859-1", E::cp932},
        {"LANG=ja_JP, a name without its codeset", "LANG=ja_JP", E::cp932},
        {"forced utf-8 in C", "LC_ALL=C RIPPLE_SPECTRUM_CONSOLE=utf-8", E::utf8},
        {"forced UTF8 with nothing set", "RIPPLE_SPECTRUM_CONSOLE=UTF8", E::utf8},
        {"forced cp932 in C.UTF-8", "LC_ALL=C.UTF-8 RIPPLE_SPECTRUM_CONSOLE=cp932", E::cp932},
        {"unknown value in C.UTF-8", "LC_ALL=C.UTF-8 RIPPLE_SPECTRUM_CONSOLE=latin1", E::utf8},
    };
    const auto size_lines = [](E encoding, int side) {
        char text[200];
        std::snprintf(text, sizeof text, console_text(encoding, CONSOLE_TEXT_ID(FORMAT_ECHO_SIZE)),
                      side, side);
        std::string lines = text;
        std::snprintf(text, sizeof text,
                      console_text(encoding, CONSOLE_TEXT_ID(FORMAT_ECHO_MAX_GRAY)), 255);
        return lines + text;
    };
    const std::string dir = test_directory();
    std::string first_spectrum;
    std::string first_profile;
    for (const Environment& environment : environments) {
        SCOPED_TRACE(environment.label);
        const E e = environment.expected;
        std::string setup = "unset LC_ALL LC_CTYPE LANG RIPPLE_SPECTRUM_CONSOLE;";
        if (environment.setup[0] != '\0')
            setup += std::string(" export ") + environment.setup + ";";
        // ripplegen's dialogue.
        ProcessResult run = run_program(RIPPLEGEN_PATH, dir, "grating.pgm\n", setup);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, text_in(e, CONSOLE_TEXT_ID(PROMPT_OUTPUT_FILE)) +
                                  text_in(e, CONSOLE_TEXT_ID(MESSAGE_WRITE_DONE)));
        // powerspec's dialogue with a format and the profile.
        run = run_program(POWERSPEC_PATH, dir, "grating.pgm\nspectrum.pgm\n", setup,
                          {"--profile=profile.csv"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, text_in(e, CONSOLE_TEXT_ID(PROMPT_INPUT_FILE)) + size_lines(e, 256) +
                                  text_in(e, CONSOLE_TEXT_ID(MESSAGE_READ_DONE)) +
                                  text_in(e, CONSOLE_TEXT_ID(MESSAGE_SOURCE_DATA)) +
                                  text_in(e, CONSOLE_TEXT_ID(PROMPT_OUTPUT_FILE)) +
                                  text_in(e, CONSOLE_TEXT_ID(MESSAGE_WRITE_DONE)) +
                                  text_in(e, CONSOLE_TEXT_ID(MESSAGE_PROFILE_DONE)));
        const std::string spectrum = read_file(dir + "/spectrum.pgm");
        const std::string profile = read_file(dir + "/profile.csv");
        if (first_spectrum.empty()) {
            first_spectrum = spectrum;
            first_profile = profile;
        }
        EXPECT_EQ(spectrum, first_spectrum);
        EXPECT_EQ(profile, first_profile);
        // An error of the command line with the usage; the usage of the other program.
        run = run_program(POWERSPEC_PATH, dir, "", setup, {"--window=x", "grating.pgm"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.output.starts_with(text_in(e, CONSOLE_TEXT_ID(MESSAGE_UNKNOWN_WINDOW)) +
                                           text_in(e, CONSOLE_TEXT_ID(USAGE_START)) + "powerspec"))
            << run.output;
        EXPECT_NE(run.output.find(text_in(e, CONSOLE_TEXT_ID(USAGE_WINDOW))), std::string::npos);
        run = run_program(RIPPLEGEN_PATH, dir, "", setup, {"--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.output.starts_with(text_in(e, CONSOLE_TEXT_ID(USAGE_START)) + "ripplegen " +
                                           text_in(e, CONSOLE_TEXT_ID(USAGE_RIPPLEGEN_NAMES))))
            << run.output;
        EXPECT_NE(run.output.find(text_in(e, CONSOLE_TEXT_ID(USAGE_RIPPLEGEN_ABOUT))),
                  std::string::npos);
        EXPECT_NE(run.output.find(text_in(e, CONSOLE_TEXT_ID(USAGE_END_OF_OPTIONS))),
                  std::string::npos);
    }
}
