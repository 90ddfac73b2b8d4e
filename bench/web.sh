#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# What the web page costs a visitor: the size of absval.wasm; the size of the
# page's files as a server sends them compressed (each file gzip -9, added
# up); and the time from navigation to the prompt on the screen, in Chromium
# and Firefox, beside the floor measured in the same run: the same page
# whose program only writes the prompt, which is what the terminal alone
# costs (bench/web.mjs: the median of its loads, each in a fresh browser
# context, the page and its floor taking turns).
#
#   bash bench/web.sh
#
# Builds the wasm preset first when it has not been built. Exits 1 when a
# size is over its limit. The time is a goal, printed with its result: on a
# busy 2-core machine a run's medians move by a tenth, too much to fail on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh

wasm_limit=320000     # bytes
page_limit=400000     # bytes, gzip -9, all files
time_goal=1.25        # x the floor
loads=7

build=build/wasm
if [ ! -f "$build/web/index.html" ] || [ ! -f "$build/web-floor/index.html" ]; then
  build_presets wasm
fi

wasm=$(stat -c %s "$build/src/absval.wasm")
packed=0
for file in "$build"/web/*; do
  packed=$((packed + $(gzip -9 -c "$file" | wc -c)))
done

printf '%-44s %10s %10s\n' "the web page" "bytes" "limit"
printf '%-44s %10d %10d\n' "absval.wasm" "$wasm" "$wasm_limit"
printf '%-44s %10d %10d\n' "the page's files, each gzip -9" "$packed" "$page_limit"

prompt=$(sed -n 's/^set(ABSVAL_PROMPT_HEX "\(.*\)")$/\1/p' tests/expected_texts.cmake)
echo
printf '%-44s %10s %10s %8s\n' "navigation to the prompt (median of $loads)" "page ms" "floor ms" "÷ floor"
node bench/web.mjs --node-modules "$build/web-npm/node_modules" --page "$build/web" \
    --floor "$build/web-floor" --prompt-hex "$prompt" --loads "$loads" |
  while read -r browser page floor; do
    awk -v b="$browser" -v p="$page" -v f="$floor" -v g="$time_goal" 'BEGIN {
      printf "%-44s %10d %10d %8.2f%s\n", b, p, f, p / f, p / f <= g ? "" : "  (over the goal)"
    }'
  done
echo "goal: the page at most ${time_goal} x its floor in each browser"

if ((wasm > wasm_limit || packed > page_limit)); then
  echo "bench: the web page is over a size limit" >&2
  exit 1
fi
