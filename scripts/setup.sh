#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [extra CMake arguments...]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift

# dpkg-dev and file are CPack's: the Debian package's dependencies are found by dpkg-shlibdeps, on
# the files that `file` names as programs and libraries.
packages=(cmake g++ make ninja-build pkg-config dpkg-dev file qtbase5-dev qtmultimedia5-dev libqt5charts5-dev
          libfftw3-dev libqt5multimedia5-plugins libpulse-dev pulseaudio pulseaudio-utils fonts-dejavu-core
          libbenchmark-dev)
"$here/scripts/apt-install.sh" "${packages[@]}"

# Ninja schedules the many small test programs better than make; a folder already configured
# keeps the generator it has.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
