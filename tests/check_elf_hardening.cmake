# SPDX-License-Identifier: MIT
#
# Checks that a Linux executable carries the protections a security review
# looks for.
#
#   cmake -DEXE=<absval> -DSTATIC=ON|OFF -DREADELF=<readelf> -DOBJDUMP=<objdump>
#         -P check_elf_hardening.cmake
#
# From the ELF headers: the file is position-independent (type DYN), so it is
# loaded at a random address; it has a GNU_RELRO segment and is bound at
# start-up (BIND_NOW), so its relocated data is read-only while it runs; and
# `main` checks a stack canary before it returns (it calls
# __stack_chk_fail). A static build also has no interpreter (no dynamic
# loader) and needs no shared library. OBJDUMP must read the target's
# instructions (aarch64-linux-gnu-objdump for an ARM file).

cmake_minimum_required(VERSION 3.25)

foreach(required EXE READELF OBJDUMP)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "check_elf_hardening.cmake needs -D${required}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/failures.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/run_or_fail.cmake)

run_or_fail(header ${READELF} --file-header --wide "${EXE}")
run_or_fail(segments ${READELF} --program-headers --wide "${EXE}")
run_or_fail(dynamic ${READELF} --dynamic --wide "${EXE}")
run_or_fail(main ${OBJDUMP} --disassemble=main "${EXE}")

if(NOT header MATCHES "Type: +DYN ")
  fail("not position-independent (ELF type is not DYN)")
endif()
if(NOT segments MATCHES "\n +GNU_RELRO ")
  fail("no GNU_RELRO segment")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  fail("not bound at start-up (no BIND_NOW)")
endif()
if(NOT main MATCHES "<main>:")
  fail("no symbol main to look at")
elseif(NOT main MATCHES "__stack_chk_fail")
  fail("main has no stack canary (it never calls __stack_chk_fail)")
endif()
if(STATIC)
  if(segments MATCHES "\n +INTERP ")
    fail("a static build has an interpreter (PT_INTERP)")
  endif()
  if(dynamic MATCHES "\\(NEEDED\\)")
    fail("a static build needs a shared library")
  endif()
endif()

stop_on_failures("${EXE}")
