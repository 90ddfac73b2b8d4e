# SPDX-License-Identifier: MIT
#
# Builds with g++ and its C++ standard library, libstdc++ (Debian package
# g++): Debian's default compiler, and the library the Windows build uses.
set(CMAKE_CXX_COMPILER g++)
