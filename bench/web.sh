#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# What the web page costs a visitor: the size of absval.wasm; the size of the
# page's files as a server sends them compressed (each file gzip -9, added
# up); the time from navigation to the prompt on the screen, in Chromium
# and Firefox, beside the floor measured in the same run: the same page
# whose program only writes the prompt, which is what the terminal alone
# costs, and the same in Chromium on a phone's link and CPU (a mid-range
# phone on a mobile link, and Fast 3G), and in WebKit; and the time from a
# paste at the prompt to the answer, for 100 000 digits and for 1 000 lines
# beside 10 digits (bench/web.mjs: the medians of its loads, each in a fresh
# browser context, taking turns); and how far the page's layout moved while
# it loaded, on the desktop and on the phones, in each browser that reports
# it (the largest of its loads); and Lighthouse's performance score on its
# mobile profile, with its metrics.
#
#   bash bench/web.sh
#
# Builds the wasm preset first when it has not been built. Exits 1 when a
# size is over its limit, the layout moved at all in a load, or a time is
# over one of the goals it enforces (see below). The other times are goals,
# printed with their results: on a busy 2-core machine their medians move
# more from run to run than their margins.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source bench/common.sh

# Asyncify over the whole program, rather than the functions on the stack
# of a waiting read (cmake/wasm32-wasi.cmake), would take both over.
wasm_limit=240000     # bytes
page_limit=240000     # bytes, gzip -9, all files
time_goal=1.25        # x the floor
# On a phone (bench/web.mjs tells the profiles): the prompt within 2 s, on a
# mid-range phone within 1.15 x the floor too.
phone_goal=2000       # ms
phone_ratio_goal=1.15 # x the floor, on the mobile profile
paste_goal=10         # the long paste's time, x the short one's
# A paste of many lines makes as many rows on the screen and in the screen
# reader's log; the goal catches a paint (or a wait) a line coming back.
lines_goal=20         # the 1 000 lines' time, x the short paste's
loads=7
# The phones' medians carry the goals enforced on ratios: of more loads, so
# that they move less from run to run (over 7 loads the mobile profile's
# ratio moved between 1.04 and 1.18 with the same page; over 15, 1.07-1.13).
phone_loads=15
# The goals enforced: those whose results, over the runs of the bench on a
# busy 2-core machine, moved less than their margins: the phone goal on Fast
# 3G, whose link is emulated and whose CPU is not slowed down, the mobile
# profile's ratio to the floor, both measured in turns, and the lines goal
# in Chromium. The mobile profile's own time is not: it slows the CPU from
# the machine's speed as measured once before the phones' loads (bench/
# web.mjs), and that speed moves during a run more than its margin.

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

# (WebKit's browser needs an X display and a session bus: xvfb-run and
# dbus-run-session give it its own, the bus one on which no service starts,
# as in the tests: tests/session-bus.conf says why.)
measured=$(xvfb-run -a dbus-run-session --config-file=tests/session-bus.conf -- node bench/web.mjs --node-modules "$build/web-npm/node_modules" --facts "$build/facts.json" \
  --page "$build/web" --floor "$build/web-floor" --loads "$loads" --phone-loads "$phone_loads")

# over VALUE GOAL [BASE]: whether VALUE (as a ratio to BASE, if given) is
# over GOAL.
over() { awk -v v="$1" -v g="$2" -v b="${3:-1}" 'BEGIN { exit !(v / b > g) }'; }

