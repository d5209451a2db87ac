#!/usr/bin/env bash
# Makes the Debian package from a build and proves that it installs and starts on a clean Debian 12:
# a minimal Debian 12 (mmdebstrap, variant minbase) in a chroot, `apt-get install ./pelmora_*.deb`
# there (without recommended packages, so its Depends must be enough), a sound server beside it, and
# the installed program started offscreen must still be running after a few seconds, with its
# platform plugin loaded and no warning printed. Needs root (chroot, mount).
#   scripts/check-package.sh [BUILD_DIR]        default build/, configured and built if needed
#   scripts/check-package.sh --prepare          only makes the cached minimal system (below), so
#                                               that a later check need not wait for it
#   scripts/check-package.sh --make BUILD_DIR OUT_DIR
#                                               only makes the package into OUT_DIR and checks
#                                               what it holds
#   scripts/check-package.sh --deb FILE         the rest of the check, on a package made by --make
#                                               (it no longer touches the build, which may then
#                                               be rebuilt or tested beside it)
# The minimal system is cached as the tarball mmdebstrap makes, with the packages
# apt downloads, in $PELMORA_CHECK_CACHE (default /var/cache/pelmora-check), for up to 7 days;
# PELMORA_CHECK_FRESH=1 makes it anew.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mode=full
case "${1:-}" in
    --prepare) mode=prepare ;;
    --make) mode=make; build=${2:?build folder}; out=${3:?folder for the package} ;;
    --deb) mode=deb; deb=$(realpath "${2:?package file}") ;;
    *) build=${1:-$here/build} ;;
esac
cache=${PELMORA_CHECK_CACHE:-/var/cache/pelmora-check}
suite=bookworm
started=$(date +%s)
step() { echo "check-package: $* ($(($(date +%s) - started)) s)"; }

[ "$(id -u)" -eq 0 ] || { echo "check-package: needs root (chroot, mount)" >&2; exit 1; }

