#!/usr/bin/env bash
# Sets Pelmora up on this machine (packages, build), starts private PulseAudio servers with a
# null sink for the tests that play sound, runs the whole test suite and stops the servers again
# (scripts/with-audio-server.sh).
# Exits non-zero when anything fails.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an address/undefined-behaviour sanitizer build, in build-sanitize/
#   scripts/test.sh --all        both (what CI runs); the timing tests of the two builds run at the
#                                end, one build's after the other's, each with a server of its own
#   --werror (after the above)   any compiler warning stops the build (CI's builds)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: scripts/test.sh [--sanitize | --all] [--werror]" >&2; exit 2; }
kinds=(normal)
case "${1:-}" in
    ""|--werror) ;;
    --sanitize) kinds=(sanitize); shift ;;
    --all) kinds=(normal sanitize); shift ;;
    *) usage ;;
esac
werror=OFF
case "${1:-}" in
    "") ;;
    --werror) werror=ON; shift ;;
    *) usage ;;
esac
[ $# -eq 0 ] || usage

# Only the sanitizer build reads these; the normal one ignores them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

build_dir() { if [ "$1" = sanitize ]; then echo "$here/build-sanitize"; else echo "$here/build"; fi; }

set_up() {
    if [ "$1" = sanitize ]; then
        "$here/scripts/setup.sh" "$(build_dir "$1")" -DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF \
            -DPELMORA_TOOLS=OFF -DCMAKE_BUILD_TYPE=Debug -DPELMORA_WERROR=$werror
    else
        "$here/scripts/setup.sh" "$(build_dir "$1")" -DPELMORA_WERROR=$werror
    fi
}

logs=$(mktemp -d /tmp/pelmora-test-logs.XXXXXX)
trap 'rm -rf "$logs"' EXIT

# A build's suite but its timing tests, at once:
# - the tests that play sound (label audio, not timing), one by one, at normal priority, so that
#   each feeds its sound in time; on a machine of 4 processors or more, in two such queues at once,
#   each with a server of its own (a test that changes its server's sinks never meets another's);
# - all the others, as many at a time as there are processors, at nice 19, so that they take only
#   what the sound tests leave.
# The sound tests' reports follow the others'.
# The first queue's tests; the second queue takes every other sound test (one added later too).
first_sound_queue='^(tst_session|tst_journal|tst_gobutton|tst_trialstart|tst_trendchart)$'
# One queue of a build's sound tests with a server of its own, in the background: build, log, then
# ctest's own choice of tests.
sound_queue() {
    local build=$1 log=$2
    shift 2
    "$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure --no-tests=error \
        -L audio -LE timing "$@" > "$log" 2>&1 &
    sound_pids+=($!)
}
run_suite() {
    local build status=0 n=0 pid log
    build=$(build_dir "$1")
    echo "=== $1 build: the suite but the timing tests ==="
    sound_pids=()
    if [ "$(nproc)" -ge 4 ]; then
        sound_queue "$build" "$logs/sound-$1-1" -R "$first_sound_queue"
        sound_queue "$build" "$logs/sound-$1-2" -E "$first_sound_queue"
    else
        sound_queue "$build" "$logs/sound-$1-1"
    fi
    # With a server of its own too, so that none of them ever reaches the user's own sound server.
    nice -n 19 "$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure \
        -j "$(nproc)" -LE audio || status=$?
    for pid in "${sound_pids[@]}"; do wait "$pid" || status=1; done
    for log in "$logs/sound-$1"-*; do
        echo "--- $1 build: tests that play sound (label audio), queue $((n += 1)) ---"
        cat "$log"
    done
    return $status
}

# The tests that record the null sink or judge when a sound is heard (label timing), with a server
# of their own and nothing else beside them: one build's after the other's, as a test of one build
# that starts child programs or keeps its window busy on purpose takes the processors another
# build's test needs to feed its sound in time.
run_timing() {
    local status=0 kind
    for kind in "${kinds[@]}"; do
        echo "--- $kind build: tests that record the sink or judge timing (label timing) ---"
        "$here/scripts/with-audio-server.sh" ctest --test-dir "$(build_dir "$kind")" --output-on-failure \
            --no-tests=error -L timing || status=1
    done
    return $status
}

status=0
for kind in "${kinds[@]}"; do
    set_up "$kind"
    run_suite "$kind" || status=1
done
run_timing || status=1
exit $status
