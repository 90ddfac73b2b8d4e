# SPDX-License-Identifier: MIT
#
# Checks that a release archive (.tar.xz, .zip) holds exactly the files it
# should, all in one top folder named after the archive, every entry owned
# by 0:0 and of mode 644, or 755 for a folder or a program, whoever packed it.
#
#   cmake -DARCHIVE=<file> "-DFILES=<path;path...>" -P check_archive.cmake
#
# FILES are the paths inside the top folder.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expect_files.cmake)

if(NOT EXISTS "${ARCHIVE}")
  message(FATAL_ERROR "${ARCHIVE}: no such archive; pack it first (the package step of the workflow)")
endif()
cmake_path(GET ARCHIVE FILENAME top)
string(REGEX REPLACE "\\.(tar\\.xz|zip)$" "" top "${top}")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${ARCHIVE}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ARCHIVE}: cannot be read")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf "${ARCHIVE}"
  OUTPUT_VARIABLE verbose COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${verbose}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x) +[0-9]+ +0 +0 ")
    fail("an entry not owned by 0:0 with mode 644 or 755: ${line}")
  endif()
endforeach()
set(held "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "/$")
    continue()
  endif()
  if(NOT entry MATCHES "^${top}/(.+)$")
    fail("${entry} lies outside the folder ${top}/")
    continue()
  endif()
  list(APPEND held "${CMAKE_MATCH_1}")
endforeach()
expect_files(held FILES)
stop_on_failures("${ARCHIVE}")
message(STATUS "${ARCHIVE} holds ${top}/ with exactly the files it should")
