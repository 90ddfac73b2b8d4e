#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# What the web page costs a visitor: the size of absval.wasm, the size of the
# whole page as a server sends it compressed (each file gzip -9, added up),
# and, from the browser tests, the time from loading the page to the prompt
# on screen (the median of five loads in each browser).
#
#   bash bench/web.sh
#
# Builds the wasm preset first when it has not been built. The times are
# there only once the browser tests have run (cmake --workflow --preset
# wasm); they are a figure, not a target. Exits 1 when absval.wasm is larger
# than 320 KB or the compressed page larger than 400 KB (1 KB = 1000 bytes).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh

web=build/wasm/web
if [ ! -f "$web/absval.wasm" ]; then
  build_presets wasm
fi

wasm=$(stat -c %s "$web/absval.wasm")
plain=0
packed=0
for file in "$web"/*; do
  plain=$((plain + $(stat -c %s "$file")))
  packed=$((packed + $(gzip -9 -c "$file" | wc -c)))
done

printf '%-44s %10s %10s\n' "the web page" "bytes" "target"
printf '%-44s %10d %10s\n' "absval.wasm" "$wasm" "320000"
printf '%-44s %10d %10s\n' "the whole page, uncompressed" "$plain" ""
printf '%-44s %10d %10s\n' "the whole page, each file gzip -9" "$packed" "400000"
for browser in chromium firefox; do
  timing=build/wasm/browser/$browser-prompt-ms.txt
  if [ -f "$timing" ]; then
    printf '%-44s %7d ms\n' "$browser: page load to prompt (median of 5)" "$(cat "$timing")"
  else
    printf '%-44s %10s\n' "$browser: page load to prompt" "not measured (run the wasm workflow)"
  fi
done

if ((wasm > 320000 || packed > 400000)); then
  echo "bench: the web page misses a size target" >&2
  exit 1
fi
