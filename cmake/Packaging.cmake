# Installation and the Debian package: absval goes to bin/, and
# `cpack` (or the package preset) makes absval_<version>_<arch>.deb.
include(GNUInstallDirs)
install(TARGETS absval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME absval)
set(CPACK_PACKAGE_VENDOR "The absval project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "asks in Korean (EUC-KR) for an integer and tells its absolute value")
set(CPACK_PACKAGE_CONTACT "The absval project")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The absval project")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# A dynamic build needs the C++ run-time; a static one needs nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
