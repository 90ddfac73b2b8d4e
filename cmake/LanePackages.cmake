# SPDX-License-Identifier: MIT
#
# A build from a preset stops at once, before even its compiler is looked
# for, when any of the Debian packages of its lane (ABSVAL_LANE, which each
# preset sets to its own name; .ci/run lists them, and tells which are not
# installed) is missing, with one message that names them all and how to
# install them: rather than at the first tool found missing, or at packing
# or testing. On a machine without dpkg it looks for nothing, and each tool
# is looked for where it is used.
function(absval_check_lane_packages lane)
  find_program(dpkg_query dpkg-query NO_CACHE)
  if(NOT lane OR NOT dpkg_query)
    return()
  endif()
  execute_process(COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../.ci/run --missing-packages ${lane}
    OUTPUT_VARIABLE missing OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(missing)
    string(REPLACE "\n" " " missing "${missing}")
    message(FATAL_ERROR "This build (the ${lane} lane) needs Debian packages that are not installed: "
      "${missing}\nInstall them, with the rest of the lane's, with\n  bash .ci/install ${lane}\n"
      "and configure again.")
  endif()
endfunction()
