# Linux aarch64 from Linux x86-64 with GCC (Debian: g++-aarch64-linux-gnu).
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# The executables link statically, so qemu-user (CMAKE_CROSSCOMPILING_EMULATOR,
# when installed) runs them without the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ ${triple}-g++-12 REQUIRED)
# GoogleTest's project enables C as well.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc ${triple}-gcc-12 REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QEMU_AARCH64_PROGRAM NAMES qemu-aarch64 qemu-aarch64-static)
if(QEMU_AARCH64_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64_PROGRAM} -L /usr/${triple})
endif()
