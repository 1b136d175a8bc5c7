# The part the Linux cross toolchains share, for the target named by `triple` and
# CMAKE_SYSTEM_PROCESSOR, with `qemu` the name of its qemu-user emulator: Debian's
# cross GCC, the target's files from /usr/${triple}, static executables, which
# qemu-user (CMAKE_CROSSCOMPILING_EMULATOR, when installed) runs without the
# target's libraries.
set(CMAKE_SYSTEM_NAME Linux)

# A missing compiler stops here, named (a later error would blame the build tool).
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ ${triple}-g++-12)
# GoogleTest's project enables C as well.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc ${triple}-gcc-12)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
    message(FATAL_ERROR "This cross build needs ${triple}-g++ and ${triple}-gcc, which are not "
                        "installed (Debian: apt install g++-${triple})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QEMU_PROGRAM NAMES ${qemu} ${qemu}-static)
if(QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM} -L /usr/${triple})
endif()
