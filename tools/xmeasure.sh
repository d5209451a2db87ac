#!/usr/bin/env bash
# Runs a command on a real X server: a private Xvfb on a free display, with the Openbox window
# manager, so that the program's windows are mapped, managed and exposed as on a desktop; both are
# stopped by their PIDs afterwards. The command gets DISPLAY and QT_QPA_PLATFORM=xcb; its exit code
# is returned. xvfb, openbox and x11-utils are installed first if missing.
#   tools/xmeasure.sh [--screen WIDTHxHEIGHT] COMMAND [ARGUMENTS...]
# With a private sound server as well:
#   tools/xmeasure.sh scripts/with-audio-server.sh build/tools/pelmora-answercpu
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

screen=1920x1080
if [ "${1:-}" = "--screen" ]; then
    screen=${2:?screen size, e.g. 1920x1080}
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: tools/xmeasure.sh [--screen WIDTHxHEIGHT] COMMAND [ARGUMENTS...]" >&2; exit 2; }
"$here/scripts/apt-install.sh" xvfb openbox x11-utils

work=$(mktemp -d /tmp/pelmora-x.XXXXXX)
xpid=""
wmpid=""
stop_servers() {
    for pid in $wmpid $xpid; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
    rm -rf "$work"
}
trap stop_servers EXIT

# Xvfb picks a display no other server holds and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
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
echo "X server $DISPLAY (Xvfb, ${screen}, PID $xpid), window manager openbox (PID $wmpid)" >&2

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit $status
