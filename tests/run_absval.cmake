# SPDX-License-Identifier: MIT
#
# Runs absval once, as a user would, and checks what it writes and how it exits.
#
#   cmake -DABSVAL=<program> [-DLAUNCHER=<cmd;args>] [-DARGS="<args>"]
#         -DINPUT=<input> [-DSHOWN=<n> -DABSOLUTE=<m>] [-DEOL=LF|CRLF]
#         [-DSTDOUT=<file>|closed] [-DSTATUS=<code>] [-DREST=<input>]
#         -P run_absval.cmake
#
# INPUT is written as in cases.txt: between double quotes, with the escapes
# \n \r \t \\ \" \xHH, and X{N} repeating the character or escape X N times;
# or the word closed, for a standard input that is not open at all.
# When SHOWN and ABSOLUTE are given, standard output must be, byte for byte,
# the prompt and then the result line for those two numbers, ending in EOL.
# ARGS are given to the program, split at blanks. STDOUT sends standard output
# to a file instead (such as /dev/full), or closes it, and then only the exit
# status is checked. STATUS is the exit status expected (0). REST, written
# like INPUT, is what the next reader of the same open input file must get
# after the program has ended: a shell runs the program and then cat on one
# shared descriptor. A closed stream and REST need a POSIX shell, /bin/sh.
#
# The texts it must write come from expected_texts.cmake, as bytes written out
# apart from the program's source, so that a wrong byte there is caught here.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expected_texts.cmake)

foreach(required ABSVAL INPUT)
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

# Turns the quoted notation into the bytes it stands for, in the file `path`.
# A CMake string cannot hold a NUL byte, so the bytes are written in pieces:
# text pieces from strings, each NUL from the one-byte file zero-byte.bin,
# and the pieces are then joined with `cmake -E cat`.
function(write_input notation path)
  if(NOT notation MATCHES "^\"(.*)\"$")
    message(FATAL_ERROR "input must stand between double quotes: ${notation}")
  endif()
  set(text "${CMAKE_MATCH_1}")
  string(LENGTH "${text}" length)
  set(bytes "")
  set(pieces "")
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${text}" ${i} 1 char)
    math(EXPR i "${i} + 1")
    set(nul FALSE)
    if(char STREQUAL "\\")
      string(SUBSTRING "${text}" ${i} 1 escape)
      math(EXPR i "${i} + 1")
      if(escape STREQUAL "n")
        set(char "\n")
      elseif(escape STREQUAL "r")
        set(char "\r")
      elseif(escape STREQUAL "t")
        set(char "\t")
      elseif(escape STREQUAL "\\" OR escape STREQUAL "\"")
        set(char "${escape}")
      elseif(escape STREQUAL "x")
        string(SUBSTRING "${text}" ${i} 2 hex)
        math(EXPR i "${i} + 2")
        if(NOT hex MATCHES "^[0-9A-Fa-f][0-9A-Fa-f]$")
          message(FATAL_ERROR "\\x needs two hex digits in ${notation}")
        endif()
        math(EXPR code "0x${hex}")
        if(code EQUAL 0)
          set(nul TRUE)
        else()
          string(ASCII ${code} char)
        endif()
      else()
        message(FATAL_ERROR "unknown escape \\${escape} in ${notation}")
      endif()
    endif()
    set(count 1)
    string(SUBSTRING "${text}" ${i} -1 rest)
    if(rest MATCHES "^{([0-9]+)}")
      set(count ${CMAKE_MATCH_1})
      string(LENGTH "${CMAKE_MATCH_0}" skip)
      math(EXPR i "${i} + ${skip}")
    endif()
    if(nul)
      list(LENGTH pieces n)
      file(WRITE "${path}.${n}" "${bytes}")
      list(APPEND pieces "${path}.${n}")
      set(bytes "")
      foreach(_ RANGE 1 ${count})
        list(APPEND pieces "${CMAKE_CURRENT_LIST_DIR}/zero-byte.bin")
      endforeach()
    else()
      string(REPEAT "${char}" ${count} char)
      string(APPEND bytes "${char}")
    endif()
  endwhile()
  if(pieces STREQUAL "")
    file(WRITE "${path}" "${bytes}")
  else()
    list(LENGTH pieces n)
    file(WRITE "${path}.${n}" "${bytes}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${pieces} "${path}.${n}"
      OUTPUT_FILE "${path}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

# Adds to `failures` when the bytes of `file` are not `expected` (hex), with
# both in spaced hex that a reader can compare: "c0 fd b4 ...".
function(expect_bytes what expected file)
  file(READ "${file}" actual HEX)
  if(actual STREQUAL expected)
    return()
  endif()
  foreach(hex expected actual)
    string(REGEX REPLACE "(..)" "\\1 " ${hex} "${${hex}}")
    string(STRIP "${${hex}}" ${hex})
  endforeach()
  string(APPEND failures "${what}\n  expected: ${expected}\n  actual:   ${actual}\n")
  set(failures "${failures}" PARENT_SCOPE)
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

set(failures "")
if(NOT status STREQUAL STATUS)
  string(APPEND failures "exit status: expected ${STATUS}, got ${status}\n")
endif()

if(DEFINED SHOWN)
  string(HEX "${SHOWN}" shown_hex)
  string(HEX "${ABSOLUTE}" absolute_hex)
  if(EOL STREQUAL "CRLF")
    set(eol_hex "0d0a")
  else()
    set(eol_hex "0a")
  endif()
  string(REPLACE " " "" expected
    "${ABSVAL_PROMPT_HEX}${ABSVAL_LEAD_IN_HEX}${shown_hex}${ABSVAL_MIDDLE_HEX}${absolute_hex}${ABSVAL_CLOSING_HEX}${eol_hex}")
  expect_bytes("standard output differs" "${expected}" "${STDOUT}")
endif()

if(DEFINED REST)
  write_input("${REST}" "${work}/rest-expected")
  file(READ "${work}/rest-expected" expected HEX)
  expect_bytes("the next reader of the input got other bytes" "${expected}" "${work}/rest")
endif()

if(failures)
  message(FATAL_ERROR "${ABSVAL} with input ${INPUT}:\n${failures}standard error: ${stderr}")
endif()
file(REMOVE_RECURSE "${work}")
