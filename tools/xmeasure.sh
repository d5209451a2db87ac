#!/usr/bin/env bash
# Runs a command on a real X server of one screen (scripts/with-x-screens.sh): a private Xvfb on a
# free display, with the Openbox window manager, so that the program's windows are mapped, managed
# and exposed as on a desktop; both are stopped by their PIDs afterwards. The command gets DISPLAY and QT_QPA_PLATFORM=xcb; its exit code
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

exec "$here/scripts/with-x-screens.sh" --screen "$screen" "$@"
