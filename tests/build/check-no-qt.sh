#!/usr/bin/env bash
# Fails when any of the given engine-tier executables loads a Qt library.
set -u
status=0
for exe in "$@"; do
  [ -n "$exe" ] || continue
  if ! out=$(ldd "$exe" 2>&1); then
    echo "ldd failed for $exe: $out"; status=1; continue
  fi
  if grep -i 'libQt' <<<"$out"; then
    echo "engine-tier executable $exe links Qt"; status=1
  fi
done
[ $status -eq 0 ] && echo "no Qt in: $*"
exit $status
