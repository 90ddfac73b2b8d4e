# SPDX-License-Identifier: MIT
#
# Checks a .deb as a Debian packager would before uploading it.
#
#   cmake -DDEB=<file.deb> -DARCH=<amd64|arm64> -DMACHINE=<as file(1) names it>
#         -DSTATIC=ON|OFF "-DFILES=<path;path...>" -DLINTIAN=<lintian>
#         -DDPKG_DEB=<dpkg-deb> -DFILE=<file> -P check_deb.cmake
#
# lintian finds nothing to warn about (pedantic tags shown); the control file
# names the architecture ARCH; the package holds exactly the regular files
# FILES (paths without the leading ./); and the program it ships is a
# stripped PIE for MACHINE, static-pie linked when STATIC is on.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/expect_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../run_or_fail.cmake)

foreach(tool LINTIAN DPKG_DEB FILE)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "check_deb.cmake: the tool for ${tool} was not found ('${${tool}}'): install it")
  endif()
endforeach()
if(NOT EXISTS "${DEB}")
  message(FATAL_ERROR "${DEB}: no such package; pack it first (the package step of the workflow)")
endif()

run_or_fail(lintian ${LINTIAN} --pedantic --display-info --fail-on error,warning "${DEB}")
message(STATUS "lintian accepts ${DEB}\n${lintian}")

run_or_fail(arch ${DPKG_DEB} --field "${DEB}" Architecture)
string(STRIP "${arch}" arch)
if(NOT arch STREQUAL ARCH)
  fail("Architecture is '${arch}', not ${ARCH}")
endif()

run_or_fail(contents ${DPKG_DEB} --contents "${DEB}")
string(REGEX MATCHALL "\n-[^\n]* \\./[^\n]*" lines "\n${contents}")
set(held "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* \\./" "" path "${line}")
  list(APPEND held "${path}")
endforeach()
expect_files(held FILES)

string(RANDOM LENGTH 8 token)
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/deb-${token}")
run_or_fail(ignored ${DPKG_DEB} --extract "${DEB}" "${unpacked}")
run_or_fail(kind ${FILE} -b "${unpacked}/usr/bin/absval")
file(REMOVE_RECURSE "${unpacked}")
string(STRIP "${kind}" kind)
if(NOT kind MATCHES "^ELF 64-bit LSB pie executable, ${MACHINE},")
  fail("its program is not a PIE for ${MACHINE}: ${kind}")
endif()
if(STATIC AND NOT kind MATCHES "static-pie linked")
  fail("its program is not static-pie linked: ${kind}")
endif()
if(NOT kind MATCHES ", stripped$")
  fail("its program is not stripped: ${kind}")
endif()

stop_on_failures("${DEB}")
message(STATUS "${DEB}: ${ARCH}, the files it should hold, and ${kind}")
