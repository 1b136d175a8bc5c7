#include "console/command_line.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/console_text.h"
#include "console/messages.h"
#include "console/process_exit.h"

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must come from the build"
#endif

namespace {

// The entries that every program has, after its own.
struct CommonEntry {
    const char* label;
    const char* help;
};
// Not constexpr: the texts are those of the console's encoding, chosen at run time.
const CommonEntry COMMON_ENTRIES[] = {
    {"--help", USAGE_HELP}, {"--version", USAGE_VERSION}, {"--", USAGE_END_OF_OPTIONS}};

// The usage's width of "使い方：" (four full-width characters) before the program's name.
constexpr std::size_t USAGE_START_COLUMNS = 8;
// The column at which an entry's text starts; a label of more than
// ENTRY_LABEL_MAX characters stands on a line of its own.
constexpr std::size_t ENTRY_TEXT_COLUMN = 13;
constexpr std::size_t ENTRY_LABEL_MAX = 9;

// The synopsis' lines end before this many columns.
constexpr std::size_t SYNOPSIS_COLUMNS = 80;

// The columns `text` takes on a terminal: an ASCII byte one, a Japanese
// character two (three bytes of UTF-8, two of CP932), a half-width katakana of
// CP932 (one byte) one.
std::size_t display_columns(const std::string& text) {
    const bool utf8 = console_encoding() == ConsoleEncoding::utf8;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++columns;
        } else if (utf8) {
            if (byte >= 0xC0) columns += 2;  // a lead byte; continuation bytes take none
        } else if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
            columns += 2;
            ++i;  // the trail byte
        } else {
            ++columns;
        }
    }
    return columns;
}

std::string option_label(const CommandOption& option) {
    std::string label = option.name;
    if (option.value_name != nullptr) label.append("=").append(option.value_name);
    return label;
}

// "  LABEL  text": the text from ENTRY_TEXT_COLUMN, each of its lines there.
void append_entry(std::string& usage, const std::string& label, const char* help) {
    usage.append("  ").append(label);
    const std::string indent(ENTRY_TEXT_COLUMN, ' ');
    if (label.size() > ENTRY_LABEL_MAX) {
        usage.append("\n").append(indent);
    } else {
        usage.append(ENTRY_TEXT_COLUMN - 2 - label.size(), ' ');
    }
    for (const char* c = help; *c != '\0'; ++c) {
        usage.push_back(*c);
        if (*c == '\n') usage.append(indent);
    }
    usage.push_back('\n');
}

[[noreturn]] void refuse_unknown_option(const char* option, const CommandSyntax& syntax) {
    std::fprintf(console_output, FORMAT_UNKNOWN_OPTION, option);
    refuse_command_line("", syntax);
}

[[noreturn]] void refuse_repeated_option(const char* option, const CommandSyntax& syntax) {
    std::fprintf(console_output, FORMAT_REPEATED_OPTION, option);
    refuse_command_line("", syntax);
}

// --help and --version end the run wherever they stand before "--", ahead of
// any error in the other arguments; the first of them counts.
void answer_help_or_version(int argc, const char* const* argv, const CommandSyntax& syntax) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_console(usage_text(syntax).c_str());
            stop_program(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            print_console(syntax.program);
            print_console(" " PROGRAM_VERSION "\n");
            stop_program(0);
        }
    }
}

// The row of `argument` ("--name" or "--name=value"), with `value` set to what
// follows "=" (nullptr without one); nullptr when no row names it, or when a
// switch is given a value.
const CommandOption* find_option(const char* argument, const CommandSyntax& syntax,
                                 const char*& value) {
    for (const CommandOption& option : syntax.options) {
        const std::size_t length = std::strlen(option.name);
        if (std::strncmp(argument, option.name, length) != 0) continue;
        if (argument[length] == '\0') {
            value = nullptr;
            return &option;
        }
        if (argument[length] == '=' && option.value_name != nullptr) {
            value = argument + length + 1;
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

void refuse_command_line(const char* message, const CommandSyntax& syntax) {
    print_console(message);
    print_console(usage_text(syntax).c_str());
    stop_program(1);
}

std::string usage_text(const CommandSyntax& syntax) {
    std::string usage = USAGE_START;
    usage.append(syntax.program);
    // The options as many to a line as fit in SYNOPSIS_COLUMNS, each further line
    // and the names under the first option.
    const std::string indent(USAGE_START_COLUMNS + std::strlen(syntax.program) + 1, ' ');
    std::size_t columns = USAGE_START_COLUMNS + std::strlen(syntax.program);
    bool line_started = false;
    for (const CommandOption& option : syntax.options) {
        std::string entry = "[";
        entry.append(option_label(option)).append("]");
        const std::size_t width = display_columns(entry);
        if (line_started && columns + 1 + width > SYNOPSIS_COLUMNS) {
            usage.append("\n").append(indent).append(entry);
            columns = indent.size() + width;
        } else {
            usage.append(" ").append(entry);
            columns += 1 + width;
        }
        line_started = true;
    }
    // With options, the names go on a line of their own, under the first option.
    if (syntax.options.empty()) {
        usage.append(" ");
    } else {
        usage.append("\n").append(indent);
    }
    usage.append(syntax.names).append("\n").append(syntax.about);
    for (const CommandOption& option : syntax.options) {
        append_entry(usage, option_label(option), option.help);
    }
    for (const CommonEntry& entry : COMMON_ENTRIES) append_entry(usage, entry.label, entry.help);
    return usage;
}

CommandLine parse_command_line(int argc, const char* const* argv, const CommandSyntax& syntax,
                               void* settings) {
    answer_help_or_version(argc, argv, syntax);
    CommandLine command;
    // Which rows were given: a second time is a mistake, not a change of mind.
    std::vector<bool> given(syntax.options.size(), false);
    const int most_names = syntax.name_count < 2 ? syntax.name_count : 2;
    int names = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                options_ended = true;
                continue;
            }
            const char* value = nullptr;
            const CommandOption* option = find_option(argument, syntax, value);
            if (option == nullptr) refuse_unknown_option(argument, syntax);
            const auto row = static_cast<std::size_t>(option - syntax.options.data());
            if (given[row]) refuse_repeated_option(option->name, syntax);
            given[row] = true;
            if (const char* refusal = option->parse(value, settings); refusal != nullptr) {
                refuse_command_line(refusal, syntax);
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
