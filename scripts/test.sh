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
# The tests that record the null sink or judge when a sound is heard (label timing) run one by one
# with a sound server of their own; all the others run beside them, as many at a time as there are
# processors, with a second server and at the lowest processor priority, so that they take only
# what the timing tests leave. The timing tests' report follows the others'.
timing_log=$(mktemp /tmp/pelmora-timing-tests.XXXXXX)
trap 'rm -f "$timing_log"' EXIT
"$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure --no-tests=error -L timing \
    > "$timing_log" 2>&1 &
timing=$!
status=0
nice -n 19 "$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
    -LE timing || status=$?
wait "$timing" || status=$?
echo "--- tests with a sound server of their own (label timing) ---"
cat "$timing_log"
exit $status
