# SPDX-License-Identifier: MIT
#
# absval_harden(<target>): builds a Linux executable the way a security
# review expects, and links it as one self-contained file when ABSVAL_STATIC
# is on: position-independent, so its code is loaded at a random address;
# stack canaries; glibc's checked string and memory functions
# (_FORTIFY_SOURCE, level 3 where the compiler can, in optimised builds);
# control-flow protection on x86-64; read-only relocations bound at start-up
# (full RELRO); packed relative relocations where the linker makes them,
# which is less work at start-up; unused code and data dropped. With
# ABSVAL_STATIC the target is a static PIE: no shared library and no dynamic
# loader, yet still loaded at a random address. Where the toolchain cannot
# make a static PIE, it stays a normal PIE and configuring says so.
#
# Other platforms get what their toolchain files set (cmake/).
#
# Each flag is asked of the toolchain once, with CMake's own checks; one it
# does not take is left out rather than failing the build. The flags sit on
# the target only, after any CPPFLAGS, CXXFLAGS and LDFLAGS of the packager.
# The target's property ABSVAL_STATIC_PIE says whether it became a static PIE.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

function(absval_harden target)
  set_property(TARGET ${target} PROPERTY ABSVAL_STATIC_PIE OFF)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  # The checks compile as the target does.
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_QUIET ON)
  target_compile_options(${target} PRIVATE -fPIE)

  check_linker_flag(CXX -Wl,--gc-sections ABSVAL_LINKS_GC_SECTIONS)
  if(ABSVAL_LINKS_GC_SECTIONS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  absval_link_pie(${target})
  absval_protect_code(${target})
  absval_protect_relocations(${target})
endfunction()

# A static PIE, or a PIE. (Not the POSITION_INDEPENDENT_CODE property: its
# -pie beside -static-pie makes clang warn.)
function(absval_link_pie target)
  if(ABSVAL_STATIC)
    check_linker_flag(CXX -static-pie ABSVAL_LINKS_STATIC_PIE)
    if(ABSVAL_LINKS_STATIC_PIE)
      target_link_options(${target} PRIVATE -static-pie)
      set_property(TARGET ${target} PROPERTY ABSVAL_STATIC_PIE ON)
      return()
    endif()
    message(STATUS "absval: this toolchain cannot link a static PIE; building a dynamically linked PIE")
  endif()
  check_linker_flag(CXX -pie ABSVAL_LINKS_PIE)
  if(ABSVAL_LINKS_PIE)
    target_link_options(${target} PRIVATE -pie)
  else()
    message(WARNING "absval: this toolchain cannot link a PIE; the program is loaded at a fixed address")
  endif()
endfunction()

# Stack canaries, control-flow protection on x86-64, and glibc's checked
# string and memory functions.
function(absval_protect_code target)
  check_cxx_compiler_flag(-fstack-protector-strong ABSVAL_HAS_STACK_PROTECTOR)
  if(ABSVAL_HAS_STACK_PROTECTOR)
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
  endif()

  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    check_cxx_compiler_flag(-fcf-protection ABSVAL_HAS_CF_PROTECTION)
    if(ABSVAL_HAS_CF_PROTECTION)
      target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
  endif()

  # Level 3 needs __builtin_dynamic_object_size; glibc ignores the macro in
  # unoptimised builds and warns, so it is set for optimised ones only.
  check_cxx_source_compiles([[
    #if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
    #error no dynamic object size
    #endif
    int main() { return 0; }
  ]] ABSVAL_HAS_FORTIFY_3)
  if(ABSVAL_HAS_FORTIFY_3)
    set(fortify 3)
  else()
    set(fortify 2)
  endif()
  target_compile_options(${target} PRIVATE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${fortify}>)
endfunction()

# Relocations made read-only once bound at start-up (full RELRO), and packed
# where the linker can pack them.
function(absval_protect_relocations target)
  check_linker_flag(CXX -Wl,-z,relro,-z,now ABSVAL_LINKS_RELRO_NOW)
  if(ABSVAL_LINKS_RELRO_NOW)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
  # A linker that does not pack relative relocations may say so only in a
  # warning that check_linker_flag does not know (Debian 12's for aarch64:
  # "-z pack-relative-relocs ignored"), so any warning counts as a no here.
  set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
  check_cxx_source_compiles("int main() { return 0; }" ABSVAL_LINKS_PACKED_RELOCS FAIL_REGEX "warning: ")
  if(ABSVAL_LINKS_PACKED_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