"$here/scripts/apt-install.sh" mmdebstrap dpkg-dev file desktop-file-utils
# Every program the check runs, named when one is missing, before any of them runs: CPack's own
# message for a missing `file` names options, not the program.
for program in cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate mmdebstrap tar chroot mount umount \
               mountpoint flock; do
    command -v "$program" > /dev/null ||
        { echo "check-package: the program $program is missing (it should have been installed above)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pelmora-package.XXXXXX)
root="$work/root"

# Unmounts what was mounted inside the chroot before anything is removed, and removes nothing
# while a mount is left there.
cleanup() {
    for m in "$root/var/cache/apt/archives" "$root/proc"; do
        if mountpoint -q "$m" 2>/dev/null; then umount "$m" || umount -l "$m" || true; fi
    done
    if grep -q " $work/" /proc/mounts; then
        echo "check-package: something is still mounted under $work; left in place" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The package, from the build, and what it holds (not needed to prepare the minimal system).
if [ "$mode" = full ] || [ "$mode" = make ]; then
    "$here/scripts/setup.sh" "$build" > "$work/setup.log" 2>&1 || { tail -n 40 "$work/setup.log" >&2; exit 1; }
    step "making the package"
    [ "$mode" = make ] || out="$work/package"
    rm -f "$out"/pelmora_*.deb
    cpack --config "$build/CPackConfig.cmake" -B "$out" > "$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; exit 1; }
    deb=$(realpath "$(ls "$out"/pelmora_*.deb)")
    echo "check-package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "check-package: Depends: $depends"
    for needed in libqt5core5a libqt5gui5 libqt5widgets5 libqt5multimedia5 libqt5multimedia5-plugins libqt5charts5 libpulse0 \
                  libfftw3-double3; do
        grep -Eq "(^|, )$needed( |,|$)" <<< "$depends" || { echo "check-package: Depends lacks $needed" >&2; exit 1; }
    done
    contents=$(dpkg-deb -c "$deb")
    for path in ./usr/bin/pelmora ./usr/share/applications/pelmora.desktop \
                ./usr/share/icons/hicolor/scalable/apps/pelmora.svg; do
        grep -q " $path\$" <<< "$contents" || { echo "check-package: the package lacks $path" >&2; exit 1; }
    done
    desktop-file-validate "$here/packaging/pelmora.desktop"
    if [ "$mode" = make ]; then
        step "made $deb"
        exit 0
    fi
fi

# The mirror the host's apt uses (mmdebstrap's own default if none is found).
mirror=${PELMORA_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
             /etc/apt/sources.list)
fi

mkdir -p "$cache/archives/partial" "$root"
# One check at a time uses the cache (apt locks the shared package folder).
exec 9> "$cache/lock"
flock 9
tarball="$cache/$suite-minbase.tar"
if [ "${PELMORA_CHECK_FRESH:-0}" = 1 ] || [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    # mmdebstrap installs with apt in one pass: about half the time and processor of debootstrap.
    step "mmdebstrap $suite (minbase)"
    mmdebstrap --variant=minbase "$suite" "$tarball.$$.tar" ${mirror:+"$mirror"} > "$work/mmdebstrap.log" 2>&1 ||
        { tail -n 30 "$work/mmdebstrap.log" >&2; rm -f "$tarball.$$.tar"; exit 1; }
    mv "$tarball.$$.tar" "$tarball"
fi
if [ "$mode" = prepare ]; then
    step "the cached $suite minbase is ready"
    exit 0
fi
step "unpacking the $suite minbase"
tar -C "$root" -xf "$tarball"

mount -t proc proc "$root/proc"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"
cp "$here/scripts/with-audio-server.sh" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
step "apt-get install ./$(basename "$deb") in the chroot"
# Without the recommended packages, so that the package's own Depends must be enough.
if ! in_root DEBIAN_FRONTEND=noninteractive /bin/sh -c \
    "apt-get update && apt-get install -y --no-install-recommends ./tmp/$(basename "$deb")" > "$work/apt.log" 2>&1; then
    tail -n 40 "$work/apt.log" >&2
    exit 1
fi
grep -E '^Setting up pelmora' "$work/apt.log" || { echo "check-package: apt did not set pelmora up" >&2; exit 1; }
step "apt-get install pulseaudio pulseaudio-utils (the sound server a desktop has) in the chroot"
if ! in_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends pulseaudio pulseaudio-utils \
    > "$work/apt-audio.log" 2>&1; then
    tail -n 40 "$work/apt-audio.log" >&2
    exit 1
fi

step "starting the installed program offscreen"
# The plugins Qt loads at run time must find all their libraries: xcb is the one a desktop uses
# (this check runs offscreen), and both audio plugins.
chroot "$root" /bin/sh -c '
    for plugin in platforms/libqxcb.so platforms/libqoffscreen.so audio/libqtmedia_pulse.so audio/libqtaudio_alsa.so; do
        file=$(ls /usr/lib/*/qt5/plugins/$plugin 2>/dev/null | head -n 1)
        [ -n "$file" ] || { echo "the Qt plugin $plugin is not installed"; exit 1; }
        if ldd "$file" | grep "not found"; then echo "in $file"; exit 1; fi
    done'
# Started as its menu entry starts it (Exec=pelmora, no options), with a private sound server (a
# null sink) running: the program asks the audio device for its format at start-up and warns if it
# cannot play. Only the offscreen platform's own notice may be printed.
in_root QT_QPA_PLATFORM=offscreen /bin/bash /tmp/with-audio-server.sh /bin/sh -c '
    pelmora > /tmp/pelmora.log 2>&1 &
    pid=$!
    sleep 4
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid; echo "pelmora ended (exit code $?) instead of running; it printed:"
        cat /tmp/pelmora.log; exit 1
    fi
    grep -q libqoffscreen /proc/$pid/maps || { echo "pelmora has no platform plugin loaded"; exit 1; }
    kill $pid; wait $pid 2>/dev/null
    if grep -v "^This plugin does not support propagateSizeHints()$" /tmp/pelmora.log; then
        echo "(printed by pelmora at start-up)"; exit 1
    fi'
step "the package installs and the program starts on a clean Debian 12"
