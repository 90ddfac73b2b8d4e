# SPDX-License-Identifier: MIT
#
# Builds with clang and LLVM's C++ standard library, libc++ (Debian packages
# clang, libc++-dev and libc++abi-dev). A hardened static PIE starts with less
# work on libc++ than on libstdc++, whose tables take longer to relocate.
#
# Configuring stops at once, naming what to install, when either is missing:
# the build never falls back to another compiler or library by itself.
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")

# The check runs once for a build tree: CMake reads this file again at every
# configure and inside every configure-time probe.
get_property(absval_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT absval_in_try_compile AND NOT ABSVAL_LIBCXX_FOUND)
  set(absval_missing "clang with libc++ is needed for this build: install the Debian packages clang, libc++-dev and libc++abi-dev, or build with g++ and libstdc++ instead (cmake --workflow --preset gcc)")
  find_program(absval_clang clang++ NO_CACHE)
  if(NOT absval_clang)
    message(FATAL_ERROR "${absval_missing}")
  endif()
  # A program that uses the library's streams must compile and link.
  set(absval_probe "${CMAKE_BINARY_DIR}/CMakeFiles/absval-libc++-probe.cpp")
  file(WRITE "${absval_probe}" "#include <iostream>\nint main() { std::cout << 1; }\n")
  execute_process(
    COMMAND ${absval_clang} -stdlib=libc++ "${absval_probe}" -o "${absval_probe}.out"
    RESULT_VARIABLE absval_status OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE "${absval_probe}" "${absval_probe}.out")
  if(NOT absval_status EQUAL 0)
    message(FATAL_ERROR "${absval_missing}")
  endif()
  set(ABSVAL_LIBCXX_FOUND TRUE CACHE INTERNAL "clang++ compiles and links with libc++")
endif()
