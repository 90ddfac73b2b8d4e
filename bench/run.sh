#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The bench lane: what one run costs, how the cost grows with the input, and
# what the web page costs a visitor.
#
#   bash bench/run.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash bench/startup.sh
bash bench/scale.sh
bash bench/web.sh
