# The version that --version prints (project(VERSION)) is that of the newest
# versioned section of CHANGELOG.md; items under "Unreleased" wait for the next
# version.
file(STRINGS "${CHANGELOG}" headings REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
list(GET headings 0 newest)
string(REGEX REPLACE "^## \\[([0-9.]+)\\].*" "\\1" newest_version "${newest}")
if(NOT newest_version STREQUAL VERSION)
    message(FATAL_ERROR "project(VERSION) is ${VERSION}, the newest section of "
                        "${CHANGELOG} is ${newest_version}")
endif()
