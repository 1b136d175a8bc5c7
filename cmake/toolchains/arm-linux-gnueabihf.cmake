# Linux armhf (32-bit ARM, hardware floating point) from Linux x86-64 with GCC
# (Debian: g++-arm-linux-gnueabihf).
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabihf)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
