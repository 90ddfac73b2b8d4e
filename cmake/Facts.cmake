# SPDX-License-Identifier: MIT
#
# The facts that scripts in other languages need (the browser tests, the
# page's scripts and tools, the benchmarks, the fresh roots), each set once
# where CMake knows it and written at the end of configuring into one JSON
# file, ${PROJECT_BINARY_DIR}/facts.json (ABSVAL_FACTS_FILE), which they all
# read rather than work the fact out again:
#
#   texts      the program's texts, as the tests expect them: each one's
#              EUC-KR bytes in hex and the same text in UTF-8
#   page       the web page's font family and the id of its program block
#   browsers   the browsers the page is tested in, by name: their programs
#
#   absval_fact(<key>... <value>)   sets the string <value> at that place
#   absval_write_facts()            writes the file (the top CMakeLists.txt,
#                                   last)
include_guard(GLOBAL)

set(ABSVAL_FACTS_FILE ${PROJECT_BINARY_DIR}/facts.json)
set_property(GLOBAL PROPERTY ABSVAL_FACTS "{}")

function(absval_fact)
  list(POP_BACK ARGN value)
  get_property(facts GLOBAL PROPERTY ABSVAL_FACTS)
  # The objects on the way there are made where they are missing.
  set(path "")
  foreach(key IN LISTS ARGN)
    string(JSON kind ERROR_VARIABLE missing TYPE "${facts}" ${path} ${key})
    if(missing)
      string(JSON facts SET "${facts}" ${path} ${key} "{}")
    endif()
    list(APPEND path ${key})
  endforeach()
  list(POP_BACK path key)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(JSON facts SET "${facts}" ${path} ${key} "\"${value}\"")
  set_property(GLOBAL PROPERTY ABSVAL_FACTS "${facts}")
endfunction()

# The texts of tests/expected_texts.cmake: the hex as it stands there,
# without blanks, and the text it spells, turned into UTF-8 by iconv. For
# the C++ test helpers' header (tests/expected_texts.hpp.in), each is also
# set as a string literal's escapes, in ABSVAL_C_PROMPT, ABSVAL_C_LEAD_IN,
# ABSVAL_C_MIDDLE and ABSVAL_C_CLOSING.
function(absval_text_facts)
  include(${PROJECT_SOURCE_DIR}/tests/expected_texts.cmake)
  find_program(ABSVAL_ICONV iconv REQUIRED DOC "iconv, to turn the expected texts from EUC-KR into UTF-8")
  foreach(pair prompt:PROMPT leadIn:LEAD_IN middle:MIDDLE closing:CLOSING)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 variable)
    string(REPLACE " " "" hex "${ABSVAL_${variable}_HEX}")
    set(bytes "")
    string(LENGTH "${hex}" length)
    math(EXPR last "${length} - 2")
    foreach(at RANGE 0 ${last} 2)
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR code "0x${byte}")
      string(ASCII ${code} character)
      string(APPEND bytes "${character}")
    endforeach()
    set(file ${PROJECT_BINARY_DIR}/CMakeFiles/absval-text-${name})
    file(WRITE ${file} "${bytes}")
    execute_process(COMMAND ${ABSVAL_ICONV} -f EUC-KR -t UTF-8 ${file}
      OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${file})
    absval_fact(texts ${name} hex "${hex}")
    absval_fact(texts ${name} text "${text}")
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(ABSVAL_C_${variable} "${escaped}" PARENT_SCOPE)
  endforeach()
endfunction()

# The file is replaced only when the facts changed, so that a new configure
# remakes nothing that depends on it (the font, the page).
function(absval_write_facts)
  get_property(facts GLOBAL PROPERTY ABSVAL_FACTS)
  set(written ${PROJECT_BINARY_DIR}/CMakeFiles/facts.json)
  file(WRITE ${written} "${facts}\n")
  file(COPY_FILE ${written} ${ABSVAL_FACTS_FILE} ONLY_IF_DIFFERENT)
endfunction()
