#!/usr/bin/env bash
# Builds the engine, record, AudioEffects and platform/audio tests with
# ThreadSanitizer (clang-22, installed on first use) in build/tsan and runs
# them; the suppressions are scripts/tsan.supp. Exits non-zero on any race.
#   scripts/tsan.sh [ctest arguments…]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" clang
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build="$root/build/tsan"
jobs=${TSAN_JOBS:-2}
CC=clang-22 CXX=clang++-22 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
  -DCORVADYNE_SANITIZE=OFF -DCORVADYNE_TESTS=ON >/dev/null
targets=(engine_tests record_tests audioeffects_tests platform_audio_tests)
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
cd "$build"
# Only the four suites are built: the others' placeholders, the program's
# start-up tests and the GUI library's screen tests are left out. So are the
# two tests that compare a JACK stream sample for sample: at ThreadSanitizer's
# speed the program misses the dummy server's periods and the stream has gaps
# (the JACK paths still run here, in the driver and record stress tests).
exec ctest --output-on-failure -j"$jobs" \
  -E '_NOT_BUILT$|^engine_tier_|^program_|^ririd_|^JackPlayback\.AProjectPlays|^TakeRecordingJack\.' "$@"
