# Windows x86-64 from Linux with MinGW-w64 GCC (Debian: g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
# The programs and tests link statically, so they need no DLLs; Wine runs them
# (CMAKE_CROSSCOMPILING_EMULATOR) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triple x86_64-w64-mingw32)
# A missing compiler stops here, named (a later error would blame the build tool).
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-posix ${triple}-g++)
# GoogleTest's project enables C as well.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-posix ${triple}-gcc)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
    message(FATAL_ERROR "The Windows build needs MinGW-w64 GCC (${triple}-g++-posix and "
                        "${triple}-gcc-posix), which is not installed (Debian: apt install "
                        "g++-mingw-w64-x86-64-posix)")
endif()
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)

# Everything static (libstdc++, libgcc, winpthread): the executables run alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(WINE_PROGRAM NAMES wine64 wine)
if(WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
