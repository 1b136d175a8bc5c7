/*
 * Carries the text dialogue between the program and its user: prompts and messages go out, words
 * and integers come back. The readers skip leading white space, consume one token and push the
 * character that ended it back, so successive calls can share console_input without losing input.
 * Console and in-memory integers go through the same digit accumulator and therefore saturate
 * alike. Fatal messages are printed before the run is stopped with status 1.
 */
#include "console/console.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cctype>
#include <climits>
#include <csignal>
#include <cstring>

#include "console/messages.h"
#include "console/process_exit.h"

constinit ConsoleStream console_input{ConsoleStream::Standard::input};
constinit ConsoleStream console_output{ConsoleStream::Standard::output};

namespace {

// EOF is ruled out first because the cast would turn it into an ordinary byte value; the cast
// keeps negative chars valid for isspace.
bool is_space(int c) {
    return c != EOF && std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Accumulates decimal digits with saturation. The magnitude stops growing once
// it is past the range of int, so nothing overflows.
class DecimalAccumulator {
  public:
    void add_digit(int c) {
        // The last step starts from at most 2147483648, so the result stays below 21474836490 and
        // fits long long; later digits are dropped.
        if (magnitude_ <= limit) magnitude_ = magnitude_ * 10 + (c - '0');
    }
    int value(bool negative) const {
        // 2147483648 negated is exactly INT_MIN, so only larger magnitudes need the clamp.
        if (negative) return magnitude_ > limit ? INT_MIN : static_cast<int>(-magnitude_);
        return magnitude_ > INT_MAX ? INT_MAX : static_cast<int>(magnitude_);
    }

  private:
    static constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude_ = 0;
};

// Skips white space on the console; returns the first other character or EOF.
int skip_console_space() {
    int c = std::getc(console_input);
    while (is_space(c)) c = std::getc(console_input);
    return c;
}

}  // namespace

void print_console(const char* text) {
    std::fputs(text, console_output);
    // A prompt has no line end, so without the flush it could stay buffered while the program
    // waits for input.
    std::fflush(console_output);
}

void fail_with_message(const char* message) {
    print_console(message);
    stop_program(1);
}

ConsoleRead read_console_word(char* word, std::size_t size) {
    int c = skip_console_space();
    if (c == EOF) return ConsoleRead::end_of_input;
    std::size_t length = 0;
    bool nul = false;
    while (c != EOF && !is_space(c)) {
        // One place is kept for the terminator: with size 4, a fourth character returns here,
        // leaving `word` unterminated.
        if (length + 1 >= size) return ConsoleRead::too_long;
        nul = nul || c == '\0';
        word[length++] = static_cast<char>(c);
        c = std::getc(console_input);
    }
    if (c != EOF) std::ungetc(c, console_input);
    word[length] = '\0';
    return nul ? ConsoleRead::holds_nul : ConsoleRead::value;
}

ConsoleRead read_console_int(int& value) {
    int c = skip_console_space();
    if (c == EOF) return ConsoleRead::end_of_input;
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::getc(console_input);
    // A lone sign or a second one, as in "+-5", also ends here, with `value` untouched.
    if (!is_digit(c)) {
        while (c != EOF && !is_space(c)) c = std::getc(console_input);
        if (c != EOF) std::ungetc(c, console_input);
        return ConsoleRead::not_a_number;
    }
    DecimalAccumulator digits;
    while (is_digit(c)) {
        digits.add_digit(c);
        c = std::getc(console_input);
    }
    if (c != EOF) std::ungetc(c, console_input);
    value = digits.value(negative);
    return ConsoleRead::value;
}

bool scan_int(const char*& text, int& value) {
    // Working on a copy leaves `text` unmoved on failure; "12abc" yields 12 and stops at "abc".
    const char* p = text;
    while (is_space(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!is_digit(*p)) return false;
    DecimalAccumulator digits;
    while (is_digit(*p)) digits.add_digit(*p++);
    value = digits.value(negative);
    text = p;
    return true;
}

void require_file_name_fits(const char* name) {
    if (std::strlen(name) >= FILE_NAME_SIZE) fail_with_message(MESSAGE_NAME_TOO_LONG);
}

void take_broken_pipes_as_console_failures() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void set_binary_mode(std::FILE* stream) {
#if defined(_WIN32)
    static_cast<void>(_setmode(_fileno(stream), _O_BINARY));
#else
    static_cast<void>(stream);
#endif
}
