# Linux s390x (64-bit, big-endian) from Linux x86-64 with GCC
# (Debian: g++-s390x-linux-gnu).
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triple s390x-linux-gnu)
set(qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
