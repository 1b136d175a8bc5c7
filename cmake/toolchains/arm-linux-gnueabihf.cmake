# Linux armhf (32-bit ARM, hardware floating point) from Linux x86-64 with GCC
# (Debian: g++-arm-linux-gnueabihf).
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
# The executables link statically, so qemu-user (CMAKE_CROSSCOMPILING_EMULATOR,
# when installed) runs them without the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(triple arm-linux-gnueabihf)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ ${triple}-g++-12 REQUIRED)
# GoogleTest's project enables C as well.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc ${triple}-gcc-12 REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QEMU_ARM_PROGRAM NAMES qemu-arm qemu-arm-static)
if(QEMU_ARM_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_ARM_PROGRAM} -L /usr/${triple})
endif()
