#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (installing what is missing), benchmarks included, and runs every test.
#   scripts/test.sh [--release] [ctest arguments…]
# --release builds and runs the same suite optimised, without sanitizers,
# in build/release.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the checkout are hashed relative to it, so another clone of the
# same sources (CI's, a second work tree) finds what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR"
ccache --max-size=5G >/dev/null 2>&1 || true
jobs=$(nproc)
if [ "${1:-}" = "--release" ]; then
  shift
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVADYNE_SANITIZE=OFF -DCORVADYNE_TESTS=ON >/dev/null
else
  build="$root/build/test"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCORVADYNE_SANITIZE=ON -DCORVADYNE_TESTS=ON >/dev/null
fi
cmake --build "$build" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
cd "$build"
exec ctest --output-on-failure -j"$jobs" "$@"
