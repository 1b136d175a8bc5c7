// Compiled with UTF-8 as the execution character set (see tests/CMakeLists.txt):
// the texts of messages.h exactly as written, for the console text check.
#include "tests/console_text_source.h"

#include "console_text_names.h"

#define CONSOLE_TEXT_SOURCE_ONLY
#include MESSAGES_SOURCE

#define SOURCE_TEXT(name) {#name, console_source::name},
const SourceText source_texts[] = {CONSOLE_TEXT_NAMES(SOURCE_TEXT)};
#undef SOURCE_TEXT
const int source_text_count = static_cast<int>(sizeof source_texts / sizeof source_texts[0]);
