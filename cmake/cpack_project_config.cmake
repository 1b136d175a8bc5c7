# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it writes a package. Without
# SOURCE_DATE_EPOCH in the environment, the date of the checked-out commit
# becomes every file's time in the package, so that two builds of one commit
# give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_RIPPLE_SPECTRUM_GIT)
    execute_process(COMMAND "${CPACK_RIPPLE_SPECTRUM_GIT}" -C "${CPACK_RIPPLE_SPECTRUM_SOURCE_DIR}"
                            log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
endif()
