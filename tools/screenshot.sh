#!/usr/bin/env bash
# Screenshot of the experimenter window after start-up, for the README: the built program in a
# virtual X server (Xvfb), captured with ImageMagick. Needs: apt-get install xvfb xauth imagemagick.
#   tools/screenshot.sh [build folder] [output.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/docs/experimenter-window.png}
xvfb-run -a -s "-screen 0 1600x900x24" sh -c "\"$build/pelmora\" & sleep 4; import -window root \"$out\"; kill \$!"
echo "wrote $out"
