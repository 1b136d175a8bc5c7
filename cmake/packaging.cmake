# CPack: a Debian package from a Linux build, a zip from the Windows build.
# The version is the project's (project(VERSION) in CMakeLists.txt), the one
# that --version prints and the manuals state.
#
#   cmake --build build && (cd build && cpack)                   # build/ripple-spectrum_<version>_<arch>.deb
#   cmake --build build-windows && (cd build-windows && cpack)   # build-windows/ripple-spectrum-<version>-win64.zip
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ripple_spectrum")
# The project, not a person, maintains the package.
set(CPACK_PACKAGE_CONTACT "ripple-spectrum project <maintainers@users.noreply.c-seed-83517186.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exact power spectra of 8-bit PGM images, and a test grating")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small console programs for 8-bit raw PGM (P5) grey-scale images.
powerspec reads an image and writes its centred power spectrum as a PGM image,
on a linear or a logarithmic scale; it takes any rectangle up to 1280 x 1280,
can apply a Hann window first and can write the radially averaged power
spectrum as CSV. ripplegen writes a fixed 256 x 256 sinusoidal test grating.
Both talk Japanese on the console (UTF-8 or code page 932, as the locale
says), take the file names as
arguments or ask for them, and give the same output bytes on every platform:
they use their own correctly rounded sine, cosine and logarithm.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The files' times in a package: SOURCE_DATE_EPOCH, or the commit's date.
find_package(Git QUIET)
set(CPACK_RIPPLE_SPECTRUM_GIT "${GIT_EXECUTABLE}")
set(CPACK_RIPPLE_SPECTRUM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project_config.cmake)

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

    # The copyright file (machine-readable, from LICENSE) and the Debian change log
    # (from CHANGELOG.md, gzip'd without name or time), written at build time.
    set(debian_doc ${PROJECT_BINARY_DIR}/debian_doc)
    find_program(GZIP_PROGRAM gzip)
    if(GZIP_PROGRAM)
        add_custom_command(
            OUTPUT ${debian_doc}/copyright ${debian_doc}/changelog.gz
            COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
                    -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DPACKAGE=${PACKAGE_NAME}
                    -DMAINTAINER=${CPACK_PACKAGE_CONTACT} -DCOPYRIGHT_OUT=${debian_doc}/copyright
                    -DCHANGELOG_OUT=${debian_doc}/changelog
                    -P ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake
            COMMAND ${GZIP_PROGRAM} -9nf ${debian_doc}/changelog
            DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                    ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake
            VERBATIM)
        add_custom_target(debian_doc ALL DEPENDS ${debian_doc}/copyright ${debian_doc}/changelog.gz)
        install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz DESTINATION ${doc_destination})
    else()
        message(STATUS "gzip not found: the package lacks its copyright file and change log (install gzip)")
    endif()

    # Static linking is a choice, which lintian would report as an error: the
    # override says why.
    if(STATIC_PROGRAMS)
        set(override "# A run of either program lasts milliseconds, so the start-up of shared\n")
        string(APPEND override "# libraries would show; linked statically, the package depends on no other.\n")
        foreach(program ripplegen powerspec)
            string(APPEND override "${PACKAGE_NAME}: statically-linked-binary [usr/bin/${program}]\n")
        endforeach()
        file(WRITE ${PROJECT_BINARY_DIR}/lintian/${PACKAGE_NAME} "${override}")
        install(FILES ${PROJECT_BINARY_DIR}/lintian/${PACKAGE_NAME}
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
    endif()

    # A stripped install (cpack, cmake --install --strip) drops the compiler's
    # .comment section too, as Debian's own packages do.
    if(CMAKE_OBJCOPY)
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                foreach(program ripplegen powerspec)
                    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program_destination}/\${program}\"
                                    COMMAND_ERROR_IS_FATAL ANY)
                endforeach()
            endif()")
    endif()
endif()

include(CPack)
