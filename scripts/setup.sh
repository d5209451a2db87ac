#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [extra CMake arguments...]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift

# xvfb, openbox and x11-utils (xprop) give tst_listenerscreens its two X screens, a window manager
# and the windows' stacking (scripts/with-x-screens.sh).
# dpkg-dev and file are CPack's: the Debian package's dependencies are found by dpkg-shlibdeps, on
# the files that `file` names as programs and libraries.
packages=(cmake g++ make ninja-build pkg-config dpkg-dev file qtbase5-dev qtmultimedia5-dev libqt5charts5-dev
          libfftw3-dev libqt5multimedia5-plugins libpulse-dev pulseaudio pulseaudio-utils fonts-dejavu-core
          libbenchmark-dev ccache xvfb openbox x11-utils)
"$here/scripts/apt-install.sh" "${packages[@]}"

# Ninja schedules the many small test programs better than make; a folder already configured
# keeps the generator it has.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
# ccache keeps what was compiled, in its own folder outside the checkout ($CCACHE_DIR, by default
# ~/.cache/ccache), so that another clone, or this one made anew, compiles only what changed. Paths
# inside the checkout are taken relative to it (base_dir) and the compiling folder is left out of
# the key (hash_dir), so a clone in another folder finds the same entries; the precompiled headers
# need the sloppiness (their creation is cached too, and their files are new in every clone).
launcher=()
if command -v ccache > /dev/null; then
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$here;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
fi
cmake -S "$here" -B "$build" "${generator[@]}" "${launcher[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
