#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The benchmarks: what one run costs, how the cost grows with the input, and
# what the web page costs a visitor.
#
#   bash bench/run.sh            all of them
#   bash bench/run.sh untimed    only the instruction counts of the inputs
#                                that grow (scale.sh instructions): exact,
#                                so they may run beside other work
#   bash bench/run.sh timed      all the rest, which times runs and page
#                                loads and wants the machine to itself
#   bash bench/run.sh build      only build what they measure (the default,
#                                gcc, dynamic and wasm presets), so that
#                                a timed run that waits for a quiet machine
#                                finds nothing left to build
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
case ${1:-all} in
  all)
    bash bench/startup.sh
    bash bench/scale.sh
    bash bench/web.sh ;;
  untimed)
    bash bench/scale.sh instructions ;;
  timed)
    bash bench/startup.sh
    bash bench/scale.sh times
    bash bench/web.sh ;;
  build)
    source bench/common.sh
    build_presets default gcc dynamic wasm ;;
  *) echo "usage: bench/run.sh [untimed|timed|build]" >&2; exit 2 ;;
esac
