#!/usr/bin/env bash
# Builds the engine, record and platform/audio tests with the real-time
# sanitizer (clang-22, installed on first use) in build/rtsan and runs the
# playback, driver and record tests: every function marked
# CORVADYNE_NONBLOCKING (the render core, the arrangement and track
# renderers, the buffer switch, the device callbacks) is checked for
# allocations, blocking locks and system calls while it runs. The
# suppressions are scripts/rtsan.supp.
# Then the check of the check: with CORVADYNE_RTSAN_PROBE=malloc the render
# core allocates in every block, and the render core's tests (no device,
# so they never skip) have to fail with the sanitizer's report.
#   scripts/rtsan.sh [ctest arguments…]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" clang
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build="$root/build/rtsan"
jobs=${RTSAN_JOBS:-2}
flags="-fsanitize=realtime -DCORVADYNE_RTSAN -Wno-function-effects -fno-omit-frame-pointer"
CC=clang-22 CXX=clang++-22 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=realtime" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=realtime" \
  -DCORVADYNE_SANITIZE=OFF -DCORVADYNE_TESTS=ON >/dev/null
targets=(engine_tests record_tests platform_audio_tests)
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
export RTSAN_OPTIONS="halt_on_error=true:print_stats_on_exit=false:suppressions=$root/scripts/rtsan.supp"
cd "$build"
# The tests that play, record and run the drivers (the null device, the
# low-latency driver and JACK's dummy server).
tests='Playback|Jack|Asio|Record|Driver|NullDevice|Backend|RenderCore|VipRender|TrackRender|Monitor'
# The queue-overrun test stalls the record thread against six null devices
# and counts on the devices outrunning it; slowed down by the interception,
# they sometimes do not. It runs in the other trees.
ctest --output-on-failure -j"$jobs" \
  -E '_NOT_BUILT$|^engine_tier_|^program_|^RecordThreadTest\.QueueOverrunGivesTheHeaderBack$' \
  -R "$tests" "$@"

if CORVADYNE_RTSAN_PROBE=malloc ctest -R '^RenderCore\.' >"$build/probe.log" 2>&1; then
  echo "rtsan.sh: an allocation in the render core went unreported" >&2
  exit 1
fi
if ! grep -q "RealtimeSanitizer" "$build/Testing/Temporary/LastTest.log"; then
  echo "rtsan.sh: the probe run failed without a sanitizer report" >&2
  exit 1
fi
echo "rtsan.sh: the deliberate allocation in the render core is reported"
