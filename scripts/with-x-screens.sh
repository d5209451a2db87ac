#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with the Openbox window manager on its first screen,
# and stops both by their PIDs afterwards. By default two X screens, as a booth with separate X
# screens has them: :N.0 800 x 600 and :N.1 640 x 480 (small, so that a full-screen window paints
# little while a trial's lights are judged); each --screen WIDTHxHEIGHT given makes one screen
# instead. The command gets DISPLAY=:N (its first screen) and QT_QPA_PLATFORM=xcb; its exit code
# is returned. When the server or the window manager does not start, it fails.
#   scripts/with-x-screens.sh build/tests/tst_listenerscreens
#   scripts/with-x-screens.sh --screen 1920x1080 COMMAND [ARGUMENTS...]
set -euo pipefail

screens=()
while [ "${1:-}" = "--screen" ]; do
    screens+=("${2:?screen size, e.g. 1920x1080}")
    shift 2
done
[ ${#screens[@]} -gt 0 ] || screens=(800x600 640x480)
[ $# -gt 0 ] || { echo "usage: scripts/with-x-screens.sh [--screen WIDTHxHEIGHT]... COMMAND [ARGUMENTS...]" >&2; exit 2; }
xvfb_screens=()
for i in "${!screens[@]}"; do
    xvfb_screens+=(-screen "$i" "${screens[$i]}x24")
done

work=$(mktemp -d /tmp/pelmora-screens.XXXXXX)
pid=""
wmpid=""
stop_servers() {
    for p in $wmpid $pid; do
        kill "$p" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    done
    rm -rf "$work"
}
trap stop_servers EXIT

for program in Xvfb openbox xprop; do
    if ! command -v $program > /dev/null; then
        echo "$program is not installed (Debian packages xvfb, openbox, x11-utils; scripts/setup.sh installs them)" >&2
        exit 1
    fi
done
# Xvfb picks a display no other server holds and writes its number to descriptor 3.
Xvfb -displayfd 3 "${xvfb_screens[@]}" -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start; its log:" >&2
    cat "$work/xvfb.log" >&2 || true
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"

# The window manager's own files in the private folder, not in $HOME.
mkdir -p "$work/config" "$work/cache"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox --sm-disable > "$work/wm.log" 2>&1 &
wmpid=$!
# Ready once it has claimed the screen (EWMH's supporting-window property on the root window).
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "The window manager did not start; its log:" >&2
    cat "$work/wm.log" >&2 || true
    exit 1
fi
echo "X server $DISPLAY (Xvfb, ${screens[*]}, PID $pid), window manager openbox (PID $wmpid)" >&2
export QT_QPA_PLATFORM=xcb
# Windows painted by the raster engine alone, as on the offscreen platform: no GLX driver loaded.
export QT_XCB_GL_INTEGRATION=none

status=0
"$@" || status=$?
exit $status
