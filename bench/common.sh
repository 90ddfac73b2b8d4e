# SPDX-License-Identifier: MIT
#
# What the benchmarks share. Sourced by them, from the project's root.

# build_presets PRESET...: configures and builds each preset, quietly.
build_presets() {
  local preset
  for preset; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
  done
}

# instructions PROGRAM INPUT: the instructions one run of PROGRAM executes
# with INPUT on its standard input (valgrind's callgrind: an exact count,
# free of machine noise).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$2" 2>&1 >/dev/null \
    | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
