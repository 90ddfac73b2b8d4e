# SPDX-License-Identifier: MIT
#
# Checks that the .deb is the same bytes when the project is built again from
# a copy of its sources in another folder. The copy stays on the same file
# system: CPack counts the size of directories into Installed-Size, and a
# directory's size differs between file systems (tmpfs, ext4).
#
#   cmake -DSOURCE=<project> -DCOPY=<new folder> -DDEB=<the .deb made>
#         "-DCONFIGURE=<-Dvar=value;...>" -P check_reproducible.cmake
#
# Only builds with SOURCE_DATE_EPOCH set are reproducible (it fixes every
# time stamp); without it the check is skipped.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message("skipped: SOURCE_DATE_EPOCH is not set, so no build is reproducible")
  return()
endif()
if(NOT EXISTS "${DEB}")
  message(FATAL_ERROR "${DEB}: no such package; pack it first (the package step of the workflow)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

file(REMOVE_RECURSE "${COPY}")
file(COPY "${SOURCE}/" DESTINATION "${COPY}/source"
  PATTERN .git EXCLUDE
  PATTERN build EXCLUDE)
set(build "${COPY}/source/build")
run_or_fail(ignored ${CMAKE_COMMAND} -S "${COPY}/source" -B "${build}" ${CONFIGURE}
  -DABSVAL_BUILD_TESTS=OFF -DABSVAL_BUILD_BENCH=OFF)
run_or_fail(ignored ${CMAKE_COMMAND} --build "${build}")
run_or_fail(ignored ${CMAKE_COMMAND} -E chdir "${build}" ${CMAKE_CPACK_COMMAND} -G DEB)

cmake_path(GET DEB FILENAME name)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DEB}" "${build}/${name}"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${DEB} and the same package built from ${COPY}/source differ")
endif()
file(REMOVE_RECURSE "${COPY}")
message(STATUS "${name} is the same bytes when built from another folder")
