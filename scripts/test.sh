#!/usr/bin/env bash
# Sets Pelmora up on this machine (packages, build), starts a private PulseAudio server with a
# null sink for the tests that play sound, runs the whole test suite and stops the server again.
# Exits non-zero when anything fails.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an address/undefined-behaviour sanitizer build, in build-sanitize/
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

build="$here/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    build="$here/build-sanitize"
    cmake_args=(-DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
"$here/scripts/setup.sh" "$build" "${cmake_args[@]}"

# The audio server: private folders, so nothing lands in $HOME and no user session is touched.
audio=$(mktemp -d /tmp/pelmora-audio.XXXXXX)
sink=pelmora_test_sink
mkdir -p "$audio/runtime" "$audio/state"
chmod 700 "$audio/runtime"
cat > "$audio/server.pa" <<PA
load-module module-null-sink sink_name=$sink rate=40000 channels=1 format=float32le norewinds=1
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$audio/native
set-default-sink $sink
PA
export XDG_RUNTIME_DIR="$audio/runtime"
export PULSE_SERVER="unix:$audio/native"
export PULSE_STATE_PATH="$audio/state"
export PULSE_COOKIE="$audio/state/cookie"
export PULSE_RUNTIME_PATH="$audio/runtime/pulse"
export PELMORA_TEST_SINK=$sink

pulseaudio -n -F "$audio/server.pa" --exit-idle-time=-1 --daemonize=yes --use-pid-file=yes \
    --log-target=file:"$audio/server.log"
pid=""
for _ in $(seq 50); do
    pid=$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)
    [ -n "$pid" ] && pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
stop_server() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$audio"
}
trap stop_server EXIT
if ! pactl info >/dev/null 2>&1; then
    echo "The test audio server did not start; its log:" >&2
    cat "$audio/server.log" >&2 || true
    exit 1
fi

export QT_QPA_PLATFORM=offscreen
status=0
pactl list short sinks
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
exit $status
