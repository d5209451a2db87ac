#!/usr/bin/env bash
# CI as a new lab machine meets it: a minimal Debian 12 made fresh (mmdebstrap, variant minbase: no
# compiler, no Qt, no `file`), a clone of this checkout's last commit in it, and `bash .ci/run` run
# there in a chroot with /proc, /sys and /dev mounted. Nothing is installed in it but what the
# project's own scripts install, so a program they forget to install stops this run.
# Needs root (chroot, mount).
#   scripts/ci-fresh-root.sh [FOLDER]     the root is made in FOLDER (default
#                                         /var/tmp/pelmora-fresh-root), removed first if it exists
# Prints how long the minimal system took to make and how long `.ci/run` took in it; exits with
# `.ci/run`'s code. The Debian mirror is the host's (or PELMORA_DEBIAN_MIRROR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "${1:-/var/tmp/pelmora-fresh-root}")
[ "$(id -u)" -eq 0 ] || { echo "ci-fresh-root: needs root (chroot, mount)" >&2; exit 1; }
case "$root" in /|/usr|/var|/var/tmp|/tmp|/root|/home) echo "ci-fresh-root: will not use $root" >&2; exit 2 ;; esac

"$here/scripts/apt-install.sh" mmdebstrap git
commit=$(git -C "$here" rev-parse HEAD)

mirror=${PELMORA_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
fi

# Unmounts everything under the root (deepest first) before the script ends.
unmount_all() {
    local m
    for m in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$m" 2>/dev/null || umount -l "$m" || true
    done
}
trap unmount_all EXIT

if [ -e "$root" ]; then
    unmount_all
    if grep -q " $root/" /proc/mounts; then echo "ci-fresh-root: something is still mounted in $root" >&2; exit 1; fi
    rm -rf "$root"
fi
started=$(date +%s)
mmdebstrap --variant=minbase bookworm "$root" ${mirror:+"$mirror"}
made=$(date +%s)
echo "ci-fresh-root: minimal Debian 12 made in $((made - started)) s"

git clone --quiet "$here" "$root/root/pelmora"
git -C "$root/root/pelmora" checkout --quiet --detach "$commit"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

status=0
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    /bin/bash -c 'cd /root/pelmora && bash .ci/run' || status=$?
echo "ci-fresh-root: .ci/run at $commit took $(($(date +%s) - made)) s in the fresh root, exit code $status"
exit $status
