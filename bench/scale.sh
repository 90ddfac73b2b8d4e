#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# How a run's cost grows with its input. What precedes and makes up the
# number is read one character at a time, so the work must grow in step with
# the input and memory must not grow at all. For every native build (default:
# clang and libc++; gcc: g++ and libstdc++; dynamic: clang and libc++, linked
# dynamically), on inputs made here of two kinds, each at 1 KB, 1 MB, 4 MB and
# 100 MB:
#
#   blanks, then 42;  digits (a number far beyond the 32-bit range)
#
# it shows, in one table, the median wall time of eleven runs; the time per
# input byte beyond the 1 KB run of the same kind (which is almost all
# start-up and measuring), so that a fixed cost does not hide how the rest
# grows; and the peak resident memory (GNU time, the median of the same
# runs); and in another the instructions per input byte (valgrind's
# callgrind, on the 1 MB and 4 MB inputs).
#
# Both are kept steady enough that a growth of a few pages shows. The runs
# go in rounds, every input once a round, so that whatever changes while the
# bench runs (a busier machine; how much of the program the page cache holds,
# which decides how many of its pages a run maps: seen moving the peak by 70
# KiB) falls on every input alike. And address randomisation is off
# (setarch -R): where the loader places the stack and the heap moves the
# peak by up to some hundred KiB from one run to the next.
#
#   bash bench/scale.sh                 both tables
#   bash bench/scale.sh times           the times and the peaks
#   bash bench/scale.sh instructions    the instructions, which are exact, the
#                                       same on a busy machine as on an idle
#                                       one, so they need not run alone
#
# Configures and builds the presets first. Exits 1 when, for either kind of
# input, a build's peak memory grows from the 1 KB input to the 100 MB one,
# or its instructions per byte grow from the 1 MB input to the 4 MB one (work
# that is not linear), beyond the limits below, which it prints with its
# results. The times are shown but not judged: on a busy 2-core machine the
# difference of two medians of a few milliseconds moves by half.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh

# The limits: peak memory at 100 MB at most this many KiB over that at 1 KB;
# instructions per byte at 4 MB at most this many times those at 1 MB.
max_memory_growth_kib=64
max_insn_per_byte_growth=1.1

tables=${1:-both}
case $tables in
  both | times | instructions) ;;
  *) echo "usage: scale.sh [times|instructions]" >&2; exit 2 ;;
esac

builds=(default gcc dynamic)
build_presets "${builds[@]}"

inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
# make_input KIND BYTES: that many blanks and then 42, or that many digits.
make_input() {
  case $1 in
    blanks) head -c "$2" /dev/zero | tr '\0' ' '; printf '42\n' ;;
    digits) head -c "$2" /dev/zero | tr '\0' '9'; printf '\n' ;;
  esac
}
kinds=(blanks digits)
declare -A size=([1k]=1024 [1m]=$((1024 * 1024)) [4m]=$((4 * 1024 * 1024)) [100m]=$((100 * 1024 * 1024)))
declare -A label=([blanks]="of blanks, then 42" [digits]="of digits")
names=()
for kind in "${kinds[@]}"; do
  for scale in 1k 1m 4m 100m; do
    make_input "$kind" "${size[$scale]}" >"$inputs/$kind-$scale"
    names+=("$kind-$scale")
    label[$kind-$scale]="$(sed "s/k$/ KB/; s/m$/ MB/" <<<"$scale") ${label[$kind]}"
  done
done

# Eleven rounds, each running every input once; each figure is the median of
# its eleven runs.
runs=11

# One run: "<wall time in ns> <peak KiB>".
run_once() {
  local start end peak
  start=${EPOCHREALTIME/./}
  peak=$(peak_kib "$1" "$2")
  end=${EPOCHREALTIME/./}
  echo "$(((end - start) * 1000)) $peak"
}


status=0

# The first table: the times and the peaks.
if [[ $tables != instructions ]]; then
  printf '%-27s %-8s %12s %9s %9s\n' input build "median ms" "ns/byte" "peak KiB"
  for build in "${builds[@]}"; do
    program=build/$build/src/absval
    declare -A times=() peaks=() ns=() kib=() per_byte=()
    for _ in $(seq "$runs"); do
      for name in "${names[@]}"; do
        read -r time peak < <(run_once "$program" "$inputs/$name")
        times[$name]+=" $time"
        peaks[$name]+=" $peak"
      done
    done
    for name in "${names[@]}"; do
      ns[$name]=$(median <<<"${times[$name]}")
      kib[$name]=$(median <<<"${peaks[$name]}")
      small=${name%-*}-1k
      per_byte[$name]="-"
      if [[ $name != "$small" ]]; then
        per_byte[$name]=$(awk -v t="${ns[$name]}" -v b="$(stat -c %s "$inputs/$name")" -v t0="${ns[$small]}" \
          -v b0="$(stat -c %s "$inputs/$small")" 'BEGIN { printf "%.2f", (t - t0) / (b - b0) }')
      fi
      awk -v l="${label[$name]}" -v b="$build" -v t="${ns[$name]}" -v p="${per_byte[$name]}" -v m="${kib[$name]}" \
        'BEGIN { printf "%-27s %-8s %12.1f %9s %9d\n", l, b, t / 1e6, p, m }'
    done
    for kind in "${kinds[@]}"; do
      if ((kib[$kind-100m] > kib[$kind-1k] + max_memory_growth_kib)); then
        echo "bench: $build: peak memory grows with the input ${label[$kind]} (${kib[$kind-1k]} KiB at 1 KB, ${kib[$kind-100m]} KiB at 100 MB)" >&2
        status=1
      fi
    done
  done
  echo "target for each build and each kind of input: peak memory at 100 MB <= at 1 KB + $max_memory_growth_kib KiB"
fi

# The second table: the instructions per byte.
if [[ $tables != times ]]; then
  printf '%-27s %-8s %10s\n' input build "insn/byte"
  for build in "${builds[@]}"; do
    program=build/$build/src/absval
    declare -A insn=()
    for name in "${names[@]}"; do
      if [[ $name == *-[14]m ]]; then
        insn[$name]=$(awk -v i="$(instructions "$program" "$inputs/$name")" -v b="$(stat -c %s "$inputs/$name")" \
          'BEGIN { printf "%.1f", i / b }')
        printf '%-27s %-8s %10s\n' "${label[$name]}" "$build" "${insn[$name]}"
      fi
    done
    for kind in "${kinds[@]}"; do
      if awk -v big="${insn[$kind-4m]}" -v small="${insn[$kind-1m]}" -v most="$max_insn_per_byte_growth" \
          'BEGIN { exit !(big > most * small) }'; then
        echo "bench: $build: instructions per byte ${label[$kind]} at 4 MB are more than $max_insn_per_byte_growth x those at 1 MB" >&2
        status=1
      fi
    done
  done
  echo "target for each build and each kind of input: instructions per byte at 4 MB <= $max_insn_per_byte_growth x at 1 MB"
fi
exit $status
