#!/usr/bin/env bash
# Runs the program on an X server (start it under xvfb-run), takes a
# screenshot of its main frame, chooses File, Exit with the keyboard
# (xdotool) and expects exit status 0 and the main frame's placement in the
# settings file. Exits 77 (skipped) when a tool or the X server is missing.
# The screenshot is left as main-frame-on-x.png in the working folder.
set -u
exe=$1
for tool in xdotool import crudini; do
  command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "needs an X server"; exit 77; }
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "the X server does not answer"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# In English: the menu bar is "File", "Window", ...
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=xcb LC_ALL=C \
  "$exe" >"$home/out" 2>&1 &
pid=$!
fail() {
  echo "$1"; cat "$home/out"; kill -KILL $pid 2>/dev/null; exit 1
}
# The main frame's window (its title is the product name).
wid=""
for _ in $(seq 1 300); do
  kill -0 $pid 2>/dev/null || fail "program ended early:"
  wid=$(xdotool search --onlyvisible --name '^corvadyne' 2>/dev/null | tail -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no main frame window appeared"
# Let the splash window go and the frame paint.
sleep 2
import -window root "$PWD/main-frame-on-x.png" || fail "no screenshot"
# Without a window manager the keyboard goes to the window under the pointer.
read -r w h < <(xdotool getdisplaygeometry)
xdotool mousemove --sync $((w / 2)) $((h / 2))
sleep 0.5
xdotool key alt+f
sleep 1
xdotool key x
for _ in $(seq 1 300); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "File, Exit did not end the program"
wait $pid
code=$?
[ $code -eq 0 ] || fail "exit status $code"
ini=$(find "$home/config" -name corvadyne.ini | head -1)
[ -n "$ini" ] || fail "no settings file"
left=$(crudini --get "$ini" Windows MainLeftEdge) || fail "no Windows/MainLeftEdge in $ini"
echo "main frame closed by File, Exit; MainLeftEdge=$left"
