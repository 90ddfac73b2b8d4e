# SPDX-License-Identifier: MIT
# shellcheck shell=bash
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

# median: the median of the numbers on standard input (blank- or
# line-separated), one run's each.
median() {
  local numbers
  numbers=$(tr ' ' '\n' | grep . | sort -n)
  sed -n "$((($(wc -l <<<"$numbers") + 1) / 2))p" <<<"$numbers"
}

# peak_kib PROGRAM INPUT: the peak resident memory of one run, in KiB (GNU
# time), with address randomisation off (setarch -R): where the loader
# places a PIE's stack and heap moves one run's peak by up to some hundred
# KiB from one run to the next.
peak_kib() {
  setarch -R /usr/bin/time -f '%M' "$1" <"$2" 2>&1 >/dev/null
}
