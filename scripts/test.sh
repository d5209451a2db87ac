#!/usr/bin/env bash
# Sets Pelmora up on this machine (packages, build), starts private PulseAudio servers with a
# null sink for the tests that play sound, runs the whole test suite and stops the servers again
# (scripts/with-audio-server.sh).
# Exits non-zero when anything fails.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an address/undefined-behaviour sanitizer build, in build-sanitize/
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

build="$here/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    build="$here/build-sanitize"
    cmake_args=(-DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF -DPELMORA_TOOLS=OFF -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
"$here/scripts/setup.sh" "$build" "${cmake_args[@]}"

export QT_QPA_PLATFORM=offscreen
# The suite runs in three groups:
# - first, two at once: the tests that play sound (label audio, not timing), one by one, with a
#   sound server, at normal priority, so that each feeds its sound in time; and all the others, as
#   many at a time as there are processors, at nice 19, so that they take only what the sound tests
#   leave;
# - then, alone with a server of their own, the tests that record the null sink or judge when a
#   sound is heard (label timing), so that nothing competes with them for the processor.
# The sound tests' report follows the others'. (ctest's own log in Testing/ is the last group's.)
logs=$(mktemp -d /tmp/pelmora-test-logs.XXXXXX)
trap 'rm -rf "$logs"' EXIT
status=0
"$here/scripts/with-audio-server.sh" bash -c '
    ctest --test-dir "$1" --output-on-failure --no-tests=error -L audio -LE timing > "$2" 2>&1 &
    sound=$!
    status=0
    nice -n 19 ctest --test-dir "$1" --output-on-failure -j "$3" -LE audio || status=$?
    wait "$sound" || status=$?
    exit $status' sound-tests "$build" "$logs/sound" "$(nproc)" || status=$?
echo "--- tests that play sound (label audio) ---"
cat "$logs/sound"
echo "--- tests that record the sink or judge timing (label timing), alone ---"
"$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure --no-tests=error -L timing ||
    status=$?
exit $status
