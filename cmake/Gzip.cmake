# SPDX-License-Identifier: MIT
#
# absval_gzip(<target> <input> <output.gz>): compresses a file at build time,
# in the target <target> of the `all` build, the way Debian wants man pages
# and changelogs: gzip -9, with no name or time stamp inside, so that every
# build gives the same bytes. <input> must not lie beside <output.gz>.
include_guard(GLOBAL)
find_program(ABSVAL_GZIP gzip REQUIRED DOC "gzip, to compress the man pages and the changelog")

function(absval_gzip target input output)
  string(REGEX REPLACE "\\.gz$" "" plain "${output}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${input} ${plain}
    COMMAND ${ABSVAL_GZIP} -9nf ${plain}
    DEPENDS ${input}
    COMMENT "Compressing ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
