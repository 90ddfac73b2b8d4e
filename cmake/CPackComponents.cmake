# SPDX-License-Identifier: MIT
#
# Read by cpack once for each generator. Every entry of every artifact is
# stamped with the build's SOURCE_DATE_EPOCH, the one the build was
# configured with (a packager's, or the release's day;
# cmake/ReleaseDate.cmake), which cpack reads from its environment.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ABSVAL_SOURCE_DATE_EPOCH}")

# The web zip is the page's folder as it stands. Elsewhere the .deb carries
# the program and the Debian files (copyright, changelog, lintian override);
# the archives carry the program, LICENSE and the READMEs in a folder named
# after the archive.
if(CPACK_SYSTEM_NAME STREQUAL "WASI")
  return()
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
else()
  set(CPACK_COMPONENTS_ALL program docs)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
