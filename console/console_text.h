#pragma once

// The console texts of console/messages.h in two tables, UTF-8 and CP932, and the
// one of them that the console speaks, chosen once, at the first text asked for:
//   - RIPPLE_SPECTRUM_CONSOLE=utf-8 (or utf8) or =cp932 in the environment forces
//     that encoding (any case; another value is ignored);
//   - otherwise, on Windows, UTF-8 when the console's output code page is 65001;
//     elsewhere UTF-8 when the codeset of the locale that the environment names
//     for LC_CTYPE is UTF-8 (or, when that locale is not installed, when its name
//     says .UTF-8);
//   - otherwise CP932, the C and POSIX locales included.
// The locale is only looked at: the process stays in the C locale, so that
// numbers and the classes of characters read and written stay the same.

#include "console_text_names.h"

// The texts' ids, in the order of messages.h. Once messages.h is included, a
// text's name stands for the text itself; CONSOLE_TEXT_ID(NAME) is its id.
enum class ConsoleTextId {
#define CONSOLE_TEXT_ENUMERATOR(name) id_##name,
    CONSOLE_TEXT_NAMES(CONSOLE_TEXT_ENUMERATOR)
#undef CONSOLE_TEXT_ENUMERATOR
};
#define CONSOLE_TEXT_ID(name) ConsoleTextId::id_##name
inline constexpr int CONSOLE_TEXT_COUNT = 0
#define CONSOLE_TEXT_ONE(name) +1
    CONSOLE_TEXT_NAMES(CONSOLE_TEXT_ONE)
#undef CONSOLE_TEXT_ONE
    ;

enum class ConsoleEncoding { cp932, utf8 };

// The name of the environment variable that forces an encoding.
inline constexpr char CONSOLE_ENCODING_VARIABLE[] = "RIPPLE_SPECTRUM_CONSOLE";

// The text `id` in the console's encoding.
const char* console_text(ConsoleTextId id);
// The text `id` in `encoding`.
const char* console_text(ConsoleEncoding encoding, ConsoleTextId id);

// The console's encoding, chosen at the first call.
ConsoleEncoding console_encoding();

// What the encoding comes from, as plain values, so that the choice can be tested.
struct ConsoleEnvironment {
    const char* forced = nullptr;   // RIPPLE_SPECTRUM_CONSOLE, or nullptr
    bool terminal_is_utf8 = false;  // the locale's codeset, or the console's code page
};
ConsoleEncoding choose_console_encoding(const ConsoleEnvironment& environment);

// Whether a codeset name (nl_langinfo(CODESET)) or a locale name's codeset part
// ("ja_JP.UTF-8", "C.utf8@euro") is UTF-8.
bool codeset_is_utf8(const char* codeset);
bool locale_name_is_utf8(const char* locale_name);
