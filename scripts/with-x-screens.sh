#!/usr/bin/env bash
# Runs a command on a private X server with two X screens, as a booth with separate X screens has
# them (:N.0 1024 x 768 and :N.1 800 x 600, Xvfb, no window manager), and stops the server by its
# PID afterwards. The command gets DISPLAY=:N (its first screen) and QT_QPA_PLATFORM=xcb; its exit
# code is returned. When the server does not start, it fails.
#   scripts/with-x-screens.sh build/tests/tst_listenerscreens
set -euo pipefail

work=$(mktemp -d /tmp/pelmora-screens.XXXXXX)
pid=""
stop_server() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$work"
}
trap stop_server EXIT

if ! command -v Xvfb > /dev/null; then
    echo "Xvfb is not installed (Debian package xvfb; scripts/setup.sh installs it)" >&2
    exit 1
fi
# Xvfb picks a display no other server holds and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -screen 1 800x600x24 -nolisten tcp -noreset \
    3> "$work/display" > "$work/xvfb.log" 2>&1 &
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
export QT_QPA_PLATFORM=xcb

status=0
"$@" || status=$?
exit $status
