# SPDX-License-Identifier: MIT
#
# absval_harden(<target>): builds an executable the way a security review
# expects, and links it as one self-contained file when ABSVAL_STATIC is on.
#
# On ELF systems (Linux): a position-independent executable, so its code is
# loaded at a random address; stack canaries; glibc's checked string and
# memory functions (_FORTIFY_SOURCE, level 3 where the compiler can, in
# optimised builds); control-flow protection on x86-64; read-only relocations
# bound at start-up (full RELRO); packed relative relocations where the linker
# makes them, which is less work at start-up. With ABSVAL_STATIC the target
# is a static PIE: no shared library and no dynamic loader, yet still loaded
# at a random address. Where the toolchain cannot make a static PIE, it
# stays a normal PIE and configuring says so. (Linux is the ELF system built
# and tested here; elsewhere these are the flags a probe accepts.)
#
# WebAssembly (WASI): only the dropping of unused code.
#
# Windows (MinGW-w64, the one Windows toolchain built and tested here):
# -static, so no DLL beside the .exe; the PE is already relocatable
# (DYNAMIC_BASE, HIGH_ENTROPY_VA) and NX_COMPAT.
#
# Every linker flag is asked of the toolchain once at configure time; a flag
# it does not take is left out rather than failing the build. The flags sit on
# the target only, after any CPPFLAGS, CXXFLAGS and LDFLAGS of the packager.
# The target's property ABSVAL_STATIC_PIE says whether it became a static PIE.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# absval_probe_link(<result> <flags>...): whether a small iostream program
# links with these flags, without a warning or the linker saying it ignored one.
function(absval_probe_link result)
  if(NOT WIN32 AND NOT CMAKE_SYSTEM_NAME STREQUAL "WASI")
    set(CMAKE_REQUIRED_FLAGS -fPIE)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <iostream>
    int main() { int n = 0; std::cin >> n; std::cout << n << std::endl; return 0; }
  ]] ${result} FAIL_REGEX "warning: |ignored|unrecognized|unknown")
endfunction()

function(absval_harden target)
  set_property(TARGET ${target} PROPERTY ABSVAL_STATIC_PIE OFF)

  # Unused functions and data are dropped at link time: fewer pages to map.
  set(link "")
  absval_probe_link(ABSVAL_LINKS_GC_SECTIONS -Wl,--gc-sections)
  if(ABSVAL_LINKS_GC_SECTIONS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    list(APPEND link -Wl,--gc-sections)
  endif()

  # WebAssembly has no addresses to randomise and no stack canaries to set;
  # its module is one self-contained file already.
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    target_link_options(${target} PRIVATE ${link})
    return()
  endif()

  if(WIN32)
    if(ABSVAL_STATIC)
      absval_probe_link(ABSVAL_LINKS_STATIC ${link} -static)
      if(ABSVAL_LINKS_STATIC)
        list(APPEND link -static)
      else()
        message(STATUS "absval: this toolchain cannot link statically; the .exe needs its DLLs")
      endif()
    endif()
    target_link_options(${target} PRIVATE ${link})
    return()
  endif()

  # Position-independent, static where the toolchain can.
  target_compile_options(${target} PRIVATE -fPIE)
  set(pie "")
  if(ABSVAL_STATIC)
    absval_probe_link(ABSVAL_LINKS_STATIC_PIE ${link} -static-pie)
    if(ABSVAL_LINKS_STATIC_PIE)
      set(pie -static-pie)
      set_property(TARGET ${target} PROPERTY ABSVAL_STATIC_PIE ON)
    else()
      message(STATUS "absval: this toolchain cannot link a static PIE; building a dynamically linked PIE")
    endif()
  endif()
  if(NOT pie)
    absval_probe_link(ABSVAL_LINKS_PIE ${link} -pie)
    if(ABSVAL_LINKS_PIE)
      set(pie -pie)
    else()
      message(WARNING "absval: this toolchain cannot link a PIE; the program is loaded at a fixed address")
    endif()
  endif()
  list(APPEND link ${pie})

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
  set(CMAKE_REQUIRED_QUIET ON)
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

  absval_probe_link(ABSVAL_LINKS_RELRO_NOW ${link} -Wl,-z,relro,-z,now)
  if(ABSVAL_LINKS_RELRO_NOW)
    list(APPEND link -Wl,-z,relro,-z,now)
  endif()
  absval_probe_link(ABSVAL_LINKS_PACKED_RELOCS ${link} -Wl,-z,pack-relative-relocs)
  if(ABSVAL_LINKS_PACKED_RELOCS)
    list(APPEND link -Wl,-z,pack-relative-relocs)
  endif()

  target_link_options(${target} PRIVATE ${link})
endfunction()
