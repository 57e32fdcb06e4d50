# Installs the tool, stripped as the package is, into a fresh folder and fails when any
# installed file still names the build tree: a program that looks for its modules there
# would load whatever someone plants in that folder.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P installed_paths_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    --component tool --strip RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "the install into ${PREFIX} failed")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${PREFIX}/*")
list(LENGTH installed count)
if(count EQUAL 0)
    message(FATAL_ERROR "nothing was installed")
endif()
# Qt keeps its string literals as UTF-16, so both forms are read.
foreach(file IN LISTS installed)
    foreach(encoding UTF-8 UTF-16LE)
        file(STRINGS "${file}" lines ENCODING ${encoding})
        foreach(line IN LISTS lines)
            string(FIND "${line}" "${BUILD_DIR}" at)
            if(NOT at EQUAL -1)
                message(FATAL_ERROR "${file} names the build tree (as ${encoding} text)")
            endif()
        endforeach()
    endforeach()
endforeach()
message(STATUS "${count} installed files, none names ${BUILD_DIR}")
file(REMOVE_RECURSE "${PREFIX}")
