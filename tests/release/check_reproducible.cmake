# SPDX-License-Identifier: MIT
#
# Checks that an artifact is the same bytes in the build and in the build
# made again by rebuild.sh; where they differ, diffoscope shows where.
#
#   cmake -DFIRST=<artifact> -DSECOND=<the same, built again>
#         [-DDIFFOSCOPE=<diffoscope>] -P check_reproducible.cmake

cmake_minimum_required(VERSION 3.25)

foreach(file IN ITEMS "${FIRST}" "${SECOND}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file}: no such file; build and pack it first")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${FIRST}" "${SECOND}"
  RESULT_VARIABLE differs)
cmake_path(GET FIRST FILENAME name)
if(NOT differs)
  message(STATUS "${name} is the same bytes when built again")
  return()
endif()

if(NOT DIFFOSCOPE OR NOT EXISTS "${DIFFOSCOPE}")
  message(FATAL_ERROR "${FIRST} and ${SECOND} differ; install diffoscope-minimal to see where")
endif()
# diffoscope's report goes to the test's output as it stands, cut at about
# 200 000 bytes: where a whole file differs, the start of it tells why.
execute_process(COMMAND ${DIFFOSCOPE} --no-progress --max-report-size 200000 --text - "${FIRST}" "${SECOND}")
message(FATAL_ERROR "${name} differs when built again: diffoscope's report is above")
