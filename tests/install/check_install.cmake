# Installs the build into a fresh prefix of its own, so that runs at once in
# one build directory never meet; checks that exactly the program, its
# compressed manual page, the licence and the description of the file layouts
# are installed, and runs the installed program on a small observation file,
# comparing its output with the expected file.
# Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DGZIP=... -P check_install.cmake
execute_process(COMMAND mktemp -d "${BUILD_DIR}/install-test.XXXXXX"
                RESULT_VARIABLE status OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make a directory to install into: ${status}")
endif()

# Ends the check with the message, the prefix removed.
macro(fail)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR ${ARGV})
endmacro()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  fail("cmake --install failed: ${status}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
set(expected bin/quavlet share/doc/quavlet/LICENSE share/doc/quavlet/file-formats.md
             share/man/man1/quavlet.1.gz)
if(NOT installed STREQUAL expected)
  fail("installed: ${installed}; expected: ${expected}")
endif()

foreach(pair "share/doc/quavlet/LICENSE=LICENSE"
             "share/doc/quavlet/file-formats.md=docs/file-formats.md")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed_file)
  list(GET pair 1 source_file)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${prefix}/${installed_file}"
                          "${SOURCE_DIR}/${source_file}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    fail("${installed_file} is not ${source_file}")
  endif()
endforeach()

execute_process(COMMAND "${GZIP}" -dc "${prefix}/share/man/man1/quavlet.1.gz"
                RESULT_VARIABLE status OUTPUT_VARIABLE page)
file(READ "${SOURCE_DIR}/docs/quavlet.1" source_page)
if(NOT status EQUAL 0 OR NOT page STREQUAL source_page)
  fail("share/man/man1/quavlet.1.gz is not docs/quavlet.1 compressed: ${status}")
endif()

execute_process(
  COMMAND "${prefix}/bin/quavlet" "${SOURCE_DIR}/tests/e2e/data/common_x.dat" "${prefix}/out.dat"
          0.1 0.001 LOC_X ADD_SD
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  fail("installed quavlet failed: status ${status}, output '${out}', errors '${err}'")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${prefix}/out.dat"
                        "${SOURCE_DIR}/tests/e2e/expected/common_x.sd.out"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  fail("the installed quavlet wrote a different file")
endif()
file(REMOVE_RECURSE "${prefix}")
message(STATUS "installed quavlet, its manual page, its licence and the file layouts work")
