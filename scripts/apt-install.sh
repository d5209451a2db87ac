#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing; does nothing when all are there.
# Usage: scripts/apt-install.sh PACKAGE...
# CI runs the package check beside the tests, so two of Pelmora's scripts may install at once:
# they take turns on one lock file. apt's own locks, held by any other program, are waited for
# (apt-get update gives up on its list lock at once, whatever DPkg::Lock::Timeout says).
set -euo pipefail

missing_packages() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

[ -n "$(missing_packages "$@")" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

exec 9> "${TMPDIR:-/tmp}/pelmora-apt.lock"
flock 9
# The other script may have installed them while this one waited.
mapfile -t missing < <(missing_packages "$@")
[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing: ${missing[*]}"

# Runs apt-get, again every 3 s for up to 10 minutes while another program holds one of its locks.
apt_get() {
    local err tries=0
    err=$(mktemp)
    until DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@" 2> "$err"; do
        if ! grep -q "Could not get lock" "$err" || [ $((tries += 1)) -gt 200 ]; then
            cat "$err" >&2
            rm -f "$err"
            return 1
        fi
        sleep 3
    done
    cat "$err" >&2
    rm -f "$err"
}
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
