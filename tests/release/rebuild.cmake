# SPDX-License-Identifier: MIT
#
# Builds the project and packs it again, as another builder would: from a
# copy of its sources in another folder, every file's time new, an hour
# later by the clock (faketime), in another time zone and under the umask
# 002 (a Debian user's with a group of their own). The release checks then
# compare what the two builds made (check_reproducible.cmake). The copy
# stays on the same file system: CPack counts the size of directories into
# a .deb's Installed-Size, which differs between file systems (tmpfs, ext4).
#
#   cmake -DSOURCE=<project> -DBINARY=<its build> -DCOPY=<new folder>
#         -DFAKETIME=<faketime> "-DCONFIGURE=<-Dvar=value;...>" -P rebuild.cmake
#
# The copy leaves out .git, folders named build and BINARY, wherever it
# lies; the build made again is COPY/source/build.

cmake_minimum_required(VERSION 3.25)

if(NOT FAKETIME OR NOT EXISTS "${FAKETIME}")
  message(FATAL_ERROR "rebuild.cmake: faketime was not found: install faketime")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

file(REMOVE_RECURSE "${COPY}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" binary_pattern "${BINARY}")
file(COPY "${SOURCE}/" DESTINATION "${COPY}/source"
  PATTERN .git EXCLUDE
  PATTERN build EXCLUDE
  REGEX "^${binary_pattern}$" EXCLUDE)
file(GLOB_RECURSE copied "${COPY}/source/*")
file(TOUCH_NOCREATE ${copied})

set(later ${CMAKE_COMMAND} -E env TZ=Asia/Seoul FAKETIME_DONT_FAKE_MONOTONIC=1 ${FAKETIME} -f +1h
  /bin/sh -c [[umask 002 && exec "$@"]] rebuild)
set(build "${COPY}/source/build")
run_or_fail(ignored ${later} ${CMAKE_COMMAND} -S "${COPY}/source" -B "${build}" ${CONFIGURE}
  -DABSVAL_BUILD_TESTS=OFF -DABSVAL_BUILD_BENCH=OFF)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run_or_fail(ignored ${later} ${CMAKE_COMMAND} --build "${build}" --parallel ${cores})
run_or_fail(ignored ${later} ${CMAKE_COMMAND} -E chdir "${build}" ${CMAKE_CPACK_COMMAND})
message(STATUS "built and packed again in ${build}, an hour later by the clock, in Seoul's time zone, under the umask 002")
