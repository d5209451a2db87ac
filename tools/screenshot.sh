#!/usr/bin/env bash
# Screenshots in a virtual X server (Xvfb, 1600 x 900 unless given); xvfb, xauth and imagemagick
# (and for --scaled, the window manager openbox) are installed first if missing.
#   tools/screenshot.sh [build folder] [output.png]
#     the experimenter window after start-up, for the README, captured with ImageMagick;
#   tools/screenshot.sh --charts [build folder] [output folder] [file name prefix]
#     the chart grid at start-up, during and after runs of each kind and after View
#     (pelmora-chartshots, with a private sound server for Go);
#   tools/screenshot.sh --scaled SCREEN SCALE [build folder] [output prefix]
#     the experimenter window on a screen of SCREEN pixels (e.g. 1366x768) at SCALE (2 for 200 %),
#     scrolled to its top left, its bottom left and its bottom right; then the whole screen with a
#     long status line, with a run's save dialog up and with a long box up (pelmora-windowshots).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/apt-install.sh" xvfb xauth imagemagick
if [ "${1:-}" = "--charts" ]; then
    build=${2:-$here/build}
    out=${3:-$here/docs/charts}
    prefix=${4:-}
    xvfb-run -a -s "-screen 0 1600x900x24" \
        "$here/scripts/with-audio-server.sh" "$build/tools/pelmora-chartshots" "$out" --prefix "$prefix"
    exit
fi
if [ "${1:-}" = "--scaled" ]; then
    screen=${2:?screen, e.g. 1920x1080}
    scale=${3:?scaling, e.g. 2}
    build=${4:-$here/build}
    out=${5:-$here/docs/experimenter-window-$screen-x$scale}
    # The scaling applies to the program alone (QT_SCALE_FACTOR), as a desktop's 200 % setting does.
    # A window manager (Openbox) frames the windows, so the screen's pictures show the title bars
    # that must fit too.
    "$here/scripts/apt-install.sh" openbox
    xvfb-run -a -s "-screen 0 ${screen}x24" sh -c 'openbox & sleep 1; QT_SCALE_FACTOR="$1" "$2" "$3"; status=$?; kill $!; exit $status' \
        sh "$scale" "$build/tools/pelmora-windowshots" "$out"
    exit
fi
build=${1:-$here/build}
out=${2:-$here/docs/experimenter-window.png}
xvfb-run -a -s "-screen 0 1600x900x24" sh -c "\"$build/pelmora\" & sleep 4; import -window root \"$out\"; kill \$!"
echo "wrote $out"
