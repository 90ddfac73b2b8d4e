# SPDX-License-Identifier: MIT
#
# run_or_fail(<out> <command> [args...]): runs the command, puts what it
# wrote to standard output in the variable <out>, and stops the script, with
# all the command wrote, when it fails. For the check scripts (cmake -P).
function(run_or_fail out)
  execute_process(COMMAND ${ARGN}
    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${text}${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
