#!/usr/bin/env bash
# Runs the program on an X server (start it under xvfb-run), takes a
# screenshot of its main frame, chooses File, Exit with the keyboard
# (xdotool) and expects exit status 0 and the main frame's placement in the
# settings file. A second run is stopped with SIGTERM, which closes the main
# frame as File, Exit does: the placement is written there too. Exits 77
# (skipped) when a tool or the X server is missing. The screenshot is left as
# main-frame-on-x.png in the working folder.
set -u
exe=$1
for tool in xdotool import crudini; do
  command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "needs an X server"; exit 77; }
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "the X server does not answer"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
pid=""
fail() {
  echo "$1"; cat "$home/out"; [ -n "$pid" ] && kill -KILL $pid 2>/dev/null; exit 1
}
# Starts the program with an empty settings folder and waits for its main
# frame's window (its title is the product name).
start() {
  rm -rf "$home/config" "$home/data"
  # In English: the menu bar is "File", "Window", ...
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=xcb LC_ALL=C \
    "$exe" >"$home/out" 2>&1 &
  pid=$!
  local wid=""
  for _ in $(seq 1 300); do
    kill -0 $pid 2>/dev/null || fail "program ended early:"
    wid=$(xdotool search --onlyvisible --name '^corvadyne' 2>/dev/null | tail -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no main frame window appeared"
  # Let the splash window go and the frame paint.
  sleep 2
}
# Waits for the program's end and checks its status and the placement.
finish() {
  for _ in $(seq 1 300); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && fail "$1 did not end the program"
  wait $pid
  local code=$?
  [ $code -eq 0 ] || fail "$1: exit status $code"
  local ini
  ini=$(find "$home/config" -name corvadyne.ini | head -1)
  [ -n "$ini" ] || fail "$1: no settings file"
  local left
  left=$(crudini --get "$ini" Windows MainLeftEdge) || fail "$1: no Windows/MainLeftEdge in $ini"
  echo "main frame closed by $1; MainLeftEdge=$left"
}

start
import -window root "$PWD/main-frame-on-x.png" || fail "no screenshot"
# Without a window manager the keyboard goes to the window under the pointer.
read -r w h < <(xdotool getdisplaygeometry)
xdotool mousemove --sync $((w / 2)) $((h / 2))
sleep 0.5
xdotool key alt+f
sleep 1
xdotool key x
finish "File, Exit"

start
kill -TERM $pid
finish "SIGTERM"
