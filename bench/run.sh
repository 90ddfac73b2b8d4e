#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The bench lane: what one run costs, and how the cost grows with the input.
#
#   bash bench/run.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash bench/startup.sh
bash bench/scale.sh
