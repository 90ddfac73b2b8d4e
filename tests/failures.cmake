# SPDX-License-Identifier: MIT
#
# How the check scripts (cmake -P) report what they find wrong: each failure
# is noted and the check goes on, so that one run tells them all.
#
#   fail(<text>)                       notes a failure (a line of its own)
#   stop_on_failures(<what> [<after>]) when any was noted, stops the script
#                                      with "<what>:", the failures and then
#                                      <after>
function(fail text)
  set_property(GLOBAL APPEND_STRING PROPERTY ABSVAL_FAILURES "${text}\n")
endfunction()

function(stop_on_failures what)
  get_property(failures GLOBAL PROPERTY ABSVAL_FAILURES)
  if(failures)
    message(FATAL_ERROR "${what}:\n${failures}${ARGN}")
  endif()
endfunction()