# table KIND TITLE FIRST SECOND [GOAL]: web.mjs's lines of KIND, "KIND
# BROWSER FIRST_MS SECOND_MS", with the first's time over the second's
# against GOAL, if one is given.
table() {
  echo
  printf '%-44s %10s %10s %8s\n' "$2" "$3" "$4" ratio
  grep "^$1 " <<<"$measured" | while read -r _ browser first second; do
    awk -v b="$browser" -v f="$first" -v s="$second" -v g="${5:-}" 'BEGIN {
      printf "%-44s %10d %10d %8.2f%s\n", b, f, s, f / s, g == "" || f / s <= g ? "" : "  (over the goal)"
    }'
  done
}
table prompt "navigation to the prompt (median of $loads)" "page ms" "floor ms" "$time_goal"
table polled "the same in WebKit, polled through WebDriver" "page ms" "floor ms"
echo
read -r _ machine_index slowdown phone_index < <(grep '^slowdown ' <<<"$measured")
echo "the mobile profile's phone: this machine's CPU ${slowdown} x slower, its benchmark index from $machine_index to $phone_index"
printf '%-44s %10s %10s %8s\n' "on a phone, to the prompt (median of $phone_loads)" "page ms" "floor ms" ratio
grep '^phone ' <<<"$measured" | while read -r _ profile browser page floor; do
  awk -v name="$browser, $profile" -v p="$page" -v f="$floor" -v g="$phone_goal" -v r="$phone_ratio_goal" \
    -v ratio_counts="$([ "$profile" = mobile ] && echo 1 || echo 0)" 'BEGIN {
      over = p > g || (ratio_counts && p / f > r)
      printf "%-44s %10d %10d %8.2f%s\n", name, p, f, p / f, over ? "  (over the goal)" : ""
    }'
done
echo
printf '%-44s %10s %10s\n' "layout shift of a load (the largest)" "shift" "limit"
grep '^shift ' <<<"$measured" | while read -r _ browser profile shift; do
  if [[ $shift == - ]]; then
    printf '%-44s %10s %10s\n' "$browser, $profile" "none told" 0
  else
    printf '%-44s %10s %10s%s\n' "$browser, $profile" "$shift" 0 "$(over "$shift" 0 && echo "  (over the limit)")"
  fi
done
echo
read -r _ score fcp lcp tbt cls speed < <(grep '^lighthouse ' <<<"$measured")
printf '%-44s %10s\n' "Lighthouse, mobile profile" "" \
  "performance" "$score" "first contentful paint, ms" "$fcp" "largest contentful paint, ms" "$lcp" \
  "total blocking time, ms" "$tbt" "cumulative layout shift" "$cls" "speed index, ms" "$speed"
table paste "a paste to the answer (median of $loads)" "100000 ms" "10 ms" "$paste_goal"
table lines "a paste of 1000 lines to the answer" "lines ms" "10 ms" "$lines_goal"
echo "goals: no layout shift while the page loads, in any browser that reports it; the page at most ${time_goal} x its floor; on a phone the prompt within ${phone_goal} ms, on the mobile profile at most ${phone_ratio_goal} x the floor; a paste of 100000 digits at most ${paste_goal} x one of 10, of 1000 lines at most ${lines_goal} x, in each browser; enforced: the layout shift, the prompt on Fast 3G, the mobile profile's ratio, and the 1000 lines in Chromium"

status=0
if ((wasm > wasm_limit || packed > page_limit)); then
  echo "bench: the web page is over a size limit" >&2
  status=1
fi
while read -r _ browser profile shift; do
  if [[ $shift != - ]] && over "$shift" 0; then
    echo "bench: the page's layout moved while it loaded in $browser ($profile): a layout shift of $shift" >&2
    status=1
  fi
done < <(grep '^shift ' <<<"$measured")
read -r _ _ _ fast3g _ < <(grep '^phone fast3g chromium ' <<<"$measured")
if over "$fast3g" "$phone_goal"; then
  echo "bench: on Fast 3G the prompt took $fast3g ms in Chromium, over $phone_goal ms" >&2
  status=1
fi
read -r _ _ _ mobile mobile_floor < <(grep '^phone mobile chromium ' <<<"$measured")
if over "$mobile" "$phone_ratio_goal" "$mobile_floor"; then
  echo "bench: on the mobile profile the prompt took $mobile ms in Chromium, over $phone_ratio_goal x the floor's $mobile_floor ms" >&2
  status=1
fi
read -r _ _ lines short < <(grep '^lines chromium ' <<<"$measured")
if over "$lines" "$lines_goal" "$short"; then
  echo "bench: in Chromium a paste of 1000 lines took $lines ms, over $lines_goal x the short paste's $short ms" >&2
  status=1
fi
exit "$status"
