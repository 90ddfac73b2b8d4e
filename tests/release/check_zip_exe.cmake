# SPDX-License-Identifier: MIT
#
# Checks the absval.exe that the zip ships: stripped of its symbols, and
# hardened as tests/check_windows_exe.cmake requires.
#
#   cmake -DARCHIVE=<file.zip> -DOBJDUMP=<objdump for PE> -P check_zip_exe.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${ARCHIVE}")
  message(FATAL_ERROR "${ARCHIVE}: no such archive; pack it first (the package step of the workflow)")
endif()
string(RANDOM LENGTH 8 token)
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/zip-${token}")
file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${unpacked}")
file(GLOB EXE "${unpacked}/*/absval.exe")
if(NOT EXE)
  message(FATAL_ERROR "${ARCHIVE} holds no */absval.exe")
endif()

execute_process(COMMAND ${OBJDUMP} --syms "${EXE}" OUTPUT_VARIABLE symbols
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "no symbols")
  message(FATAL_ERROR "the absval.exe in ${ARCHIVE} is not stripped")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../check_windows_exe.cmake)
file(REMOVE_RECURSE "${unpacked}")
message(STATUS "the absval.exe in ${ARCHIVE} is stripped")
