# The console texts of console/messages.h as the tables that the programs choose from at run
# time (console/console_text.cpp): UTF-8, the source itself, and CP932, written here.
#
# generate_console_text(SOURCE <messages.h> NAMES <names.h> BY_NAME <by_name.h> CP932 <cp932.h>)
#
# NAMES: writes CONSOLE_TEXT_NAMES(X), one X(NAME) for every `inline constexpr char NAME[]` of
#   SOURCE in its order, so that the tables and the tests can walk them all.
# BY_NAME: writes `#define NAME console_text(ConsoleTextId::id_NAME)` for every NAME: the name as the
#   code uses it, the text in the encoding chosen at run time.
# CP932: writes the texts converted to CP932 by the iconv program, in SOURCE's order, one
#   initialiser of an array of `const char*` each, every byte of a character beyond ASCII spelt
#   as a hex escape (a CP932 trail byte may be 0x5C, the backslash). A hex escape followed by a
#   hex digit closes the literal, which goes on in the next one.
#
# SOURCE must be of messages.h's fixed form: comments, `#pragma once`, the texts inside one
# `namespace console_source { ... }` as `inline constexpr char NAME[] =` followed by one or more
# string literals and `;`, and the guarded include of console/console_text.h and the generated
# BY_NAME header at its end; text beyond ASCII only in literals and comments. Stops with a message
# when SOURCE is of another form, iconv is missing or a text has no CP932 spelling.

function(generate_console_text)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE;NAMES;BY_NAME;CP932" "")
    file(READ "${arg_SOURCE}" text)
    file(RELATIVE_PATH source_name "${PROJECT_SOURCE_DIR}" "${arg_SOURCE}")

    # The fixed form: nothing is left once the literals, the comments, the declarations, the
    # namespace, the pragma, the guarded includes, the semicolons and the blanks are taken away.
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\[^\n])*\"" "" rest "${text}")
    string(REGEX REPLACE "//[^\n]*" "" rest "${rest}")
    string(REGEX REPLACE "inline[ \t]+constexpr[ \t]+char[ \t]+[A-Za-z_][A-Za-z0-9_]*\\[\\][ \t]*="
                         "" rest "${rest}")
    string(REGEX REPLACE "namespace[ \t]+console_source[ \t]*{|}" "" rest "${rest}")
    string(REGEX REPLACE "#ifndef[ \t]+CONSOLE_TEXT_SOURCE_ONLY|#include[ \t]*|#endif" "" rest
                         "${rest}")
    string(REGEX REPLACE "#pragma once|[; \t\r\n]" "" rest "${rest}")
    if(NOT rest STREQUAL "")
        message(FATAL_ERROR "${arg_SOURCE}: not of the form of console texts (comments and "
                            "`inline constexpr char NAME[] = \"...\";` in namespace "
                            "console_source); left over: ${rest}")
    endif()

    string(REGEX MATCHALL "inline[ \t\r\n]+constexpr[ \t\r\n]+char[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*"
                 declarations "${text}")
    set(names_list "")
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE ".*[ \t\r\n]" "" name "${declaration}")
        list(APPEND names_list ${name})
    endforeach()

    set(names "// Generated from ${source_name}: every console text by name.\n#pragma once\n")
    string(APPEND names "#define CONSOLE_TEXT_NAMES(X)")
    set(by_name "// Generated from ${source_name}: each name as its text in the console's encoding.\n")
    string(APPEND by_name "#pragma once\n")
    foreach(name IN LISTS names_list)
        string(APPEND names " \\\n    X(${name})")
        string(APPEND by_name "#define ${name} console_text(ConsoleTextId::id_${name})\n")
    endforeach()
    string(APPEND names "\n")
    _console_text_write("${arg_NAMES}" "${names}")
    _console_text_write("${arg_BY_NAME}" "${by_name}")

    find_program(ICONV_PROGRAM iconv)
    if(NOT ICONV_PROGRAM)
        message(FATAL_ERROR "The CP932 console texts need the iconv program (Debian: libc-bin)")
    endif()
    get_filename_component(work "${arg_CP932}" DIRECTORY)
    file(MAKE_DIRECTORY "${work}")
    execute_process(COMMAND "${ICONV_PROGRAM}" -f UTF-8 -t CP932
                    INPUT_FILE "${arg_SOURCE}" OUTPUT_FILE "${work}/console_text.cp932"
                    ERROR_VARIABLE iconv_error RESULT_VARIABLE iconv_status)
    if(NOT iconv_status EQUAL 0)
        message(FATAL_ERROR "${arg_SOURCE}: iconv cannot convert the console text to CP932: "
                            "${iconv_error}")
    endif()
    file(READ "${work}/console_text.cp932" hex HEX)
    file(REMOVE "${work}/console_text.cp932")

    # The converted source in ASCII: ASCII stays as it is; a lead byte (0x81-0x9F, 0xE0-0xFC) and
    # its trail byte, and every other byte from 0x80 up, become hex escapes.
    set(escaped "")
    set(trail_byte_next FALSE)
    set(after_hex_escape FALSE)
    string(LENGTH "${hex}" hex_length)
    set(offset 0)
    while(offset LESS hex_length)
        string(SUBSTRING "${hex}" ${offset} 2 byte)
        math(EXPR offset "${offset} + 2")
        math(EXPR value "0x${byte}")
        if(value LESS 128 AND NOT trail_byte_next)
            string(ASCII ${value} character)
            if(after_hex_escape AND character MATCHES "[0-9A-Fa-f]")
                string(APPEND escaped "\" \"")
            endif()
            string(APPEND escaped "${character}")
            set(after_hex_escape FALSE)
        else()
            string(APPEND escaped "\\x${byte}")
            set(after_hex_escape TRUE)
            if(trail_byte_next)
                set(trail_byte_next FALSE)
            elseif((value GREATER_EQUAL 129 AND value LESS_EQUAL 159) OR value GREATER_EQUAL 224)
                set(trail_byte_next TRUE)
            endif()
        endif()
    endwhile()

    # Each declaration with its literals, in order, taken one at a time (a CMake list would
    # split them at their semicolons).
    set(blank "[ \t\r\n]")
    set(literal "\"([^\"\\\\\n]|\\\\[^\n])*\"")
    set(declaration_pattern
        "inline${blank}+constexpr${blank}+char${blank}+([A-Za-z0-9_]+)\\[\\]${blank}*=((${blank}*${literal})+)${blank}*;")
    set(out "// Generated from ${source_name}: its texts as CP932 bytes, in its order.\n")
    set(converted_names "")
    set(rest "${escaped}")
    while(rest MATCHES "${declaration_pattern}")
        set(declaration "${CMAKE_MATCH_0}")
        set(name "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" literals)
        string(REGEX REPLACE "\n[ \t]*" "\n    " literals "${literals}")
        string(APPEND out "// ${name}\n${literals},\n")
        list(APPEND converted_names ${name})
        string(FIND "${rest}" "${declaration}" at)
        string(LENGTH "${declaration}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endwhile()
    if(NOT converted_names STREQUAL names_list)
        message(FATAL_ERROR "${arg_SOURCE}: the texts after the conversion to CP932 "
                            "(${converted_names}) are not those of the source (${names_list})")
    endif()
    _console_text_write("${arg_CP932}" "${out}")
endfunction()

# Writes only when the content changes, so that nothing is rebuilt for nothing.
function(_console_text_write path content)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()
