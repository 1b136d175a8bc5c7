# Console texts for compilers without GCC's -fexec-charset.
#
# generate_console_text(SOURCE <messages.h> NAMES <names.h> [CP932 <copy.h>])
#
# NAMES: writes CONSOLE_TEXT_NAMES(X), one X(NAME) for every `inline constexpr char NAME[]` of
#   SOURCE, so that a test can walk them all.
# CP932: writes SOURCE converted to CP932 by the iconv program, each byte of a character beyond
#   ASCII spelt as a hex escape (a CP932 trail byte may be 0x5C, the backslash). SOURCE must be of
#   messages.h's fixed form: comments, `#pragma once` and `inline constexpr char NAME[] =` followed
#   by one or more string literals and `;`, text beyond ASCII only in literals and comments. A hex
#   escape followed by a hex digit closes the literal, which goes on in the next one.
#
# Stops with a message when SOURCE is of another form, iconv is missing or a text has no CP932
# spelling.

function(generate_console_text)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE;NAMES;CP932" "")
    file(READ "${arg_SOURCE}" text)

    string(REGEX MATCHALL "inline[ \t\r\n]+constexpr[ \t\r\n]+char[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*"
                 declarations "${text}")
    set(names "// Generated from ${arg_SOURCE}: every console text by name.\n#pragma once\n")
    string(APPEND names "#define CONSOLE_TEXT_NAMES(X)")
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE ".*[ \t\r\n]" "" name "${declaration}")
        string(APPEND names " \\\n    X(${name})")
    endforeach()
    string(APPEND names "\n")
    _console_text_write("${arg_NAMES}" "${names}")

    if(NOT arg_CP932)
        return()
    endif()

    # The fixed form: nothing is left once the literals, the comments, the declarations, the
    # pragma, the semicolons and the blanks are taken away.
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\[^\n])*\"" "" rest "${text}")
    string(REGEX REPLACE "//[^\n]*" "" rest "${rest}")
    string(REGEX REPLACE "inline[ \t]+constexpr[ \t]+char[ \t]+[A-Za-z_][A-Za-z0-9_]*\\[\\][ \t]*="
                         "" rest "${rest}")
    string(REGEX REPLACE "#pragma once|[; \t\r\n]" "" rest "${rest}")
    if(NOT rest STREQUAL "")
        message(FATAL_ERROR "${arg_SOURCE}: not of the form of console texts (comments and "
                            "`inline constexpr char NAME[] = \"...\";`); left over: ${rest}")
    endif()

    find_program(ICONV_PROGRAM iconv)
    if(NOT ICONV_PROGRAM)
        message(FATAL_ERROR "The CP932 console text needs the iconv program with this compiler; "
                            "install it, or configure with -DCONSOLE_UTF8=ON for a UTF-8 console")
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

    # ASCII stays as it is; a lead byte (0x81-0x9F, 0xE0-0xFC) and its trail byte, and every other
    # byte from 0x80 up, become hex escapes.
    set(out "// Generated from ${arg_SOURCE}: its texts as CP932 bytes.\n")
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
                string(APPEND out "\" \"")
            endif()
            string(APPEND out "${character}")
            set(after_hex_escape FALSE)
        else()
            string(APPEND out "\\x${byte}")
            set(after_hex_escape TRUE)
            if(trail_byte_next)
                set(trail_byte_next FALSE)
            elseif((value GREATER_EQUAL 129 AND value LESS_EQUAL 159) OR value GREATER_EQUAL 224)
                set(trail_byte_next TRUE)
            endif()
        endif()
    endwhile()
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
