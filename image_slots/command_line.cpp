#include "image_slots/command_line.h"

#include <cstdio>
#include <cstring>

#include "image_slots/console.h"
#include "image_slots/messages.h"
#include "image_slots/pgm_file.h"
#include "image_slots/process_exit.h"

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must come from the build"
#endif

namespace {

[[noreturn]] void refuse_command_line(const char* message, const CommandSyntax& syntax) {
    print_console(message);
    print_console(syntax.usage);
    stop_program(1);
}

[[noreturn]] void refuse_unknown_option(const char* option, const CommandSyntax& syntax) {
    std::fprintf(console_output, FORMAT_UNKNOWN_OPTION, option);
    refuse_command_line("", syntax);
}

// --help and --version end the run wherever they stand before "--", ahead of
// any error in the other arguments; the first of them counts.
void answer_help_or_version(int argc, const char* const* argv, const CommandSyntax& syntax) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_console(syntax.usage);
            stop_program(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            print_console(syntax.program);
            print_console(" " PROGRAM_VERSION "\n");
            stop_program(0);
        }
    }
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, const CommandSyntax& syntax) {
    answer_help_or_version(argc, argv, syntax);
    CommandLine command;
    const int most_names = syntax.name_count < 2 ? syntax.name_count : 2;
    int names = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                options_ended = true;
            } else if (syntax.takes_log && std::strcmp(argument, "--log") == 0) {
                command.log_scale = true;
            } else {
                refuse_unknown_option(argument, syntax);
            }
            continue;
        }
        if (names >= most_names) refuse_command_line(MESSAGE_TOO_MANY_NAMES, syntax);
        // An empty name would mean "ask on the console" further on; as an
        // argument it is a mistake, not a request for the prompt.
        if (argument[0] == '\0') fail_with_message(MESSAGE_NAME_MISSING);
        require_file_name_fits(argument);
        command.names[names++] = argument;
    }
    return command;
}
