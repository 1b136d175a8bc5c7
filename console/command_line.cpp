#include "console/command_line.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "console/process_exit.h"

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

// Whether `argument` of a value (--name=value) starts with `name`, "=" included;
// sets `value` to what follows it.
bool option_value(const char* argument, const char* name, const char*& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return false;
    value = argument + length;
    return true;
}

// --any-shape, --window=hann|none and --profile=FILE into `command`; false for
// any other argument. Refuses a bad value with its message and the usage.
bool parse_spectrum_option(const char* argument, const CommandSyntax& syntax,
                           CommandLine& command) {
    const char* value = nullptr;
    if (std::strcmp(argument, "--any-shape") == 0) {
        command.any_shape = true;
    } else if (option_value(argument, "--window=", value) ||
               std::strcmp(argument, "--window") == 0) {
        if (value != nullptr && std::strcmp(value, "hann") == 0) {
            command.hann_window = true;
        } else if (value != nullptr && std::strcmp(value, "none") == 0) {
            command.hann_window = false;
        } else {
            refuse_command_line(MESSAGE_UNKNOWN_WINDOW, syntax);
        }
    } else if (option_value(argument, "--profile=", value) ||
               std::strcmp(argument, "--profile") == 0) {
        if (value == nullptr || value[0] == '\0') {
            refuse_command_line(MESSAGE_PROFILE_NAME_MISSING, syntax);
        }
        require_file_name_fits(value);
        command.profile_name = value;
    } else {
        return false;
    }
    return true;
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
            } else if (!syntax.takes_spectrum_options ||
                       !parse_spectrum_option(argument, syntax, command)) {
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
