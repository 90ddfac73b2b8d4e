# absval_link_statically(<target>): links the target so that it needs no
# shared library at run time, where the toolchain can.
#
# With MSVC that is the static C and C++ run-time. Elsewhere the toolchain is
# asked, once at configure time, whether it can link a small iostream program
# with -static (glibc and MinGW-w64 can; macOS cannot); where it can, the
# target is linked that way, with unused sections dropped. Where it cannot,
# the target stays a normal dynamic executable and configuring goes on.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

function(absval_link_statically target)
  if(MSVC)
    set_property(TARGET ${target} PROPERTY
      MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    return()
  endif()

  set(options -static -Wl,--gc-sections)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <iostream>
    int main() { std::cout << 1 << std::endl; return 0; }
  ]] ABSVAL_TOOLCHAIN_LINKS_STATICALLY)
  if(ABSVAL_TOOLCHAIN_LINKS_STATICALLY)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections -fdata-sections>)
    target_link_options(${target} PRIVATE ${options})
  else()
    message(STATUS "absval: this toolchain cannot link statically; building a dynamic executable")
  endif()
endfunction()
