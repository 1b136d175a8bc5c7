#include <gtest/gtest.h>

#include <string>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define HAVE_ICONV 1
#endif

#include "console/messages.h"
#include "console_text_names.h"
#include "tests/console_text_source.h"

namespace {

struct CompiledText {
    const char* name;
    const char* bytes;
};

#define COMPILED_TEXT(name) {#name, name},
const CompiledText compiled_texts[] = {CONSOLE_TEXT_NAMES(COMPILED_TEXT)};
#undef COMPILED_TEXT

#if defined(HAVE_ICONV) && !defined(CONSOLE_UTF8)
// `utf8` in CP932 by the C library's iconv, or "<no CP932 spelling>".
std::string to_cp932(iconv_t converter, const std::string& utf8) {
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* in_next = in.data();
    char* out_next = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1))
        return "<no CP932 spelling>";
    out.resize(out.size() - out_left);
    return out;
}
#endif

}  // namespace

// Every text the programs print is its readable UTF-8 source in the console's
// encoding: CP932 as the C library's iconv spells it (the default), or UTF-8.
TEST(ConsoleText, EveryTextIsItsSourceInTheConsoleEncoding) {
#if defined(CONSOLE_UTF8)
    for (int i = 0; i < source_text_count; ++i) {
        SCOPED_TRACE(compiled_texts[i].name);
        EXPECT_EQ(std::string(compiled_texts[i].bytes), std::string(source_texts[i].utf8));
    }
#elif defined(HAVE_ICONV)
    const iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no UTF-8 to CP932 converter here";
    for (int i = 0; i < source_text_count; ++i) {
        SCOPED_TRACE(compiled_texts[i].name);
        EXPECT_EQ(std::string(compiled_texts[i].bytes), to_cp932(converter, source_texts[i].utf8));
    }
    iconv_close(converter);
#else
    GTEST_SKIP() << "no iconv in this C library";
#endif
}
