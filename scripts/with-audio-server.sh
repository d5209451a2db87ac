#!/usr/bin/env bash
# Runs a command with a private PulseAudio server (one null sink, the default output) and stops
# the server by its PID afterwards. The command's exit code is returned.
#   scripts/with-audio-server.sh ctest --test-dir build
# The sink runs at 40000 Hz, or at PELMORA_SINK_RATE Hz when that is set (e.g. 192000, so that the
# server converts nothing for sounds made at that rate).
set -euo pipefail

rate=${PELMORA_SINK_RATE:-40000}
case "$rate" in
    ''|*[!0-9]*) echo "PELMORA_SINK_RATE must be a rate in Hz, not '$rate'" >&2; exit 2 ;;
esac
audio=$(mktemp -d /tmp/pelmora-audio.XXXXXX)
sink=pelmora_test_sink
mkdir -p "$audio/runtime" "$audio/state"
chmod 700 "$audio/runtime"
cat > "$audio/server.pa" <<PA
load-module module-null-sink sink_name=$sink rate=$rate channels=2 format=float32le norewinds=1
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$audio/native
set-default-sink $sink
PA
# Private folders, so nothing lands in $HOME and no user's own sound session is touched.
export XDG_RUNTIME_DIR="$audio/runtime"
export PULSE_SERVER="unix:$audio/native"
export PULSE_STATE_PATH="$audio/state"
export PULSE_COOKIE="$audio/state/cookie"
export PULSE_RUNTIME_PATH="$audio/runtime/pulse"
export PELMORA_TEST_SINK=$sink

pid=""
stop_server() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$audio"
}
trap stop_server EXIT

pulseaudio -n -F "$audio/server.pa" --exit-idle-time=-1 --daemonize=yes --use-pid-file=yes \
    --log-target=file:"$audio/server.log"
for _ in $(seq 50); do
    pid=$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)
    [ -n "$pid" ] && pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "The test audio server did not start; its log:" >&2
    cat "$audio/server.log" >&2 || true
    exit 1
fi

status=0
"$@" || status=$?
exit $status
