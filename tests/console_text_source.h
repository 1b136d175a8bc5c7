#pragma once

// A console text as written in console/messages.h: readable UTF-8, against
// which the build's two tables are checked.
struct SourceText {
    const char* name;
    const char* utf8;
};

// Every text of messages.h, in its order, compiled with UTF-8 as the execution
// character set.
extern const SourceText source_texts[];
extern const int source_text_count;
