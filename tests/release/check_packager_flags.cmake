# SPDX-License-Identifier: MIT
#
# Builds the project as a Debian packager would, with the flags that
# dpkg-buildflags exports (all hardening on), and checks that they are kept:
# on the compiler's and the linker's command lines they come first and the
# project's own flags after them, so that the project's -D_FORTIFY_SOURCE=3
# and -static-pie win. Then the whole suite (less these release checks) must
# pass on that build.
#
#   cmake -DSOURCE=<project> -DBINARY=<new build folder> -DDPKG_BUILDFLAGS=<tool>
#         "-DCONFIGURE=<-Dvar=value;...>" -DSTATIC=ON|OFF
#         -P check_packager_flags.cmake
#
# The command lines are recorded by a launcher put before the compiler and
# the linker, so the check reads what was run, whatever the build generator.

cmake_minimum_required(VERSION 3.25)

if(NOT DPKG_BUILDFLAGS OR NOT EXISTS "${DPKG_BUILDFLAGS}")
  message(FATAL_ERROR "check_packager_flags.cmake: dpkg-buildflags was not found: install dpkg-dev")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../failures.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${flags}
    WORKING_DIRECTORY "${SOURCE}"
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${flags} "${value}")
  set(ENV{${flags}} "${value}")
endforeach()

file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}")
set(log "${BINARY}/command-lines.log")
file(WRITE "${BINARY}/record" "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'${log}'\nexec \"$@\"\n")
file(CHMOD "${BINARY}/record" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

run_or_fail(ignored ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}" ${CONFIGURE}
  "-DCMAKE_CXX_COMPILER_LAUNCHER=${BINARY}/record"
  "-DCMAKE_CXX_LINKER_LAUNCHER=${BINARY}/record")
run_or_fail(ignored ${CMAKE_COMMAND} --build "${BINARY}")
run_or_fail(ignored ${CMAKE_CTEST_COMMAND} --test-dir "${BINARY}" --label-exclude release
  --parallel 2 --output-on-failure --no-tests=error)

file(STRINGS "${log}" lines)
set(compile "")
set(link "")
foreach(line IN LISTS lines)
  if(line MATCHES "/src/main\\.cpp( |$)")
    set(compile "${line}")
  elseif(line MATCHES " -o ([^ ]*/)?absval( |$)")
    set(link "${line}")
  endif()
endforeach()

string(FIND "${compile}" "${CPPFLAGS} ${CXXFLAGS} " at)
if(at EQUAL -1)
  fail("the compiler was not given CPPFLAGS and CXXFLAGS, in that order")
else()
  string(SUBSTRING "${compile}" ${at} -1 after)
  if(NOT after MATCHES " -D_FORTIFY_SOURCE=3( |$)")
    fail("the project's -D_FORTIFY_SOURCE=3 does not follow the packager's flags")
  endif()
endif()
string(FIND "${link}" "${LDFLAGS} " at)
if(at EQUAL -1)
  fail("the linker was not given LDFLAGS")
elseif(STATIC)
  string(SUBSTRING "${link}" ${at} -1 after)
  if(NOT after MATCHES " -static-pie( |$)")
    fail("the project's -static-pie does not follow the packager's LDFLAGS")
  endif()
endif()
stop_on_failures("the packager's flags" "compiled: ${compile}\nlinked: ${link}")
message(STATUS "dpkg-buildflags' flags come first, the project's after them, and the suite passes")
