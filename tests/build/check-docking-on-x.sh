#!/usr/bin/env bash
# Runs the program on an X server (start it under xvfb-run) with a docking
# layout that holds one open manager window at the bottom, drags that
# window's bar by its gripper to the left edge with xdotool, ends the program
# with File, Exit and starts it again: the bar comes back at the left (the
# layout the second run saves names the left dock bar again, and its
# screenshot shows the bar upright at the left edge). Both runs must end with
# status 0. Exits 77 (skipped) when a tool or the X server is missing. The
# screenshots are left as docking-on-x-1.png and docking-on-x-2.png in the
# working folder.
set -u
exe=$1
for tool in xdotool import crudini; do
  command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool"; exit 77; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "needs Pillow"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "needs an X server"; exit 77; }
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "the X server does not answer"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
pid=""
fail() {
  echo "$1"; cat "$home/out"
  [ -n "$pid" ] && { kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null; }
  exit 1
}
folder="$home/config/Orvanta"
tb="$folder/corvadyne_TB.ini"
mkdir -p "$folder"
printf '[W0]\r\nDockingMgtCount=1\r\nEntry0_ControlID=739\r\nEntry0_Idx=1\r\nEntry0_IdDockBar=Bottom\r\nEntry0_SizeHorz=900,160\r\nEntry0_SizeVert=260,420\r\nEntry0_ClosingCount=-1\r\n' >"$tb"

start() {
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
  sleep 2
}
finish() {
  for _ in $(seq 1 300); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && fail "$1 did not end the program"
  wait $pid
  local code=$?
  [ $code -eq 0 ] || fail "$1: exit status $code"
  [ -f "$folder/corvadyne.ini" ] || fail "$1: the settings are not beside the layout in $folder"
}
exitByMenu() {
  read -r w h < <(xdotool getdisplaygeometry)
  xdotool mousemove --sync $((w / 2)) $((h / 3))
  sleep 0.5
  xdotool key alt+f
  sleep 1
  xdotool key x
}
# The bounding box of the docking bars' frame colour (0x00A59C95) in a
# screenshot: "left top right bottom", or nothing.
barBox() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
px = im.load()
xs, ys = [], []
for y in range(0, h, 2):
    for x in range(0, w, 2):
        if px[x, y] == (0x95, 0x9C, 0xA5):
            xs.append(x); ys.append(y)
if xs:
    print(min(xs), min(ys), max(xs), max(ys))
PY
}

# Screenshots until the docking bars' colour shows (the first paint may come
# late on a loaded machine); sets l t r b.
shoot() {
  l=""
  for _ in $(seq 1 40); do
    import -window root "$1" || fail "no screenshot"
    read -r l t r b < <(barBox "$1") || true
    [ -n "${l:-}" ] && return 0
    sleep 0.5
  done
  return 1
}

start
shoot "$PWD/docking-on-x-1.png" || fail "no docking bar on the screen"
[ $((r - l)) -gt $((b - t)) ] || fail "the bar at $l,$t,$r,$b is not lying along the bottom"
# The gripper strip lies left of the client area, below the close button.
gx=$((l + 9)); gy=$((t + 40))
read -r w h < <(xdotool getdisplaygeometry)
xdotool mousemove --sync $gx $gy mousedown 1
sleep 0.3
xdotool mousemove --sync $((gx + 40)) $((gy - 40))
sleep 0.3
xdotool mousemove --sync 60 $((h / 3))
sleep 0.3
xdotool mousemove --sync 8 $((h / 3))
sleep 0.3
xdotool mouseup 1
sleep 1
exitByMenu
finish "File, Exit (first run)"
side=$(crudini --get "$tb" W0 Entry0_IdDockBar) || fail "no Entry0_IdDockBar in $tb"
[ "$side" = "Left" ] || fail "after the drag the layout says $side"
echo "first run: the manager bar was saved at the $side"

start
shoot "$PWD/docking-on-x-2.png" || fail "no docking bar on the screen after the new start"
[ "$l" -lt 30 ] && [ $((b - t)) -gt $((r - l)) ] ||
  fail "the bar came back at $l,$t,$r,$b, not upright at the left"
exitByMenu
finish "File, Exit (second run)"
side=$(crudini --get "$tb" W0 Entry0_IdDockBar) || fail "no Entry0_IdDockBar in $tb"
[ "$side" = "Left" ] || fail "the second run saved the bar at the $side"
echo "second run: the manager bar came back at the left and stayed there"
