# Installs the build into a fresh prefix and runs the installed program on a
# small observation file, comparing its output with the expected file.
# Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -P check_install.cmake
set(prefix "${BUILD_DIR}/install-test")
file(REMOVE_RECURSE "${prefix}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(installed bin/quavlet share/man/man1/quavlet.1)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

execute_process(
  COMMAND "${prefix}/bin/quavlet" "${SOURCE_DIR}/tests/e2e/data/common_x.dat" "${prefix}/out.dat"
          0.1 0.001 LOC_X ADD_SD
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed quavlet failed: status ${status}, output '${out}', errors '${err}'")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${prefix}/out.dat"
                        "${SOURCE_DIR}/tests/e2e/expected/common_x.sd.out"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the installed quavlet wrote a different file")
endif()
file(REMOVE_RECURSE "${prefix}")
message(STATUS "installed quavlet and its manual page work")
