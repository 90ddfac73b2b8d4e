# SPDX-License-Identifier: MIT
# shellcheck shell=bash
#
# The commands the documents give, read as a person copies them: a block
# marked "```sh NAME". Sourced by .ci/check-docs and .ci/in-fresh-root.

# block FILE NAME: the lines of the block marked "```sh NAME" in FILE; fails
# when there is none.
block() {
  local text
  text=$(awk -v name="$2" '
    $0 == "```sh " name { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$1")
  if [ -z "$text" ]; then
    echo "$1 has no block marked \"sh $2\"" >&2
    return 1
  fi
  printf '%s\n' "$text"
}

# block_names FILE: the names of FILE's blocks, in order.
block_names() {
  sed -n 's/^```sh \(.*\)$/\1/p' "$1"
}
