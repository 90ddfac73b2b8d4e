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
#   .deb      unpacked and built again by dpkg-deb, with Installed-Size
#             counted as dpkg-gencontrol counts it: each file's size in KiB,
#             rounded up, and 1 for each folder. CPack adds the folders'
#             sizes on disk, which differ from one file system to another
#             (4 KiB a folder on ext4, less on tmpfs). dpkg-deb gives every
#             entry owners 0:0, sorts them and stamps them, and its own
#             three members (debian-binary, control.tar.gz, data.tar.gz,
#             gzip as CPack packs them) mode 644, with SOURCE_DATE_EPOCH;
#             the modes are those CPack gave, whatever umask unpacked them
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
  elseif(file MATCHES "\\.deb$")
    if(NOT CPACK_ABSVAL_DPKG_DEB)
      message(FATAL_ERROR "absval: packing ${file} needs dpkg-deb: install the Debian package dpkg")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    set(unpacked "${folder}/absval-deb-unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    execute_process(COMMAND "${CPACK_ABSVAL_DPKG_DEB}" --raw-extract "${file}" "${unpacked}"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND chmod -R u=rwX,go=rX "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${unpacked}/*")
    list(FILTER entries EXCLUDE REGEX "^${unpacked}/DEBIAN(/|$)")
    set(size 1) # the package's own top folder
    foreach(entry IN LISTS entries)
      if(IS_SYMLINK "${entry}")
        file(READ_SYMLINK "${entry}" target)
        string(LENGTH "${target}" bytes)
      elseif(IS_DIRECTORY "${entry}")
        math(EXPR size "${size} + 1")
        continue()
      else()
        file(SIZE "${entry}" bytes)
      endif()
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endforeach()
    file(READ "${unpacked}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE "${unpacked}/DEBIAN/control" "${control}")
    execute_process(
      COMMAND "${CPACK_ABSVAL_DPKG_DEB}" --root-owner-group -Zgzip --build "${unpacked}" "${file}"
      OUTPUT_QUIET
      COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${unpacked}")
  elseif(file MATCHES "\\.zip$")
    if(NOT CPACK_ABSVAL_STRIP_NONDETERMINISM)
      message(FATAL_ERROR "absval: packing ${file} needs strip-nondeterminism: install the Debian package strip-nondeterminism")
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
        "${CPACK_ABSVAL_STRIP_NONDETERMINISM}" --type zip --timestamp ${epoch} "${file}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
