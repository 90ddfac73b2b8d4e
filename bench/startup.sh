#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# What one run of absval costs, with the input -8: instructions executed
# (valgrind's callgrind, an exact count free of machine noise) and peak
# resident memory (GNU time, the median of eleven runs, with address
# randomisation off as in scale.sh), for the default build
# (hardened static PIE, clang and libc++), the gcc build (the same with g++
# and libstdc++) and the dynamic build, beside /bin/true and beside each
# build's floor: bench/floor.cpp, the least program that reads one int with
# std::cin and writes it with std::cout and std::endl, built with that
# build's own flags.
#
#   bash bench/startup.sh
#
# Configures and builds the three presets first. Exits 1 when the default
# build misses a target (below, printed with the results).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh

# The default build's targets: instructions at most these times /bin/true's
# and its floor's; peak memory at most /bin/true's. The floor reads with the
# library's own number reader; absval installs its own, which keeps memory
# flat on a long run of digits, at the price of one copy of the stream's
# locale (some 1 100 instructions, under 2 % of the floor). The margin above
# the floor holds that and absval's longer texts, in any environment: a
# small environment, as under env -i, makes the floor smaller.
max_of_true=0.70
max_of_floor=1.07

builds=(default gcc dynamic)
build_presets "${builds[@]}"

# The input, typed down a pipe as in the shell: printf -- '-8\n' | absval.
answer() { printf -- '-8\n'; }

# The median peak of eleven runs.
median_peak() {
  for _ in $(seq 11); do
    peak_kib "$1" <(answer)
  done | median
}

declare -A label=(
  [default]="absval, default (clang, libc++, static PIE)"
  [gcc]="absval, gcc (g++, libstdc++, static PIE)"
  [dynamic]="absval, dynamic (clang, libc++, PIE)"
  [true]="/bin/true"
)
declare -A insn peak floor_insn
for build in "${builds[@]}"; do
  insn[$build]=$(instructions "build/$build/src/absval" <(answer))
  peak[$build]=$(median_peak "build/$build/src/absval")
  floor_insn[$build]=$(instructions "build/$build/bench/floor" <(answer))
done
insn[true]=$(instructions /bin/true <(answer))
peak[true]=$(median_peak /bin/true)

printf '%-44s %12s %9s %9s %10s\n' "one run, input -8" instructions "÷ true" "÷ floor" "peak KiB"
for name in "${builds[@]}" true; do
  awk -v l="${label[$name]}" -v i="${insn[$name]}" -v t="${insn[true]}" \
      -v f="${floor_insn[$name]:-}" -v m="${peak[$name]}" '
    BEGIN {
      floor = f == "" ? "" : sprintf("%.2f", i / f)
      printf "%-44s %12d %9.2f %9s %10d\n", l, i, i / t, floor, m
    }'
done
for build in "${builds[@]}"; do
  printf '%-44s %12d\n' "  its floor: ${build}" "${floor_insn[$build]}"
done
echo "targets for the default build: ÷ true <= $max_of_true, ÷ floor <= $max_of_floor, peak memory <= /bin/true's"

awk -v i="${insn[default]}" -v t="${insn[true]}" -v f="${floor_insn[default]}" \
    -v m="${peak[default]}" -v u="${peak[true]}" -v a="$max_of_true" -v b="$max_of_floor" \
  'BEGIN { exit !(i <= a * t && i <= b * f && m <= u) }' || {
  echo "bench: the default build misses a target" >&2
  exit 1
}
