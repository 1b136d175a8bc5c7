# The configure-time checks of cmake/build_checks.cmake on a table of compilers
# and flags, each case in a cmake process of its own (a refusal ends it):
#   cmake -DSOURCE_DIR=<project> -P tests/build_checks_test.cmake
# With CXX_COMPILER, GENERATOR and BINARY_DIR it also configures the project itself with
# CXXFLAGS=-ffast-math in the environment, which must stop with the message.

if(DEFINED CHECK)
    # One case: the variables are set on the command line.
    include(${SOURCE_DIR}/cmake/build_checks.cmake)
    cmake_language(CALL ${CHECK})
    return()
endif()

# check_case(NAME EXPECT <accepted|refusal text> CHECK <function> [ENV <VAR=value>...]
#            [DEFINE <VAR=value>...])
function(check_case name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPECT;CHECK" "ENV;DEFINE")
    set(defines "")
    foreach(define IN LISTS arg_DEFINE)
        list(APPEND defines "-D${define}")
    endforeach()
    # A clean environment for the flags, so that the caller's own CXXFLAGS do
    # not decide a case.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS ${arg_ENV}
                ${CMAKE_COMMAND} ${defines} -DCHECK=${arg_CHECK} -DSOURCE_DIR=${SOURCE_DIR}
                -P ${CMAKE_CURRENT_LIST_FILE}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
    if(arg_EXPECT STREQUAL "accepted")
        if(NOT status EQUAL 0)
            message(SEND_ERROR "${name}: refused, should be accepted: ${output}")
        endif()
    elseif(status EQUAL 0)
        message(SEND_ERROR "${name}: accepted, should be refused with \"${arg_EXPECT}\"")
    else()
        string(FIND "${output}" "${arg_EXPECT}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${name}: refused without \"${arg_EXPECT}\": ${output}")
        endif()
    endif()
endfunction()

set(why "the output bytes depend on the IEEE rounding of every floating-point operation")
set(compiler require_supported_compiler)
set(flags refuse_inexact_floating_point_flags)

check_case("GCC 12" EXPECT accepted CHECK ${compiler}
           DEFINE CMAKE_CXX_COMPILER_ID=GNU CMAKE_CXX_COMPILER_VERSION=12.2.0)
check_case("GCC 11" EXPECT "GCC 11.3.0 is too old: this project needs GCC 12 or later"
           CHECK ${compiler} DEFINE CMAKE_CXX_COMPILER_ID=GNU CMAKE_CXX_COMPILER_VERSION=11.3.0)
check_case("MinGW-w64 GCC 11" EXPECT "MinGW-w64 GCC 11.4.0 is too old" CHECK ${compiler}
           DEFINE CMAKE_CXX_COMPILER_ID=GNU CMAKE_CXX_COMPILER_VERSION=11.4.0 MINGW=1)
check_case("MinGW-w64 GCC 12" EXPECT accepted CHECK ${compiler}
           DEFINE CMAKE_CXX_COMPILER_ID=GNU CMAKE_CXX_COMPILER_VERSION=12.0.1 MINGW=1)
check_case("Clang 14" EXPECT accepted CHECK ${compiler}
           DEFINE CMAKE_CXX_COMPILER_ID=Clang CMAKE_CXX_COMPILER_VERSION=14.0.6)
check_case("Clang 13" EXPECT "Clang 13.0.1 is too old: this project needs Clang 14 or later"
           CHECK ${compiler} DEFINE CMAKE_CXX_COMPILER_ID=Clang CMAKE_CXX_COMPILER_VERSION=13.0.1)
check_case("Intel" EXPECT "The C++ compiler IntelLLVM 2024.0.0 is not supported" CHECK ${compiler}
           DEFINE CMAKE_CXX_COMPILER_ID=IntelLLVM CMAKE_CXX_COMPILER_VERSION=2024.0.0)

check_case("no flags" EXPECT accepted CHECK ${flags})
check_case("the project's own flags" EXPECT accepted CHECK ${flags}
           DEFINE "CMAKE_CXX_FLAGS=-O2 -fno-fast-math -ffp-contract=off -fdenormal-fp-math=ieee"
                  "CMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" "CMAKE_EXE_LINKER_FLAGS=-static")
check_case("-ffast-math in CMAKE_CXX_FLAGS" EXPECT "-ffast-math in CMAKE_CXX_FLAGS is refused: ${why}"
           CHECK ${flags} DEFINE "CMAKE_CXX_FLAGS=-O2 -ffast-math")
check_case("-Ofast for Release" EXPECT "-Ofast in CMAKE_CXX_FLAGS_RELEASE is refused" CHECK ${flags}
           DEFINE "CMAKE_CXX_FLAGS_RELEASE=-Ofast -DNDEBUG")
check_case("-ffast-math for a configuration of its own" EXPECT "in CMAKE_CXX_FLAGS_PROFILE"
           CHECK ${flags} DEFINE CMAKE_BUILD_TYPE=Profile CMAKE_CXX_FLAGS_PROFILE=-ffast-math)
check_case("-funsafe-math-optimizations in CXXFLAGS"
           EXPECT "-funsafe-math-optimizations in the environment's CXXFLAGS is refused"
           CHECK ${flags} ENV "CXXFLAGS=-g -funsafe-math-optimizations")
check_case("-ffast-math in LDFLAGS" EXPECT "-ffast-math in the environment's LDFLAGS" CHECK ${flags}
           ENV LDFLAGS=-ffast-math)
check_case("-ffast-math at link" EXPECT "-ffast-math in CMAKE_EXE_LINKER_FLAGS" CHECK ${flags}
           DEFINE "CMAKE_EXE_LINKER_FLAGS=-static -ffast-math")
check_case("-ffast-math at link for Debug" EXPECT "in CMAKE_EXE_LINKER_FLAGS_DEBUG" CHECK ${flags}
           DEFINE CMAKE_EXE_LINKER_FLAGS_DEBUG=-ffast-math)
check_case("crtfastmath.o named" EXPECT "crtfastmath.o in CMAKE_EXE_LINKER_FLAGS" CHECK ${flags}
           DEFINE "CMAKE_EXE_LINKER_FLAGS=-Wl,/usr/lib/gcc/x86_64-linux-gnu/12/crtfastmath.o")
check_case("-ffinite-math-only" EXPECT "-ffinite-math-only in CMAKE_CXX_FLAGS" CHECK ${flags}
           DEFINE "CMAKE_CXX_FLAGS=-ffinite-math-only")
check_case("contraction" EXPECT "-ffp-contract=fast in CMAKE_CXX_FLAGS" CHECK ${flags}
           DEFINE "CMAKE_CXX_FLAGS=-ffp-contract=fast")
check_case("clang's fast model" EXPECT "-ffp-model=fast in CMAKE_CXX_FLAGS_MINSIZEREL"
           CHECK ${flags} DEFINE "CMAKE_CXX_FLAGS_MINSIZEREL=-Os -ffp-model=fast")
check_case("flush to zero by clang" EXPECT "-fdenormal-fp-math=preserve-sign in CMAKE_CXX_FLAGS"
           CHECK ${flags} DEFINE "CMAKE_CXX_FLAGS=-fdenormal-fp-math=preserve-sign")
check_case("in the compiler's command" EXPECT "-ffast-math in CMAKE_CXX_COMPILER_ARG1"
           CHECK ${flags} DEFINE "CMAKE_CXX_COMPILER_ARG1= -ffast-math")

# The project itself refuses, before anything is built.
if(DEFINED CXX_COMPILER AND DEFINED GENERATOR AND DEFINED BINARY_DIR)
    file(REMOVE_RECURSE ${BINARY_DIR})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env CXXFLAGS=-ffast-math --unset=LDFLAGS
                ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DBUILD_TESTING=OFF
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
    string(FIND "${output}" "-ffast-math in CMAKE_CXX_FLAGS is refused: ${why}" at)
    if(status EQUAL 0 OR at EQUAL -1)
        message(SEND_ERROR "configuring with CXXFLAGS=-ffast-math was not refused: ${output}")
    endif()
    file(REMOVE_RECURSE ${BINARY_DIR})
endif()
