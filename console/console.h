#pragma once

#include <cstddef>
#include <cstdio>

// A console stream: the standard stream it names unless a stream has been
// assigned to it. It reads as a std::FILE*. Its initial state is a constant, so
// it is valid before any dynamic initialisation has run (stdin and stdout are
// not constants and cannot initialise a pointer at compile time).
class ConsoleStream {
  public:
    enum class Standard { input, output };
    constexpr explicit ConsoleStream(Standard standard) : standard_(standard) {}
    ConsoleStream& operator=(std::FILE* stream) {
        assigned_ = stream;
        return *this;
    }
    operator std::FILE*() const {
        if (assigned_ != nullptr) return assigned_;
        return standard_ == Standard::input ? stdin : stdout;
    }

  private:
    Standard standard_;
    std::FILE* assigned_ = nullptr;
};

// Console streams of the dialogue. They are stdin and stdout; tests point them
// at in-memory streams to drive a dialogue.
extern constinit ConsoleStream console_input;
extern constinit ConsoleStream console_output;

// Prints `text` on the console with no line end added.
void print_console(const char* text);

// Prints `message` on the console and ends the run with exit status 1.
[[noreturn]] void fail_with_message(const char* message);

enum class ConsoleRead { value, not_a_number, end_of_input, too_long, holds_nul };

// Reads one whitespace-delimited word into `word` (capacity `size`, so at most
// size - 1 characters), as "%s" does: leading white space is skipped and the
// white space after the word stays unread. Returns too_long, with the rest of
// the word unread, when the word does not fit, and holds_nul when it fits but
// holds a NUL byte (which would cut it short as a C string).
ConsoleRead read_console_word(char* word, std::size_t size);

// Reads one decimal integer as "%d" does: leading white space is skipped, then an
// optional sign and digits; the character after the digits stays unread. A value
// beyond the range of int saturates to INT_MIN or INT_MAX. When no digits follow,
// the rest of the word is discarded and not_a_number is returned.
ConsoleRead read_console_int(int& value);

// Scans a decimal integer at `text` as "%d" does (white space, sign, digits),
// saturating beyond the range of int. On success stores it in `value`, moves
// `text` past the digits and returns true; otherwise changes nothing.
bool scan_int(const char*& text, int& value);

// The buffer of a file name: names of at most FILE_NAME_SIZE - 1 bytes, whether
// typed on the console or given as an argument.
inline constexpr int FILE_NAME_SIZE = 256;

// Ends the run with the too-long message when `name` has more than
// FILE_NAME_SIZE - 1 characters; returns otherwise.
void require_file_name_fits(const char* name);

// Makes a console whose reader has gone (a pipe into `head -c1`) fail its writes
// (EPIPE) instead of ending the run by SIGPIPE, so that it takes the path of
// every console failure: the run goes on, and its end reports the failure on
// standard error with status 1. Called first by both programs; nothing on
// Windows, which has no SIGPIPE.
void take_broken_pipes_as_console_failures();

// Makes a standard stream carry bytes unchanged: on Windows, binary mode (no
// CR LF translation, no end at a Ctrl-Z byte); elsewhere nothing to do.
void set_binary_mode(std::FILE* stream);
