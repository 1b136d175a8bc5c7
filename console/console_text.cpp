#include "console/console_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>

#include <clocale>
#endif

// The texts as written in messages.h, under their own names.
#define CONSOLE_TEXT_SOURCE_ONLY
#include "console/messages.h"

namespace {

#define UTF8_TEXT(name) console_source::name,
const char* const utf8_texts[] = {CONSOLE_TEXT_NAMES(UTF8_TEXT)};
#undef UTF8_TEXT

const char* const cp932_texts[] = {
#include "console_text_cp932.h"
};

static_assert(sizeof utf8_texts / sizeof utf8_texts[0] == CONSOLE_TEXT_COUNT);
static_assert(sizeof cp932_texts / sizeof cp932_texts[0] == CONSOLE_TEXT_COUNT);

// `text` equals `name` in ASCII letters of either case.
bool same_name(const char* text, const char* name) {
    for (; *text != '\0' && *name != '\0'; ++text, ++name) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *name) return false;
    }
    return *text == '\0' && *name == '\0';
}

#ifdef _WIN32
bool terminal_is_utf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}
#else
// The locale that the environment names for LC_CTYPE, as setlocale would take it.
const char* locale_name_of_environment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

// The codeset of the locale that the environment names. A name that spells its
// codeset ("ja_JP.UTF-8", "C.utf8") or the C locale is answered from the name,
// as setlocale would answer it, without loading the locale's files (a cost of
// every run's start-up); only a name without a codeset ("ja_JP", an alias) sets
// LC_CTYPE from the environment just long enough to read its codeset, then puts
// the locale back as it was.
bool terminal_is_utf8() {
    const char* const name = locale_name_of_environment();
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
        return false;
    }
    if (std::strchr(name, '.') != nullptr) return locale_name_is_utf8(name);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    // A locale that cannot be set has no codeset to read: not UTF-8.
    const bool utf8 =
        std::setlocale(LC_CTYPE, "") != nullptr && codeset_is_utf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}
#endif

}  // namespace

bool codeset_is_utf8(const char* codeset) {
    return codeset != nullptr && (same_name(codeset, "utf-8") || same_name(codeset, "utf8"));
}

bool locale_name_is_utf8(const char* locale_name) {
    const char* dot = std::strchr(locale_name, '.');
    if (dot == nullptr) return false;
    std::string codeset = dot + 1;
    codeset = codeset.substr(0, codeset.find('@'));
    return codeset_is_utf8(codeset.c_str());
}

ConsoleEncoding choose_console_encoding(const ConsoleEnvironment& environment) {
    if (environment.forced != nullptr) {
        if (codeset_is_utf8(environment.forced)) return ConsoleEncoding::utf8;
        if (same_name(environment.forced, "cp932")) return ConsoleEncoding::cp932;
    }
    return environment.terminal_is_utf8 ? ConsoleEncoding::utf8 : ConsoleEncoding::cp932;
}

ConsoleEncoding console_encoding() {
    static const ConsoleEncoding chosen = [] {
        ConsoleEnvironment environment;
        environment.forced = std::getenv(CONSOLE_ENCODING_VARIABLE);
        // A valid forced encoding settles it: the terminal is not asked.
        if (environment.forced == nullptr ||
            !(codeset_is_utf8(environment.forced) || same_name(environment.forced, "cp932"))) {
            environment.terminal_is_utf8 = terminal_is_utf8();
        }
        return choose_console_encoding(environment);
    }();
    return chosen;
}

const char* console_text(ConsoleEncoding encoding, ConsoleTextId id) {
    const auto index = static_cast<std::size_t>(id);
    return encoding == ConsoleEncoding::utf8 ? utf8_texts[index] : cp932_texts[index];
}

const char* console_text(ConsoleTextId id) {
    return console_text(console_encoding(), id);
}
