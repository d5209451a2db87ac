#!/usr/bin/env bash
# Sets Pelmora up on this machine (packages, build), starts a private PulseAudio server with a
# null sink for the tests that play sound, runs the whole test suite and stops the server again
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
    cmake_args=(-DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
"$here/scripts/setup.sh" "$build" "${cmake_args[@]}"

export QT_QPA_PLATFORM=offscreen
exec "$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
