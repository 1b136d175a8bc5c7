# Checks at configure time of what the build itself could break: the compiler
# and the flags given to it. Both stop the configuration with a message.

# The supported compilers and their lowest versions (C++20, the vector extensions
# of transform/lanes.h, -ffp-contract=off).
set(SUPPORTED_COMPILERS "GCC 12, Clang 14 and MinGW-w64 GCC 12, or later versions")

# require_supported_compiler(): stops unless CMAKE_CXX_COMPILER_ID and
# CMAKE_CXX_COMPILER_VERSION name a supported compiler.
function(require_supported_compiler)
    set(id "${CMAKE_CXX_COMPILER_ID}")
    set(version "${CMAKE_CXX_COMPILER_VERSION}")
    if(id STREQUAL "GNU")
        set(minimum 12)
        set(name "GCC")
        if(MINGW OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
            set(name "MinGW-w64 GCC")
        endif()
    elseif(id STREQUAL "Clang")
        set(minimum 14)
        set(name "Clang")
    else()
        message(FATAL_ERROR "The C++ compiler ${id} ${version} is not supported: "
                            "this project builds with ${SUPPORTED_COMPILERS}.")
    endif()
    if(version VERSION_LESS minimum)
        message(FATAL_ERROR "${name} ${version} is too old: this project needs ${name} ${minimum} "
                            "or later (it builds with ${SUPPORTED_COMPILERS}). Choose another "
                            "compiler with -DCMAKE_CXX_COMPILER=... in a new build directory.")
    endif()
endfunction()

# Options that let the compiler reorder, contract or approximate floating-point
# operations, assume no NaN, infinity or signed zero, or link start-up code that
# flushes subnormal numbers to zero (crtfastmath.o; -mpc32/-mpc64 lower the x87
# precision in the same way).
set(INEXACT_FLOATING_POINT_OPTIONS
    "-ffast-math" "-Ofast" "-funsafe-math-optimizations" "-fassociative-math"
    "-freciprocal-math" "-ffinite-math-only" "-fno-signed-zeros" "-fapprox-func"
    "-ffp-model=fast" "-ffp-model=aggressive" "-ffp-contract=fast" "-ffp-contract=on"
    "-ffp-contract=fast-honor-pragmas" "-fcx-limited-range" "-fcx-fortran-rules"
    "-fdenormal-fp-math=[a-z,-]*(preserve-sign|positive-zero)[a-z,-]*" "-mdaz-ftz" "-mpc32" "-mpc64" "[^ ]*crtfastmath[.]o")

# refuse_inexact_floating_point_flags(): stops when a compile or link flag of the
# build (the cache variables of every configuration, and CXXFLAGS and LDFLAGS of
# the environment, which CMake takes in on the first configuration)
# holds one of INEXACT_FLOATING_POINT_OPTIONS.
function(refuse_inexact_floating_point_flags)
    set(configurations DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    foreach(configuration IN LISTS CMAKE_BUILD_TYPE CMAKE_CONFIGURATION_TYPES)
        string(TOUPPER "${configuration}" configuration)
        list(APPEND configurations ${configuration})
    endforeach()
    list(REMOVE_DUPLICATES configurations)
    set(variables CMAKE_CXX_FLAGS CMAKE_CXX_COMPILER_ARG1 CMAKE_EXE_LINKER_FLAGS
                  CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS CMAKE_CXX_STANDARD_LIBRARIES)
    foreach(configuration IN LISTS configurations)
        list(APPEND variables CMAKE_CXX_FLAGS_${configuration}
             CMAKE_EXE_LINKER_FLAGS_${configuration} CMAKE_SHARED_LINKER_FLAGS_${configuration}
             CMAKE_MODULE_LINKER_FLAGS_${configuration})
    endforeach()
    set(places "")
    foreach(variable IN LISTS variables)
        list(APPEND places "${variable}")
        set(value_${variable} "${${variable}}")
    endforeach()
    foreach(variable CXXFLAGS LDFLAGS)
        list(APPEND places "ENV_${variable}")
        set(value_ENV_${variable} "$ENV{${variable}}")
    endforeach()

    list(JOIN INEXACT_FLOATING_POINT_OPTIONS "|" options)
    foreach(place IN LISTS places)
        # Flags are separated by blanks; a flag may also come quoted or within
        # -Wl,... or -Xlinker.
        string(REGEX MATCH "(^|[ \t\"',=])(${options})([ \t\"',]|$)" found " ${value_${place}} ")
        if(found)
            string(REGEX REPLACE "^[ \t\"',=]|[ \t\"',]$" "" flag "${found}")
            string(REGEX REPLACE "^ENV_(.*)" "the environment's \\1" where "${place}")
            message(FATAL_ERROR
                "${flag} in ${where} is refused: the output bytes depend on the IEEE rounding "
                "of every floating-point operation in its written order, which this option gives "
                "up (fast-math may also link start-up code that flushes subnormal numbers to "
                "zero). Remove it and configure again in a new build directory.")
        endif()
    endforeach()
endfunction()
