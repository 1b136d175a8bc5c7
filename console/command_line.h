#pragma once

// The command line of both programs:
//   powerspec [--log] [--any-shape] [--window=hann|none] [--profile=FILE]
//             [INPUT [OUTPUT]]
//   ripplegen [OUTPUT]
// plus --help and --version. A name given here takes the place of its console
// prompt; a name not given is asked for as without arguments. Options may stand
// before, between or after the names; "--" ends the options, so that a name may
// start with '-'. A lone "-" is a name.

// What one program accepts.
struct CommandSyntax {
    const char* program;  // the name printed by --version
    const char* usage;    // the usage text printed by --help and after an error
    int name_count;       // how many file names it takes at most (1 or 2)
    bool takes_log;       // whether --log is an option of this program
    // Whether --any-shape, --window= and --profile= are options of this program.
    bool takes_spectrum_options = false;
};

// The parsed command line. Names not given are empty strings, which the PGM
// reader and writer take as "ask on the console".
struct CommandLine {
    const char* names[2] = {"", ""};
    bool log_scale = false;
    bool any_shape = false;         // --any-shape
    bool hann_window = false;       // --window=hann (--window=none: false)
    const char* profile_name = "";  // --profile=FILE; empty when not asked for
};

// Parses argv[1 .. argc-1] by `syntax`. --help prints the usage and --version
// the program's name and version on the console and end the run with status 0,
// wherever they stand before "--" and whatever else is wrong. An unknown option
// (named as typed) or a name too many prints what is wrong and the usage; an
// empty name prints the missing-name message, a name of more than 255 bytes the
// too-long message; a window other than hann or none, or --profile without a
// name, prints its message and the usage; each of these ends the run with status
// 1 before anything is read or written.
CommandLine parse_command_line(int argc, const char* const* argv, const CommandSyntax& syntax);
