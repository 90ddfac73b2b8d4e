# SPDX-License-Identifier: MIT
#
# expect_files(<held> <expected>): fails the check (tests/failures.cmake)
# when the list of files named by the variable <held> is not, in any order,
# the list named by <expected>, with both written out for a reader to compare.
include(${CMAKE_CURRENT_LIST_DIR}/../failures.cmake)
function(expect_files _held_name _expected_name)
  set(a ${${_held_name}})
  set(b ${${_expected_name}})
  list(SORT a)
  list(SORT b)
  if(NOT a STREQUAL b)
    string(REPLACE ";" "\n  " a "${a}")
    string(REPLACE ";" "\n  " b "${b}")
    fail("it holds the files\n  ${a}\nnot\n  ${b}")
  endif()
endfunction()
