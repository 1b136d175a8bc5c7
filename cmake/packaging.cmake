# CPack: a Debian package from a Linux build, a zip from the Windows build.
# The version is the project's (project(VERSION) in CMakeLists.txt), the one
# that --version prints and the manuals state.
#
#   cmake --build build && (cd build && cpack)                   # build/ripple-spectrum_<version>_<arch>.deb
#   cmake --build build-windows && (cd build-windows && cpack)   # build-windows/ripple-spectrum-<version>-win64.zip
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ripple_spectrum")
set(CPACK_PACKAGE_CONTACT "Seed 83517186 maintainers <maintainers@users.noreply.c-seed-83517186.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exact power spectra of 8-bit PGM images, and a test grating")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console programs for 8-bit raw PGM (P5) grey-scale images.
powerspec reads an image and writes its centred power spectrum as a PGM image,
on a linear or a logarithmic scale; it takes any rectangle up to 1280 x 1280,
can apply a Hann window first and can write the radially averaged power
spectrum as CSV. ripplegen writes a fixed 256 x 256 sinusoidal test grating.
Both talk Japanese on the console (code page 932), take the file names as
arguments or ask for them, and give the same output bytes on every platform:
they use their own correctly rounded sine, cosine and logarithm.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # CPack asks dpkg for the architecture, which is the host's: a cross
    # build's package is of its target's.
    if(CMAKE_CROSSCOMPILING)
        set(debian_architectures aarch64=arm64 arm=armhf s390x=s390x)
        foreach(pair IN LISTS debian_architectures)
            string(REPLACE "=" ";" pair "${pair}")
            list(GET pair 0 processor)
            list(GET pair 1 architecture)
            if(CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
                set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
            endif()
        endforeach()
    endif()
    # Static programs depend on nothing; dynamic ones get their libraries'
    # packages from dpkg-shlibdeps.
    if(NOT STATIC_PROGRAMS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
endif()

include(CPack)
