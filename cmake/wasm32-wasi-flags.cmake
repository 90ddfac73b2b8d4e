# SPDX-License-Identifier: MIT
#
# Read by CMake after clang's own default flags, for the WebAssembly build
# (cmake/wasm32-wasi.cmake): a release build is made small, not fast.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
