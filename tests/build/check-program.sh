#!/usr/bin/env bash
# Starts the program offscreen, asks it to stop with SIGTERM and expects a
# clean exit with status 0. The first exit writes the whole settings file (one
# synced write per key), so it may take a while on a loaded machine.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data "$exe" >"$home/out" 2>&1 &
pid=$!
for _ in $(seq 1 20); do
  sleep 0.1
  kill -0 $pid 2>/dev/null || { echo "program ended early:"; cat "$home/out"; exit 1; }
done
kill -TERM $pid
for _ in $(seq 1 300); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  echo "program did not stop on SIGTERM"; kill -KILL $pid; exit 1
fi
wait $pid
code=$?
cat "$home/out"
[ $code -eq 0 ] || { echo "exit status $code"; exit 1; }
echo "program started and stopped cleanly"
