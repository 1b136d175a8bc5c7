# Linux s390x (64-bit, big-endian) from Linux x86-64 with GCC
# (Debian: g++-s390x-linux-gnu).
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
# The executables link statically, so qemu-user (CMAKE_CROSSCOMPILING_EMULATOR,
# when installed) runs them without the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(triple s390x-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ ${triple}-g++-12 REQUIRED)
# GoogleTest's project enables C as well.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc ${triple}-gcc-12 REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QEMU_S390X_PROGRAM NAMES qemu-s390x qemu-s390x-static)
if(QEMU_S390X_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_S390X_PROGRAM} -L /usr/${triple})
endif()
