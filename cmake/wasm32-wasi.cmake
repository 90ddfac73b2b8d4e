# SPDX-License-Identifier: MIT
#
# Cross-builds for WebAssembly (wasm32-wasi) with clang, lld's wasm-ld and
# Debian's WASI sysroot: packages clang, lld, wasi-libc, libc++-dev-wasm32
# and libclang-rt-dev-wasm32. The program becomes absval.wasm; binaryen's
# wasm-opt (package binaryen) then optimises it and lets its reads of
# standard input pause and resume (Asyncify), which a web page needs. Programs
# built here are run under node (package nodejs) by cmake/wasi-run.mjs
# wherever the build runs them, the tests included, so the .wasm that ships
# is the one tested.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake before 3.28 has no WASI platform of its own: cmake/Platform/WASI.cmake
# stands in for it.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
# A page downloads the program, so a release build is made small rather than
# fast (the read of one number costs next to nothing either way); the file
# is read after the compiler's own defaults, which it replaces.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/wasm32-wasi-flags.cmake)

set(triple wasm32-wasi)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_SYSROOT /usr)

# libc++ for WASI has its own headers, which must come before the host's.
file(GLOB llvm_folders /usr/lib/llvm-*/include/${triple}/c++/v1)
find_path(ABSVAL_WASI_LIBCXX_INCLUDE __config
  PATHS /usr/include/${triple}/c++/v1 ${llvm_folders}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "libc++'s headers for WASI (Debian package libc++-dev-wasm32)")
if(NOT ABSVAL_WASI_LIBCXX_INCLUDE)
  message(FATAL_ERROR "libc++ for WASI is needed for this build: install the Debian packages wasi-libc, libc++-dev-wasm32, libclang-rt-dev-wasm32 and lld")
endif()
# (-nostdinc++ also keeps out the host's libc++, which clang would search
# next; a link, which is given the same flags, has no use for it and says so
# unless told not to.) That libc++ is built without exceptions, and so is
# everything linked with it. Unused code and data are dropped.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${ABSVAL_WASI_LIBCXX_INCLUDE} -fno-exceptions -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program linked here is finished by wasm-opt: Asyncify lets its calls
# to fd_read (the reads of standard input) unwind and later rewind, so that a
# browser can wait for a line without blocking its page; then the module is
# optimised for size and stripped of names and tool notes.
#
# Asyncify rewrites only the functions that can be on the stack when a read
# of std::cin waits: the chain from the program's start through the
# formatted read of a number, its stream buffer and the C library's stdio
# down to fd_read. Left to itself, Asyncify rewrites every function that
# makes a virtual or other indirect call as well (any of them might lead to
# fd_read), which makes the module half as big again. The list is matched
# against the functions' names (* matches anything; a name's template
# arguments stay within its angle brackets), so it holds for the libc++ of
# Debian 12 and 13 alike. Should a function that waits be missing from it,
# the program does not go on with a broken stack: every function left out
# checks, after each call, that no wait is unwinding through it, and traps
# if one is (asyncify-asserts), so the page tells that the program failed.
set(asyncify_only
  "_start*" __original_main
  # std::cin >> int: the sentry (which skips white space), the read of the
  # number, and the number's reading facet (the program's own and the
  # library's, which the program's calls for other bases)
  "*basic_istream<char*>::sentry::sentry*"
  "*basic_istream<char*>::operator*"
  "*__input_arithmetic*"
  "*DecimalNumGet::do_get*"
  "*num_get<char*>::do_get*"
  "*num_get<char*>::__do_get_signed*"
  "*istreambuf_iterator<char*>::equal*"
  # std::cin's stream buffer, over the C library's stdin
  "*__stdinbuf<char>::underflow*"
  "*__stdinbuf<char>::uflow*"
  "*__stdinbuf<char>::__getchar*"
  getc __uflow __stdio_read readv read __wasi_fd_read)
# One line, the names parted by commas, as wasm-opt reads such a file.
list(JOIN asyncify_only "," asyncify_only)
set(ABSVAL_ASYNCIFY_ONLY ${CMAKE_BINARY_DIR}/asyncify-only.txt)
file(WRITE ${ABSVAL_ASYNCIFY_ONLY} "${asyncify_only}")
find_program(ABSVAL_WASM_OPT wasm-opt DOC "binaryen's wasm-opt, to finish the .wasm (Debian package binaryen)")
if(NOT ABSVAL_WASM_OPT)
  message(FATAL_ERROR "wasm-opt is needed for this build: install the Debian package binaryen")
endif()
# (clang would run wasm-opt itself after an optimised link, which drops the
# names that the list matches: -O0, after the build's own -Os, stops it.)
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -O0 <OBJECTS> -o <TARGET> <LINK_LIBRARIES>"
  "${ABSVAL_WASM_OPT} <TARGET> --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read --pass-arg=asyncify-onlylist@@${ABSVAL_ASYNCIFY_ONLY} --pass-arg=asyncify-asserts -Oz --strip-debug --strip-producers -o <TARGET>")

find_program(ABSVAL_NODE NAMES node nodejs
  DOC "node, to run the .wasm programs built here, the page's bundler and the browser tests")
if(ABSVAL_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ABSVAL_NODE} ${CMAKE_CURRENT_LIST_DIR}/wasi-run.mjs)
endif()
