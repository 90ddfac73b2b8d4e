# SPDX-License-Identifier: MIT
#
# The WebAssembly System Interface, as a CMake platform: programs are single
# .wasm modules, run by a WASI host (node, a browser page).
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
