#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [extra CMake arguments...]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift

packages=(cmake g++ make ninja-build pkg-config dpkg-dev qtbase5-dev qtmultimedia5-dev libqt5charts5-dev libfftw3-dev
          libqt5multimedia5-plugins pulseaudio pulseaudio-utils fonts-dejavu-core libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Waits for another apt (the package check's, run beside this in CI) instead of failing on its lock.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
        "${missing[@]}"
fi

# Ninja schedules the many small test programs better than make; a folder already configured
# keeps the generator it has.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
