#!/usr/bin/env bash
# Debian 13 in CI, or by hand: the README's test command (./test.sh) on a fresh clone of this
# repository's HEAD inside a fresh Debian 13 root, with the SDL 1.2 runtimes it ran checked
# against EXPECTED; then the Debian 13 variant of tools/check_install.sh on the package built
# here, on Debian 12.
#   tools/ci_trixie.sh [EXPECTED]      (default "compat": Debian 13's own SDL 1.2 is sdl12-compat)
# The root is as plain as a chroot a newcomer makes by hand: debootstrap's minimal root, with
# Debian's updates and security updates (ROOT_UPDATES=no leaves debootstrap's own sources, trixie
# main only); /proc, /sys, /dev and /dev/pts mounted and nothing else; git and ca-certificates
# installed in it with apt, and the clone made there by its own git (from a bare copy of HEAD in
# /srv); ./test.sh run as root with a bare environment (HOME, LANG, TERM, PATH).
# Needs root and the Debian archive. The minimal root (debootstrap --variant=minbase trixie) and
# every downloaded package are kept in /var/cache/brimzo-ci (BRIMZO_CI_CACHE), so a later run on
# the same machine starts from them (the packages are copied into the root's apt cache and the
# new ones copied back); the root itself, /var/tmp/brimzo-ci-trixie (BRIMZO_CI_ROOT), is made
# anew each run. On any exit, every process left in the root is stopped by its pid and every
# mount below it undone. Each step's time is printed, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "ci_trixie.sh: run as root (debootstrap, chroot, mount)" >&2; exit 1; }
expected=${1:-compat}
cache=${BRIMZO_CI_CACHE:-/var/cache/brimzo-ci}
root=${BRIMZO_CI_ROOT:-/var/tmp/brimzo-ci-trixie}
. tools/debian_root.sh

times=()
step() { # step NAME COMMAND...: runs it, prints and keeps its time
    local name=$1 start=$SECONDS status=0
    shift
    echo "== [trixie] $name"
    "$@" || status=$?
    times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
    echo "== [trixie] $name: $((SECONDS - start)) s, status $status"
    return $status
}
summary() {
    echo "Debian 13 steps:"
    printf '  %s\n' "${times[@]}"
}
trap 'summary; root_close "$root"' EXIT

in_root() { # the command line, as root in the root, in a clean login-like environment
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

head=$(git rev-parse HEAD)
step "fresh root from the cached minimal trixie" root_fresh "$root" trixie "$cache" plain
step "git and ca-certificates installed in the root" \
    in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git ca-certificates >/dev/null'
git init --quiet --bare --initial-branch=main "$root/srv/brimzo.git"
git push --quiet "$root/srv/brimzo.git" "$head:refs/heads/main"
step "git clone of HEAD by the root's git" in_root 'git clone --quiet /srv/brimzo.git /root/brimzo'
echo "Debian $(cat "$root/etc/debian_version"), commit $(git -C "$root/root/brimzo" rev-parse --short HEAD)"
status=0
step "./test.sh in the root (set-up, builds, suites)" in_root 'cd /root/brimzo && ./test.sh' || status=$?
root_keep_packages "$root" "$cache"
[ "$status" -eq 0 ] || exit "$status"
ran=$(cat "$root/root/brimzo/build/sdl-runtimes-tested" 2>/dev/null || true)
echo "SDL 1.2 runtimes tested on Debian 13: '$ran', expected: '$expected'"
[ "$ran" = "$expected" ] || { echo "ci_trixie.sh: the runtimes tested are not the ones expected" >&2; exit 1; }
root_close "$root"

step "install check, Debian 13 variant" env BRIMZO_CHECK_CACHE="$cache" tools/check_install.sh --variants trixie
