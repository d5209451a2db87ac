#!/usr/bin/env bash
# Sets Pelmora up on this machine (packages, build), starts private PulseAudio servers with a
# null sink for the tests that play sound, runs the whole test suite and stops the servers again
# (scripts/with-audio-server.sh).
# Exits non-zero when anything fails.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an address/undefined-behaviour sanitizer build, in build-sanitize/
#   scripts/test.sh --all        both (what CI runs): the sanitizer build is made at the lowest
#                                priority while the normal build's suite runs; the timing tests of
#                                the two builds run at the end, one build's after the other's, each
#                                with a server of its own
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

# Both builds compile the libraries in batches (PELMORA_UNITY_BUILD): shorter from clean, and a
# compiler cache (scripts/setup.sh) makes a build again from it in seconds.
# set_up KIND [COMMAND...]: COMMAND (nice, say) runs the set-up.
set_up() {
    local kind=$1
    shift
    if [ "$kind" = sanitize ]; then
        "$@" "$here/scripts/setup.sh" "$(build_dir "$kind")" -DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF \
            -DPELMORA_TOOLS=OFF -DCMAKE_BUILD_TYPE=Debug -DPELMORA_UNITY_BUILD=ON -DPELMORA_WERROR=$werror
    else
        "$@" "$here/scripts/setup.sh" "$(build_dir "$kind")" -DPELMORA_UNITY_BUILD=ON -DPELMORA_WERROR=$werror
    fi
}

# What the suite needs besides the build: Debian's Python with pandas, for tst_readme, which pastes
# the README's Python examples (R, much larger to install, is left out: that test tries the R
# examples only where R is installed), and with SciPy, for tst_psychometricfit, which runs the
# README's script that fits a saved run again.
"$here/scripts/apt-install.sh" python3 python3-pandas python3-numpy python3-scipy

logs=$(mktemp -d /tmp/pelmora-test-logs.XXXXXX)
trap 'rm -rf "$logs"' EXIT

# A build's suite but its timing tests, in the background:
# - the tests that play sound (label audio, not timing) in groups that run at once, each group with
#   a server of its own (a test that changes its server's sinks never meets another's) and its tests
#   one by one, at normal priority, so that each feeds its sound in time. They mostly wait on what
#   they play (a tenth of a processor each), so $sound_groups groups fit on two processors. Each
#   group takes the next test of one shared queue when its last one ends, the longest first;
# - all the others, as many at a time as there are processors, at nice 19, so that they take only
#   what the sound tests leave.
sound_groups=${PELMORA_SOUND_GROUPS:-3}
# The sound tests that take longest, first in the queue; any other (one added later too) after them.
longest_sound_tests=(tst_session tst_soundserver tst_hostileinput tst_wholerun tst_gobutton tst_journal)

# Prints the queue's next test name and takes it off, or fails when the queue is empty.
next_test() {
    local queue=$1 name
    {
        flock 8
        name=$(head -n 1 "$queue")
        [ -z "$name" ] || sed -i 1d "$queue"
    } 8>> "$queue.lock"
    [ -n "$name" ] && echo "$name"
}
# One group: under its own server, the queue's tests one by one until the queue is empty.
sound_group() {
    local build=$1 queue=$2 name status=0
    while name=$(next_test "$queue"); do
        ctest --test-dir "$build" --output-on-failure --no-tests=error -L audio -LE timing \
            -R "^${name}\$" || status=1
    done
    return $status
}
export -f next_test sound_group

suite_pids=()
start_suite() {
    local kind=$1 build queue g name
    build=$(build_dir "$kind")
    queue="$logs/queue-$kind"
    mapfile -t names < <(ctest --test-dir "$build" -N -L audio -LE timing | sed -n 's/^ *Test *#[0-9]*: //p')
    : > "$queue"
    for name in "${longest_sound_tests[@]}"; do
        [[ " ${names[*]} " != *" $name "* ]] || echo "$name" >> "$queue"
    done
    for name in "${names[@]}"; do
        [[ " ${longest_sound_tests[*]} " == *" $name "* ]] || echo "$name" >> "$queue"
    done
    for g in $(seq "$sound_groups"); do
        "$here/scripts/with-audio-server.sh" bash -c 'sound_group "$@"' _ "$build" "$queue" \
            > "$logs/$kind-sound-$g" 2>&1 &
        suite_pids+=($!)
    done
    # With a server of its own too, so that none of them ever reaches the user's own sound server.
    nice -n 19 "$here/scripts/with-audio-server.sh" ctest --test-dir "$build" --output-on-failure \
        -j "$(nproc)" -LE audio > "$logs/$kind-rest" 2>&1 &
    suite_pids+=($!)
}
# Waits for every suite started, then prints their reports, build by build.
finish_suites() {
    local status=0 pid kind log
    for pid in "${suite_pids[@]}"; do wait "$pid" || status=1; done
    for kind in "${kinds[@]}"; do
        [ -e "$logs/$kind-rest" ] || continue
        echo "=== $kind build: the suite but the timing tests ==="
        cat "$logs/$kind-rest"
        for log in "$logs/$kind-sound-"*; do
            echo "--- $kind build: tests that play sound (label audio), group ${log##*-} ---"
            cat "$log"
        done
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

# The first build at normal priority; the second (with --all) at nice 19 while the first build's
# suite runs, so that it takes only what those tests leave. A build that fails stops the script
# once the suites started have ended.
# The phases' ends, in seconds from the start, are printed last.
status=0
priority=()
phases=()
for kind in "${kinds[@]}"; do
    if ! set_up "$kind" "${priority[@]}"; then
        finish_suites || true
        exit 1
    fi
    phases+=("$kind build made: $SECONDS s")
    start_suite "$kind"
    priority=(nice -n 19)
done
finish_suites || status=1
phases+=("suites but the timing tests ended: $SECONDS s")
run_timing || status=1
phases+=("timing tests ended: $SECONDS s")
printf 'scripts/test.sh: %s\n' "${phases[@]}"
exit $status
