# SPDX-License-Identifier: MIT
#
# Installation and the release artifacts.
#
#   cmake --install <build>       bin/absval, its man pages (English, Korean),
#                                 LICENSE, README.md, README.ko.md
#   cpack (the package presets)   Linux: absval_<version>_<arch>.deb and
#                                 absval-<version>-Linux-<cpu>.tar.xz;
#                                 Windows: absval-<version>-win64.zip;
#                                 WebAssembly: absval-<version>-web.zip
#
# What goes where is told by install components:
#   program  the executable and (not on Windows) its man pages, gzipped
#            (doc/CMakeLists.txt);
#   docs     LICENSE, README.md and README.ko.md;
#   debian   what a Debian package carries instead of LICENSE: the copyright
#            file, the changelog and the lintian override. It is installed
#            only into the .deb, never by a plain `cmake --install`.
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseDate.cmake)

set(ABSVAL_MAINTAINER "absval maintainers <maintainers@absval.invalid>" CACHE STRING
  "The package's maintainer, as Name <address>; the default is a placeholder, not a real address")

set(CPACK_PACKAGE_NAME absval)
set(CPACK_PACKAGE_VENDOR "The absval authors")

# Every artifact is the same bytes whoever packs it, where and when: its
# entries are stamped with the build's SOURCE_DATE_EPOCH
# (cmake/CPackComponents.cmake hands it to cpack), the folders that cpack
# makes are 755 whatever the packer's umask, and the archives are given
# fixed owners, order and modes, the .deb a size that no file system
# changes (cmake/CPackNormalize.cmake).
set(CPACK_ABSVAL_SOURCE_DATE_EPOCH ${ABSVAL_SOURCE_DATE_EPOCH})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_program(ABSVAL_TAR NAMES tar DOC "GNU tar, to pack the tarballs again in a fixed form (Debian package tar)")
find_program(ABSVAL_XZ NAMES xz DOC "xz, to compress the tarballs packed again (Debian package xz-utils)")
find_program(ABSVAL_STRIP_NONDETERMINISM strip-nondeterminism
  DOC "strip-nondeterminism, to fix the zips' owners and times (Debian package strip-nondeterminism)")
find_program(ABSVAL_DPKG_DEB NAMES dpkg-deb DOC "dpkg-deb, to build the .deb again with its size counted as dpkg counts it (Debian package dpkg)")
set(CPACK_ABSVAL_TAR ${ABSVAL_TAR})
set(CPACK_ABSVAL_DPKG_DEB ${ABSVAL_DPKG_DEB})
set(CPACK_ABSVAL_XZ ${ABSVAL_XZ})
set(CPACK_ABSVAL_STRIP_NONDETERMINISM ${ABSVAL_STRIP_NONDETERMINISM})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackNormalize.cmake)
# What each generator packs, and the time stamp cpack is given.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackComponents.cmake)

# WebAssembly: the release is the web page's folder, zipped.
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  install(FILES ${ABSVAL_WEB_FILES} DESTINATION . COMPONENT web)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web)
  set(ABSVAL_ARCHIVE ${CPACK_PACKAGE_FILE_NAME}.zip)
  include(CPack)
  return()
endif()

if(WIN32)
  set(docdir .)
  install(TARGETS absval RUNTIME DESTINATION . COMPONENT program)
else()
  set(docdir ${CMAKE_INSTALL_DOCDIR})
  install(TARGETS absval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

  # The .comment section only names the compilers that built the libraries.
  install(CODE "
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:absval>\"
      COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT program)

  set(packaging ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  absval_debian_date(ABSVAL_RELEASE_DATE_DEBIAN ${ABSVAL_RELEASE_DATE})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging}/changelog.in @ONLY)
  absval_gzip(absval_changelog ${packaging}/changelog.in ${packaging}/changelog.gz)
  install(FILES packaging/copyright ${packaging}/changelog.gz
    DESTINATION ${docdir} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME absval
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES LICENSE README.md README.ko.md DESTINATION ${docdir} COMPONENT docs)

set(CPACK_PACKAGE_CONTACT "${ABSVAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "asks in Korean (EUC-KR) for an integer and tells its absolute value")
get_target_property(static_pie absval ABSVAL_STATIC_PIE)
if(static_pie)
  set(linkage "a statically linked, position-independent file")
else()
  set(linkage "a dynamically linked, position-independent file")
endif()
set(CPACK_PACKAGE_DESCRIPTION "\
absval writes a prompt in Korean, reads one whole number from standard input
and answers with one Korean line that repeats the number and gives its
absolute value. All of its text is encoded in EUC-KR and written byte for
byte; it sets no locale, takes no arguments and keeps no state.

The executable is ${linkage}
with full RELRO and stack canaries.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The artifacts' names, which the release checks (tests/release) read too.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(ABSVAL_ARCHIVE ${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  set(CPACK_GENERATOR DEB TXZ)
  set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(ABSVAL_ARCHIVE ${CPACK_PACKAGE_FILE_NAME}.tar.xz)
  # The architecture follows the target, not the machine that packs it.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    message(FATAL_ERROR "absval: no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_FILE_NAME
    ${PROJECT_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
  set(ABSVAL_DEB ${CPACK_DEBIAN_FILE_NAME})
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ABSVAL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A dynamic build needs its C++ run-time; a static one needs nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
