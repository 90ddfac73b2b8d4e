# SPDX-License-Identifier: MIT
#
# Run by cpack after each generator has packed (CPACK_POST_BUILD_SCRIPTS):
# makes the archives the same bytes whoever packs them, where and when.
# CPack (before CMake 4.3) writes the packing user's uid and gid into every
# archive entry, and a zip's times in the packer's local time zone; the
# entries' times are already SOURCE_DATE_EPOCH's (cmake/CPackComponents.cmake
# sets it).
#
#   .tar.xz   unpacked and packed again by GNU tar, in the form
#             reproducible-builds.org gives: entries sorted by name, owned by
#             0:0 with no names, stamped SOURCE_DATE_EPOCH, directories and
#             executables 755 and the rest 644; xz on one thread, whose
#             output does not depend on the machine's cores
#   .zip      strip-nondeterminism (Debian's tool for this, which debhelper
#             runs on every package): entries sorted, owners 0:0, times
#             SOURCE_DATE_EPOCH's in UTC
#   .deb      its own three members (debian-binary, control.tar.gz,
#             data.tar.gz) given mode 644 by strip-nondeterminism's ar
#             normalizer, where CPack gives them the packer's umask; CPack
#             writes the rest with owners 0:0 and SOURCE_DATE_EPOCH's times
cmake_minimum_required(VERSION 3.25)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "absval: cpack was given no SOURCE_DATE_EPOCH (cmake/CPackComponents.cmake sets it)")
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.tar\\.xz$")
    if(NOT CPACK_ABSVAL_TAR OR NOT CPACK_ABSVAL_XZ)
      message(FATAL_ERROR "absval: packing ${file} needs GNU tar and xz: install the Debian packages tar and xz-utils")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    set(unpacked "${folder}/absval-unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    file(MAKE_DIRECTORY "${unpacked}")
    execute_process(COMMAND "${CPACK_ABSVAL_TAR}" -xpf "${file}" -C "${unpacked}"
      COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB tops RELATIVE "${unpacked}" "${unpacked}/*")
    execute_process(
      COMMAND "${CPACK_ABSVAL_TAR}" --create --format=ustar --sort=name
        --owner=0 --group=0 --numeric-owner --mtime=@${epoch} --mode=u=rwX,go=rX
        --directory "${unpacked}" ${tops}
      COMMAND "${CPACK_ABSVAL_XZ}" --threads=1 --stdout
      OUTPUT_FILE "${file}.repacked"
      COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME "${file}.repacked" "${file}")
    file(REMOVE_RECURSE "${unpacked}")
  elseif(file MATCHES "\\.(zip|deb)$")
    if(NOT CPACK_ABSVAL_STRIP_NONDETERMINISM)
      message(FATAL_ERROR "absval: packing ${file} needs strip-nondeterminism: install the Debian package strip-nondeterminism")
    endif()
    if(file MATCHES "\\.zip$")
      set(kind --type zip)
    else()
      set(kind --type ar --normalizers=+ar)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
        "${CPACK_ABSVAL_STRIP_NONDETERMINISM}" ${kind} --timestamp ${epoch} "${file}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
