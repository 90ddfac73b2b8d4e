#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds and packs the project once more with Debian's reprotest, as other
# builders would, and fails, with diffoscope's report, where that build's
# artifacts differ from this build's, which are reprotest's control (kept
# in STORE/control; no second build is made to stand in for them). The
# build varies all that reprotest varies here: the build's folder, the
# clock (faketime), the time
# zone, the umask, the locale, the home folder, PATH, the environment, the
# number of CPUs, the kernel's reported version, ASLR, the host and domain
# names where the user may make a namespace of its own (unshare), and the
# order in which the file system lists a folder where FUSE can be had
# (disorderfs). It does not vary the user and group:
# that needs another user on the machine and sudo to it, and a test adds no
# users. It is built from a copy of the sources, every file's time new, on
# another file system than BUILD's where one has room (/dev/shm, a tmpfs,
# or the temporary folder), so that the comparison sees what follows the
# file system too.
#
#   bash rebuild.sh SOURCE BUILD STORE ARTIFACT... -- SETTING...
#
# Each ARTIFACT is a path in a build tree, each SETTING one of the build's
# own (-Dvar=value). reprotest keeps the artifacts in STORE: STORE/control
# (this build's) and STORE/experiment-1 (a link to the control where they are
# the same), each under source-root/build/rebuilt.
set -euo pipefail

source=$1 build=$2 store=$3
shift 3
artifacts=()
while (($#)) && [[ $1 != -- ]]; do
  artifacts+=("$1")
  shift
done
shift
if ! command -v reprotest >/dev/null; then
  echo "rebuild: reprotest was not found: install the Debian package reprotest" >&2
  exit 1
fi

# The folder the builds are made in: the first on another file system than
# the build tree's with 2 GiB free.
here=$(stat -f -c %T "$build")
tmp=
for candidate in /dev/shm "${TMPDIR:-/tmp}"; do
  if [[ -d $candidate && -w $candidate ]] && [[ $(stat -f -c %T "$candidate") != "$here" ]] &&
    (($(df --output=avail -k "$candidate" | tail -n 1) >= 2 * 1024 * 1024)); then
    tmp=$candidate
    break
  fi
done
if [[ -n $tmp ]]; then
  echo "rebuild: building in $tmp ($(stat -f -c %T "$tmp")), not on the build tree's $here"
else
  tmp=${TMPDIR:-/tmp}
  echo "rebuild: no other file system with room; building in $tmp, on the build tree's $here"
fi

# What this machine lets a build vary is tried first, as reprotest would
# do it: a variation that the machine cannot make would fail the build
# itself, which tells nothing of the artifacts.
vary=(--vary=-user_group)
# disorderfs must both mount and be unmounted by this user (fusermount);
# one that cannot be unmounted is ended.
probe=$(mktemp -d)
mkdir "$probe/files" "$probe/listed"
unmount() {
  fusermount -u "$1" 2>/dev/null || fusermount3 -u "$1" 2>/dev/null
}
fuse=
if command -v disorderfs >/dev/null; then
  disorderfs -f --shuffle-dirents=yes "$probe/files" "$probe/listed" >/dev/null 2>&1 &
  daemon=$!
  for _ in {1..50}; do
    if mountpoint -q "$probe/listed"; then
      unmount "$probe/listed" && fuse=yes
      break
    fi
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
  done
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
fi
rm -rf "$probe" 2>/dev/null || true
if [[ -z $fuse ]]; then
  echo "rebuild: disorderfs cannot mount and unmount here (not installed, or no FUSE for this user), so the order of a folder's files is not varied"
  vary+=(--vary=-fileordering)
fi
if ! unshare -r --uts true 2>/dev/null; then
  echo "rebuild: this user may not make a namespace of its own (unshare), so the host and domain names are not varied"
  vary+=(--vary=-domain_host)
fi

# The sources: the project's top folders and files but its git folder and
# build trees.
tops=()
for entry in "$source"/* "$source"/.[!.]*; do
  name=${entry##*/}
  if [[ -e $entry && $name != .git && $name != build && $build/ != "$entry"/* ]]; then
    tops+=("$name")
  fi
done

commands="find . -exec touch {} + && cmake -S . -B build/rebuilt"
commands+="$(printf ' %q' "$@") -DABSVAL_BUILD_TESTS=OFF -DABSVAL_BUILD_BENCH=OFF"
# shellcheck disable=SC2016  # nproc runs in the build, where CPUs are varied
commands+=' && cmake --build build/rebuilt --parallel "$(nproc)" && cd build/rebuilt && cpack'
# The control, laid out as reprotest lays out a build's artifacts. It is
# put in the store afterwards (reprotest wants the store empty), under the
# name by which reprotest links to it in place of a build the same as it.
rm -rf "$store"
parent=$(mktemp -d)
trap 'rm -rf "$parent"' EXIT
control=$parent/control
for artifact in "${artifacts[@]}"; do
  mkdir -p "$control/source-root/build/rebuilt/$(dirname "$artifact")"
  cp -p "$build/$artifact" "$control/source-root/build/rebuilt/$artifact"
done
TMPDIR=$tmp reprotest "${vary[@]}" --store-dir "$store" --control-build "$control" \
  --source-pattern "${tops[*]}" --build-command "$commands" "$source" \
  "$(printf 'build/rebuilt/%s ' "${artifacts[@]}")"
mv "$control" "$store/control"
