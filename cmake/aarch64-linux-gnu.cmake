# SPDX-License-Identifier: MIT
#
# Cross-builds for 64-bit ARM Linux with Debian's g++ and libstdc++ for
# aarch64 (package g++-aarch64-linux-gnu). Programs built here are run under
# qemu's user-mode emulator (package qemu-user) wherever the build runs them,
# the tests included, so the ARM file that ships is the one tested.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L lets qemu find the ARM dynamic loader and libraries for a program that
# is not static (a test helper, a dynamic build).
find_program(ABSVAL_QEMU qemu-aarch64 DOC "qemu-aarch64, to run the ARM programs built here")
if(ABSVAL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ABSVAL_QEMU} -L /usr/${triple})
endif()
