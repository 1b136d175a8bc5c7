# Checks that a source file holds every table that a program prints, blanks and line breaks
# aside: the tables of the math against the program that computes them.
#
#   cmake -DPROGRAM=<print_tables> -DSOURCE=<correctly_rounded.cpp> -P check_tables.cmake
#
# The program prints its tables separated by blank lines, each with its declaration.

execute_process(COMMAND "${PROGRAM}" OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${status})")
endif()
file(READ "${SOURCE}" source)

# Semicolons would split the lists below; blanks and line breaks do not count.
string(REPLACE ";" "<semicolon>" printed "${printed}")
string(REGEX REPLACE "[ \t\r\n]" "" source "${source}")
string(REPLACE ";" "<semicolon>" source "${source}")
string(REGEX REPLACE "\n\n+" ";" tables "${printed}")

set(missing "")
foreach(table IN LISTS tables)
    string(REGEX REPLACE "[ \t\r\n]" "" tokens "${table}")
    string(FIND "${source}" "${tokens}" position)
    if(position EQUAL -1)
        string(REPLACE "<semicolon>" ";" table "${table}")
        string(APPEND missing "\n${table}\n")
    endif()
endforeach()
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "${SOURCE} does not hold these tables as printed by ${PROGRAM}:${missing}")
endif()
list(LENGTH tables count)
message(STATUS "${SOURCE}: all ${count} tables as printed")
