# SPDX-License-Identifier: MIT
#
# Runs absval once, as a user would, and checks what it writes and how it exits.
#
#   cmake -DABSVAL=<program> -DFACTS=<facts.json> [-DLAUNCHER=<cmd;args>] [-DARGS="<args>"]
#         -DINPUT=<input> [-DSHOWN=<n> -DABSOLUTE=<m>] [-DEOL=LF|CRLF]
#         [-DSTDOUT=<file>|closed] [-DSTATUS=<code>] [-DREST=<input>]
#         [-DMEMORY=<KiB>] -P run_absval.cmake
#
# INPUT and REST are written as in cases.txt, whose header says what each
# option means. When SHOWN and ABSOLUTE are given, standard output must be,
# byte for byte, the prompt and then the result line for those two numbers,
# ending in EOL. For REST a shell runs the program and then cat on one shared
# descriptor; for MEMORY a shell limits its address space (ulimit -v) and
# runs it. A closed stream, REST and MEMORY need a POSIX shell, /bin/sh; the
# notation is turned into bytes by bash.
#
# The texts it must write are the build's facts (FACTS, cmake/Facts.cmake),
# the bytes of expected_texts.cmake, written out apart from the program's
# source, so that a wrong byte there is caught here.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/failures.cmake)

foreach(required ABSVAL FACTS INPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_absval.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT DEFINED EOL)
  set(EOL LF)
endif()
find_program(BASH bash REQUIRED)

# Writes the bytes that the quoted notation stands for to the file `path`:
# each X{N} is written out N times here, and bash's printf %b turns the
# escapes into bytes, NUL among them. (The text goes through a file: one
# argument to a program may not be longer than 128 KiB.)
function(write_input notation path)
  if(NOT notation MATCHES "^\"(.*)\"$")
    message(FATAL_ERROR "input must stand between double quotes: ${notation}")
  endif()
  set(unread "${CMAKE_MATCH_1}")
  set(escapes "")
  while(NOT unread STREQUAL "")
    string(REGEX MATCH "^(\\\\x[0-9A-Fa-f][0-9A-Fa-f]|\\\\.|.)({([0-9]+)})?" token "${unread}")
    string(LENGTH "${token}" length)
    string(SUBSTRING "${unread}" ${length} -1 unread)
    if(CMAKE_MATCH_COUNT LESS 3)
      string(APPEND escapes "${CMAKE_MATCH_1}")
    else()
      string(REPEAT "${CMAKE_MATCH_1}" ${CMAKE_MATCH_3} repeated)
      string(APPEND escapes "${repeated}")
    endif()
  endwhile()
  file(WRITE "${path}.notation" "${escapes}")
  execute_process(COMMAND ${BASH} -c [[printf %b "$(<"$1")" >"$2"]] bash "${path}.notation" "${path}"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Fails the check when the bytes of `file` are not `expected` (hex), with both
# in spaced hex that a reader can compare: "c0 fd b4 ...".
function(expect_bytes what expected file)
  file(READ "${file}" actual HEX)
  if(actual STREQUAL expected)
    return()
  endif()
  foreach(hex expected actual)
    string(REGEX REPLACE "(..)" "\\1 " ${hex} "${${hex}}")
    string(STRIP "${${hex}}" ${hex})
  endforeach()
  fail("${what}\n  expected: ${expected}\n  actual:   ${actual}")
endfunction()

string(RANDOM LENGTH 12 token)
separate_arguments(args UNIX_COMMAND "${ARGS}")
set(work "${CMAKE_CURRENT_BINARY_DIR}/absval-run-${token}")
file(MAKE_DIRECTORY "${work}")

# A closed stream is closed by a shell just before it starts the program.
set(close "")
if(INPUT STREQUAL "closed")
  string(APPEND close " 0<&-")
  set(stdin_file /dev/null)
else()
  write_input("${INPUT}" "${work}/stdin")
  set(stdin_file "${work}/stdin")
endif()
if(NOT DEFINED STDOUT)
  set(STDOUT "${work}/stdout")
elseif(STDOUT STREQUAL "closed")
  string(APPEND close " 1>&-")
  set(STDOUT /dev/null)
endif()
set(command ${LAUNCHER} "${ABSVAL}" ${args})
if(DEFINED MEMORY)
  set(command /bin/sh -c [[ulimit -v "$1" && shift && exec "$@"]] sh ${MEMORY} ${command})
endif()
if(close)
  set(command /bin/sh -c "exec \"$@\"${close}" sh ${command})
endif()
if(DEFINED REST)
  # (Lines, not semicolons, which would split a CMake list.)
  set(script [[
rest=$1
shift
"$@"
status=$?
cat >"$rest"
exit $status
]])
  set(command /bin/sh -c "${script}" sh "${work}/rest" ${command})
endif()

execute_process(
  COMMAND ${command}
  INPUT_FILE "${stdin_file}"
  OUTPUT_FILE "${STDOUT}"
  ERROR_VARIABLE stderr
  RESULT_VARIABLE status
  TIMEOUT 120)

if(NOT status STREQUAL STATUS)
  fail("exit status: expected ${STATUS}, got ${status}")
endif()

if(DEFINED SHOWN)
  string(HEX "${SHOWN}" shown_hex)
  string(HEX "${ABSOLUTE}" absolute_hex)
  if(EOL STREQUAL "CRLF")
    set(eol_hex "0d0a")
  else()
    set(eol_hex "0a")
  endif()
  file(READ "${FACTS}" facts)
  foreach(text prompt leadIn middle closing)
    string(JSON ${text} GET "${facts}" texts ${text} hex)
  endforeach()
  set(expected "${prompt}${leadIn}${shown_hex}${middle}${absolute_hex}${closing}${eol_hex}")
  expect_bytes("standard output differs" "${expected}" "${STDOUT}")
endif()

if(DEFINED REST)
  write_input("${REST}" "${work}/rest-expected")
  file(READ "${work}/rest-expected" expected HEX)
  expect_bytes("the next reader of the input got other bytes" "${expected}" "${work}/rest")
endif()

stop_on_failures("${ABSVAL} with input ${INPUT}" "standard error: ${stderr}")
file(REMOVE_RECURSE "${work}")
