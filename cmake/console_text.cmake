# Console texts for compilers without GCC's -fexec-charset.
#
# generate_console_text(SOURCE <messages.h> NAMES <names.h> [CP932 <copy.h>])
#
# NAMES: writes CONSOLE_TEXT_NAMES(X), one X(NAME) for every
#   `inline constexpr char NAME[]` of SOURCE, so that a test can walk them all.
# CP932: writes a copy of SOURCE in which every string literal is spelled as
#   CP932 bytes (converted by the iconv program), comments dropped. Bytes outside
#   printable ASCII, and '\', '"' and '?', are hex escapes (a CP932 trail byte
#   may be 0x5C); a hex escape followed by a hex digit closes the literal, which
#   goes on in the next one.
#
# Any layout of SOURCE works (a literal split over lines, several literals in a
# row); code outside comments and literals must be ASCII; raw and prefixed string
# literals are refused. Stops with a message when iconv is missing or a text has
# no CP932 spelling.

function(generate_console_text)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE;NAMES;CP932" "")
    file(READ "${arg_SOURCE}" text)

    # The names, whatever the line breaks between the tokens.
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
    find_program(ICONV_PROGRAM iconv)
    if(NOT ICONV_PROGRAM)
        message(FATAL_ERROR "The CP932 console text needs the iconv program with this compiler; "
                            "install it, or configure with -DCONSOLE_UTF8=ON for a UTF-8 console")
    endif()
    if(text MATCHES "@RUN[0-9]+@")
        message(FATAL_ERROR "${arg_SOURCE}: holds the placeholder text @RUN<number>@")
    endif()

    # Code is kept, comments are dropped, and in every literal each run of text
    # between escapes becomes a placeholder @RUN<i>@; escapes stay as written.
    # Runs hold no line end (that is an escape in a literal), so all of them go
    # through iconv at once, one a line.
    set(out "")
    set(runs "")
    set(run_count 0)
    set(position 0)
    string(LENGTH "${text}" length)
    while(position LESS length)
        string(SUBSTRING "${text}" ${position} 2 two)
        string(SUBSTRING "${two}" 0 1 one)
        if(two STREQUAL "//" OR two STREQUAL "/*")
            string(SUBSTRING "${text}" ${position} -1 rest)
            if(two STREQUAL "//")
                string(FIND "${rest}" "\n" end)
                set(end_length 0)
            else()
                string(FIND "${rest}" "*/" end)
                set(end_length 2)
                string(APPEND out " ")
            endif()
            if(end EQUAL -1)
                if(two STREQUAL "/*")
                    message(FATAL_ERROR "${arg_SOURCE}: comment without its end")
                endif()
                set(position ${length})
            else()
                math(EXPR position "${position} + ${end} + ${end_length}")
            endif()
        elseif(one STREQUAL "\"")
            string(REGEX MATCH "[A-Za-z0-9_]$" prefix "${out}")
            if(prefix)
                message(FATAL_ERROR "${arg_SOURCE}: raw or prefixed string literal")
            endif()
            string(APPEND out "\"")
            math(EXPR position "${position} + 1")
            set(run "")
            while(TRUE)
                if(NOT position LESS length)
                    message(FATAL_ERROR "${arg_SOURCE}: string literal without its end")
                endif()
                string(SUBSTRING "${text}" ${position} 1 c)
                if(c STREQUAL "\"" OR c STREQUAL "\\")
                    if(NOT run STREQUAL "")
                        string(APPEND runs "${run}\n")
                        string(APPEND out "@RUN${run_count}@")
                        math(EXPR run_count "${run_count} + 1")
                        set(run "")
                    endif()
                    if(c STREQUAL "\"")
                        string(APPEND out "\"")
                        math(EXPR position "${position} + 1")
                        break()
                    endif()
                    # \x and its hex digits, up to three octal digits, or one character.
                    string(SUBSTRING "${text}" ${position} 12 ahead)
                    if(NOT ahead MATCHES "^(\\\\x[0-9A-Fa-f]+|\\\\[0-7][0-7]?[0-7]?|\\\\[^\n])")
                        message(FATAL_ERROR "${arg_SOURCE}: bad escape in a string literal")
                    endif()
                    string(APPEND out "${CMAKE_MATCH_1}")
                    string(LENGTH "${CMAKE_MATCH_1}" escape_length)
                    math(EXPR position "${position} + ${escape_length}")
                elseif(c STREQUAL "\n")
                    message(FATAL_ERROR "${arg_SOURCE}: line end inside a string literal")
                else()
                    string(APPEND run "${c}")
                    math(EXPR position "${position} + 1")
                endif()
            endwhile()
        elseif(one STREQUAL "'")
            string(SUBSTRING "${text}" ${position} 8 ahead)
            if(NOT ahead MATCHES "^('([^'\\\\\n]|\\\\[^\n])[^']*')")
                message(FATAL_ERROR "${arg_SOURCE}: bad character literal")
            endif()
            string(APPEND out "${CMAKE_MATCH_1}")
            string(LENGTH "${CMAKE_MATCH_1}" literal_length)
            math(EXPR position "${position} + ${literal_length}")
        else()
            string(APPEND out "${one}")
            math(EXPR position "${position} + 1")
        endif()
    endwhile()
    string(REGEX MATCH "[^\t\n\r -~]" stray "${out}")
    if(NOT stray STREQUAL "")
        message(FATAL_ERROR "${arg_SOURCE}: text other than ASCII outside a string literal")
    endif()

    # Convert all runs at once; the CP932 bytes come back as hex, one run a line.
    get_filename_component(work "${arg_CP932}" DIRECTORY)
    file(MAKE_DIRECTORY "${work}")
    file(WRITE "${work}/console_text_runs.utf8" "${runs}")
    execute_process(COMMAND "${ICONV_PROGRAM}" -f UTF-8 -t CP932
                    INPUT_FILE "${work}/console_text_runs.utf8"
                    OUTPUT_FILE "${work}/console_text_runs.cp932"
                    ERROR_VARIABLE iconv_error RESULT_VARIABLE iconv_status)
    if(NOT iconv_status EQUAL 0)
        message(FATAL_ERROR "${arg_SOURCE}: iconv cannot convert the console text to CP932: "
                            "${iconv_error}")
    endif()
    file(READ "${work}/console_text_runs.cp932" hex HEX)
    file(REMOVE "${work}/console_text_runs.utf8" "${work}/console_text_runs.cp932")

    string(LENGTH "${hex}" hex_length)
    set(index 0)
    set(spelling "")
    set(after_hex_escape FALSE)
    set(offset 0)
    while(offset LESS hex_length)
        string(SUBSTRING "${hex}" ${offset} 2 byte)
        math(EXPR offset "${offset} + 2")
        if(byte STREQUAL "0a")
            string(REPLACE "@RUN${index}@" "${spelling}" out "${out}")
            math(EXPR index "${index} + 1")
            set(spelling "")
            set(after_hex_escape FALSE)
            continue()
        endif()
        math(EXPR value "0x${byte}")
        if(value GREATER_EQUAL 32 AND value LESS 127 AND NOT byte STREQUAL "22"
           AND NOT byte STREQUAL "5c" AND NOT byte STREQUAL "3f")
            string(ASCII ${value} character)
            if(after_hex_escape AND character MATCHES "[0-9A-Fa-f]")
                string(APPEND spelling "\" \"")
            endif()
            string(APPEND spelling "${character}")
            set(after_hex_escape FALSE)
        else()
            string(APPEND spelling "\\x${byte}")
            set(after_hex_escape TRUE)
        endif()
    endwhile()
    if(NOT index EQUAL run_count)
        message(FATAL_ERROR "${arg_SOURCE}: iconv gave ${index} texts for ${run_count}")
    endif()

    string(REGEX REPLACE "\n[ \t]*\n([ \t]*\n)+" "\n\n" out "${out}")
    _console_text_write("${arg_CP932}"
        "// Generated from ${arg_SOURCE}: its texts as CP932 bytes.\n${out}")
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
