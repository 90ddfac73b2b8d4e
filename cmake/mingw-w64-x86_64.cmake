# SPDX-License-Identifier: MIT
#
# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64). Programs built here are run under wine (package wine)
# wherever the build runs them, the tests included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# One self-contained .exe, with no DLL beside it (-static), and unused code
# and data dropped. A PE from this toolchain is already relocatable
# (DYNAMIC_BASE, HIGH_ENTROPY_VA) and NX_COMPAT.
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")

set(triple x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ABSVAL_WINE NAMES wine wine64 DOC "wine, to run the Windows programs built here")
if(ABSVAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ABSVAL_WINE})
endif()
