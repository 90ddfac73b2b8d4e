#!/usr/bin/env bash
# What one run of absval costs, with the input -8: instructions executed
# (valgrind's callgrind, an exact count free of machine noise) and peak
# resident memory (GNU time, the median of five runs), beside /bin/true and a
# dynamically linked build of the same source.
#
#   bash bench/startup.sh
#
# Builds the default (static) and dynamic presets first. Exits 1 when the
# static build misses a target: instructions at most 0.75 x /bin/true's, peak
# memory at most 1.5 x /bin/true's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for preset in default dynamic; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

instructions() {
  printf -- '-8\n' \
    | valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null \
    | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

peak_kib() {
  for _ in 1 2 3 4 5; do
    printf -- '-8\n' | /usr/bin/time -f '%M' "$1" 2>&1 >/dev/null
  done | sort -n | sed -n 3p
}

declare -A label=(
  [static]="absval, static (default)"
  [dynamic]="absval, dynamic"
  [true]="/bin/true"
)
declare -A path=(
  [static]=build/default/src/absval
  [dynamic]=build/dynamic/src/absval
  [true]=/bin/true
)
declare -A insn peak
for name in static dynamic true; do
  insn[$name]=$(instructions "${path[$name]}")
  peak[$name]=$(peak_kib "${path[$name]}")
done

printf '%-26s %14s %18s\n' "one run, input -8" "instructions" "peak memory (KiB)"
for name in static dynamic true; do
  printf '%-26s %14s %18s\n' "${label[$name]}" "${insn[$name]}" "${peak[$name]}"
done
echo
printf '%-26s %14s %18s\n' "ratio to /bin/true" "instructions" "peak memory"
for name in static dynamic; do
  awk -v l="${label[$name]}" -v i="${insn[$name]}" -v t="${insn[true]}" \
      -v m="${peak[$name]}" -v u="${peak[true]}" \
      'BEGIN { printf "%-26s %14.2f %18.2f\n", l, i / t, m / u }'
done
echo "targets for the static build: instructions <= 0.75, peak memory <= 1.50"

awk -v i="${insn[static]}" -v t="${insn[true]}" -v m="${peak[static]}" -v u="${peak[true]}" \
  'BEGIN { exit !(i <= 0.75 * t && m <= 1.5 * u) }' || {
  echo "bench: the static build misses a target" >&2
  exit 1
}
