#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-22 (installing it on first use) in
# build/fuzz and runs every target, or the named ones, for SECONDS each
# (default 60). Each keeps its corpus in build/fuzz/corpus/<target>, seeded
# from build/fuzz/seeds/<target>; an input that crashes, hangs or allocates
# too much is kept in build/fuzz/findings/<target>/; once fixed, it goes to
# tests/data/fuzz/<target>/, which every later run replays first. One line
# per target:
#   <target>  executions  coverage  findings
# Exits 1 when any target had a finding.
#   scripts/fuzz.sh [SECONDS] [TARGET…]     e.g. scripts/fuzz.sh 600 wave_header
#   FUZZ_PARALLEL=3 scripts/fuzz.sh 600      three targets at a time
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
"$root/scripts/install-deps.sh" clang
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build="$root/build/fuzz"
jobs=${FUZZ_BUILD_JOBS:-2}
CC=clang-22 CXX=clang++-22 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCORVADYNE_FUZZ=ON -DCORVADYNE_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_all >"$build/build.log" 2>&1 || {
  tail -n 40 "$build/build.log" >&2
  exit 1
}

# The inputs found before (tests/data/fuzz/<target>/) pass first.
(cd "$build" && ctest --output-on-failure -R '^fuzz_.*_findings$') || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/bench/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

# The readers' limits: project files may be larger than the small headers.
max_len() {
  case $1 in
    project_reader | legacy_project | mixer_preset | check_file | pictures | dib) echo 65536 ;;
    codec_files) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# FUZZ_PARALLEL=N runs N targets at once (default 1); the lines come out in
# the targets' order once all have run.
parallel=${FUZZ_PARALLEL:-1}
mkdir -p "$build/logs"
run_one() {
  local t=$1 exe="$build/bench/fuzz_$1" line="$build/logs/$1.line"
  if [ ! -x "$exe" ]; then
    echo "fuzz.sh: no target $t" >"$line"
    return
  fi
  local corpus="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings"
  local dict=() seeds=()
  [ -f "$exe.dict" ] && dict=(-dict="$exe.dict")
  [ -d "$build/seeds/$t" ] && seeds=("$build/seeds/$t")
  local before after execs cov new
  before=$(find "$findings" -type f | wc -l)
  # Run from the findings folder so that nothing lands in the caller's.
  (cd "$findings" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -max_len="$(max_len "$t")" -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "${seeds[@]}") >"$log" 2>&1 || true
  after=$(find "$findings" -type f | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | sed 's/cov: //')
  new=$((after - before))
  printf '%-18s %14s %10s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "$new" >"$line"
  if [ "$new" -gt 0 ]; then
    grep -m 1 -E 'ERROR: |runtime error|SUMMARY' "$log" | sed 's/^/    /' >>"$line" || true
    echo "    log: $log" >>"$line"
  fi
}
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.line"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$t" &
done
wait
printf '%-18s %14s %10s %9s\n' target executions coverage findings
failed=0
for t in "${targets[@]}"; do
  cat "$build/logs/$t.line"
  # A target that is missing or had a finding fails the run.
  if ! grep -qE "^$t +[0-9?]+ +[0-9?]+ +0$" "$build/logs/$t.line"; then failed=1; fi
done
exit $failed
