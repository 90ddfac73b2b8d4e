# SPDX-License-Identifier: MIT
#
# The WebAssembly System Interface, as a CMake platform, for CMake before
# 3.28, which has none of its own: programs are single .wasm modules, run by
# a WASI host (node, a browser page).
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
