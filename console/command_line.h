#pragma once

#include <span>
#include <string>

// The command line of both programs, parsed by one parser that knows the names,
// --help, --version and "--", and takes the rest from the program's own option
// table:
//   PROGRAM [OPTION ...] [NAME ...]
// A name given here takes the place of its console prompt; a name not given is
// asked for as without arguments. Options may stand before, between or after
// the names; "--" ends the options, so that a name may start with '-'. A lone
// "-" is a name.

// One row of a program's option table: everything about one option, from which
// the parser, --help and the check of the manual are driven.
struct CommandOption {
    const char* name;        // as typed: "--log"
    const char* value_name;  // the value after "=" as --help shows it; nullptr: a switch
    const char* help;        // --help's text of it; a line end starts another line of it
    const char* manual_key;  // the option as its entry in the manual's OPTIONS names it
    // Takes the value (nullptr for a switch) into the program's settings. Returns
    // nullptr, or the message that refuses the value (printed with the usage).
    const char* (*parse)(const char* value, void* settings);
};

// What one program accepts.
struct CommandSyntax {
    const char* program;                     // the name printed by --version and in the usage
    const char* names;                       // the usage's names: "[出力ファイル名]"
    const char* about;                       // the usage's lines that say what the program does
    int name_count;                          // how many file names it takes at most (1 or 2)
    std::span<const CommandOption> options;  // its own options, in --help's order
};

// The parsed names. Names not given are empty strings, which the PGM reader and
// writer take as "ask on the console".
struct CommandLine {
    const char* names[2] = {"", ""};
};

// The usage text that --help prints: the synopsis with every option of the
// table, the about lines, one entry per option, then --help, --version and --.
std::string usage_text(const CommandSyntax& syntax);

// Parses argv[1 .. argc-1] by `syntax`, options into `settings` through their
// rows. --help prints the usage and --version the program's name and version on
// the console and end the run with status 0, wherever they stand before "--"
// and whatever else is wrong. An unknown option (named as typed), a switch given
// a value, an option of a value given none, an option given a second time (with
// any value), or a name too many prints what is wrong and the usage; a value its row refuses prints
// the row's message and the usage; an empty name prints the missing-name message, a name of more
// than 255 bytes the too-long message; each of these ends the run with status 1 before anything is
// read or written.
CommandLine parse_command_line(int argc, const char* const* argv, const CommandSyntax& syntax,
                               void* settings);

// Prints `message` and the usage, and ends the run with status 1: for a fault of
// the command line that a program finds in its options together (one option
// that needs another) or only later (a value that does not fit the input).
[[noreturn]] void refuse_command_line(const char* message, const CommandSyntax& syntax);
