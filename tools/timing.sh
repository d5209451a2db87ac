#!/usr/bin/env bash
# Timing, content, preparation time, start-up time and peak memory, measured on the built program
# with a private audio server. Build first (scripts/setup.sh build).
#   tools/timing.sh [build folder] [pelmora-timing options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
export QT_QPA_PLATFORM=offscreen
"$here/scripts/with-audio-server.sh" "$build/tools/pelmora-timing" "$@"
"$here/scripts/with-audio-server.sh" "$build/tools/pelmora-startup" --repeat 10
