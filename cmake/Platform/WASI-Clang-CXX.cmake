# SPDX-License-Identifier: MIT
#
# Read after clang's own defaults. A page downloads the program, so a release
# build is made small rather than fast: the read of one number costs next to
# nothing either way.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
