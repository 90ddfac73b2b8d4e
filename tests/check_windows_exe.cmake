# SPDX-License-Identifier: MIT
#
# Checks that a Windows executable is a console program whose embedded
# manifest asks for no elevated rights, and that Windows may load it at a
# random 64-bit address with data that cannot be executed.
#
#   cmake -DEXE=<absval.exe> -DOBJDUMP=<objdump for PE files> -P check_windows_exe.cmake
#
# From objdump's reading of the PE headers (objdump -p): a PE32+ file whose
# subsystem is the console (Windows CUI); DllCharacteristics with
# HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT; a resource of type 24
# (RT_MANIFEST) with id 1, the manifest Windows reads when it starts a
# program. That manifest's text, in the file, must ask for asInvoker.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/failures.cmake)

if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "check_windows_exe.cmake needs -DEXE=<an existing file>, not '${EXE}'")
endif()
execute_process(COMMAND ${OBJDUMP} -p "${EXE}" OUTPUT_VARIABLE headers
  ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE}: objdump cannot read it as a PE file: ${error}")
endif()

if(NOT headers MATCHES "\nMagic[ \t]+020b[ \t]+\\(PE32\\+\\)")
  fail("not a 64-bit PE32+ file")
endif()
if(NOT headers MATCHES "\nSubsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  fail("not a console program (subsystem Windows CUI)")
endif()
if(NOT headers MATCHES "\nDllCharacteristics[ \t]+[0-9a-fA-F]+\n(([ \t]+[A-Z_]+\n)*)")
  fail("no DllCharacteristics")
endif()
set(characteristics "${CMAKE_MATCH_1}")
foreach(flag HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)
  if(NOT characteristics MATCHES "[ \t]${flag}\n")
    fail("DllCharacteristics lacks ${flag}")
  endif()
endforeach()
# The resource tree: type 24 (0x18), then, one level down, id 1.
if(NOT headers MATCHES "\n[0-9a-f]+ +Entry: ID: 0x000018, [^\n]*\n[^\n]*Name Table[^\n]*\n[0-9a-f]+ +Entry: ID: 0x000001,")
  fail("no manifest resource (type 24, id 1)")
endif()
file(STRINGS "${EXE}" levels REGEX "<requestedExecutionLevel")
if(NOT levels MATCHES "<requestedExecutionLevel[^>]*level=[\"']asInvoker[\"']")
  fail("its manifest does not ask for asInvoker: ${levels}")
endif()

stop_on_failures("${EXE}")
message(STATUS "${EXE}: a console program; its manifest asks for asInvoker; HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT are set")
