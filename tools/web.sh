#!/bin/bash
# The web build: the game compiled to WebAssembly with Emscripten, on the same C libraries as on
# the desktop, as a page tested in Debian's Chromium.
#
#   tools/web.sh [--sources DIR] [--serve [PORT]] [--bench] [--no-tests] [--only NAME,...]
#
# 1. Installs what it needs on this machine (debootstrap, chromium, node and npm, Pillow).
# 2. Makes the toolchain once: a Debian 13 root with Debian 13's emscripten (Debian 12's is too
#    old for SDL 2.30 and later), kept in BRIMZO_WEB_CACHE (default /var/cache/brimzo-web), made
#    from the minimal trixie root and the apt archives that tools/ci_trixie.sh keeps.
# 3. Builds the libraries once into a cache keyed by the recipe, the compiler and every source
#    version: zlib, libpng, FreeType and SDL_mixer from Debian 12's source packages (the same
#    versions as the Windows build), SDL 2 from Debian 13's (the SDL 2 of that release's own
#    SDL 1.2, and the toolchain's release), sdl12-compat, SDL_image and SDL_ttf from the tarballs
#    in DIR. The sources are fetched with a private apt state: the system's apt configuration is
#    never changed. Every build step inside the root runs with no network at all.
# 4. Builds the game into build-web/, then the page and build-web/brimzo-VERSION-web.zip.
# 5. Runs the web tests in Chromium (tests/web/), unless --no-tests, and prints each step's time;
#    --only runs the named ones (tests/web/NAME.test.mjs) alone.
# --serve then serves the page on 127.0.0.1 (port 8080 by default) until interrupted;
# --bench runs the web benchmarks (bench/web/) instead of the tests.
# Needs root (chroot, mount).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SOURCES=""
SERVE=""
BENCH=0
TESTS=1
ONLY=""
while [ $# -gt 0 ]; do
    case "$1" in
    --sources)
        SOURCES=$(cd "$2" && pwd)
        shift 2
        ;;
    --serve)
        SERVE=8080
        if [[ "${2:-}" =~ ^[0-9]+$ ]]; then
            SERVE=$2
            shift
        fi
        shift
        ;;
    --bench)
        BENCH=1
        shift
        ;;
    --no-tests)
        TESTS=0
        shift
        ;;
    --only)
        ONLY=$2
        shift 2
        ;;
    *)
        echo "usage: tools/web.sh [--sources DIR] [--serve [PORT]] [--bench] [--no-tests] [--only NAME,...]" >&2
        exit 2
        ;;
    esac
done
[ -n "$SOURCES" ] || SOURCES=$(cd "$ROOT/../shared/third_party" 2>/dev/null && pwd) || {
    echo "web.sh: no --sources DIR given and ../shared/third_party is missing" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || {
    echo "web.sh: run as root (the toolchain's root is entered with chroot)" >&2
    exit 1
}

CACHE=${BRIMZO_WEB_CACHE:-/var/cache/brimzo-web}
CI_CACHE=${BRIMZO_CI_CACHE:-/var/cache/brimzo-ci}
# Raised whenever the way the toolchain or the libraries are made changes, so that a new cache
# is made.
TOOLCHAIN_RECIPE=2
LIBRARY_RECIPE=1
TOOLCHAIN_PACKAGES=(emscripten cmake make pkg-config dpkg-dev python3 patch xz-utils googletest)
BUILD="$ROOT/build-web"
JOBS=${BRIMZO_JOBS:-$(nproc)}

started=$SECONDS
step() { echo "== web.sh: $* (at $((SECONDS - started)) s)"; }
loud() {
    echo "##########################################################################" >&2
    for line in "$@"; do echo "### $line" >&2; done
    echo "##########################################################################" >&2
}
TIMES=()
timed() { # timed NAME COMMAND...: runs the command and records its time
    local name=$1 start=$SECONDS
    shift
    step "$name"
    "$@"
    TIMES+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
}
. "$ROOT/tools/debian_root.sh"
TOOLROOT=""
finish() {
    local status=$?
    [ -z "$TOOLROOT" ] || root_close "$TOOLROOT" || true
    if [ ${#TIMES[@]} -gt 0 ]; then
        echo "web.sh steps:"
        printf '  %s\n' "${TIMES[@]}"
    fi
    return $status
}
trap finish EXIT

# --- 1. This machine's tools --------------------------------------------------------------------
host_tools() {
    local missing=() p
    for p in debootstrap chromium nodejs npm python3-pil fonts-dejavu-core; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    # A node and npm that came with the machine serve as well as Debian's.
    if command -v node >/dev/null && command -v npm >/dev/null; then
        mapfile -t missing < <(printf '%s\n' "${missing[@]}" | grep -vx -e nodejs -e npm)
    fi
    if [ ${#missing[@]} -gt 0 ] && [ -n "${missing[0]}" ]; then
        step "installing ${missing[*]}"
        apt-get -q update >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
            --no-install-recommends "${missing[@]}" >/dev/null
    fi
}
timed "this machine's tools" host_tools

# --- 2. The toolchain: Debian 13's emscripten in a Debian 13 root --------------------------------
TOOLCHAIN_KEY=$({
    printf 'recipe %s\npackages %s\n' "$TOOLCHAIN_RECIPE" "${TOOLCHAIN_PACKAGES[*]}"
    cat "$ROOT"/tools/web/patches/emscripten-*.patch
} | sha256sum | cut -c1-16)
TOOLCHAIN="$CACHE/toolchain-$TOOLCHAIN_KEY"
make_toolchain() {
    local work="$TOOLCHAIN.work"
    mkdir -p "$CACHE"
    root_fresh "$work" trixie "$CI_CACHE" || return 1
    chroot "$work" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c \
        "apt-get -q update && apt-get install -y -q --no-install-recommends ${TOOLCHAIN_PACKAGES[*]}" \
        >"$CACHE/toolchain.log" 2>&1 || {
        tail -20 "$CACHE/toolchain.log" >&2
        root_close "$work"
        return 1
    }
    root_close "$work"
    # Emscripten's own patches (tools/web/patches/emscripten-*.patch, each says why).
    for p in "$ROOT"/tools/web/patches/emscripten-*.patch; do
        patch -d "$work/usr/share/emscripten" -p1 <"$p" >/dev/null || return 1
    done
    rm -f "$work/etc/resolv.conf"
    rm -rf "$TOOLCHAIN"
    mv "$work" "$TOOLCHAIN"
}
if [ ! -x "$TOOLCHAIN/usr/bin/emcc" ]; then
    timed "the toolchain root ($TOOLCHAIN)" make_toolchain
fi
TOOLROOT=$TOOLCHAIN
root_close "$TOOLROOT" # what a run cut short left mounted
for d in proc sys dev dev/pts; do mount --bind "/$d" "$TOOLROOT/$d"; done
mkdir -p "$TOOLROOT/brimzo" "$TOOLROOT/cache" "$TOOLROOT/third_party"
mount --bind "$ROOT" "$TOOLROOT/brimzo"
mount --bind "$CACHE" "$TOOLROOT/cache"
mount --bind "$SOURCES" "$TOOLROOT/third_party"
# A command inside the root, with no network, in a clean environment.
in_root() {
    unshare -n chroot "$TOOLROOT" /usr/bin/env -i HOME=/tmp LANG=C.UTF-8 \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin BRIMZO_JOBS="$JOBS" ${EM_CACHE:+EM_CACHE=$EM_CACHE} \
        "$@"
}
COMPILER=$(in_root emcc --version | head -1)
echo "web.sh: $COMPILER; node $(in_root node --version)"

# --- 3. The libraries -------------------------------------------------------------------------------
. "$ROOT/tools/debian_sources.sh"
declare -A VERSION DIR
fetch_all() {
    local pkg
    sources_init "$CACHE/debian-bookworm" bookworm
    for pkg in zlib libpng1.6 freetype sdl-mixer1.2; do
        fetch_source "$pkg"
        VERSION[$pkg]=$FETCHED_VERSION
        DIR[$pkg]=${FETCHED_DIR#"$CACHE"}
    done
    sources_init "$CACHE/debian-trixie" trixie
    fetch_source libsdl2
    VERSION[libsdl2]=$FETCHED_VERSION
    DIR[libsdl2]=${FETCHED_DIR#"$CACHE"}
}
timed "the library sources" fetch_all
TARBALLS=()
for t in sdl12-compat SDL_image-1.2 SDL_ttf-1.2; do
    f=$(ls "$SOURCES"/$t-*.tar.gz 2>/dev/null | head -1)
    [ -f "$f" ] || {
        echo "web.sh: no $t tarball in $SOURCES" >&2
        exit 1
    }
    TARBALLS+=("$(basename "$f")")
done
LIB_KEY_TEXT="recipe $LIBRARY_RECIPE
compiler $COMPILER
$(for pkg in zlib libpng1.6 freetype sdl-mixer1.2 libsdl2; do echo "$pkg ${VERSION[$pkg]}"; done)
$(cd "$SOURCES" && sha256sum "${TARBALLS[@]}")
$(cd "$ROOT/tools/web" && sha256sum build_libs.sh sdl2_rename.py patches/*)"
LIB_KEY=$(echo "$LIB_KEY_TEXT" | sha256sum | cut -c1-16)
LIBS="$CACHE/libs-$LIB_KEY"
build_libs() {
    local dirs=() pkg
    for pkg in zlib libpng1.6 freetype sdl-mixer1.2 libsdl2; do dirs+=("/cache${DIR[$pkg]}"); done
    rm -rf "$LIBS.work"
    in_root bash /brimzo/tools/web/build_libs.sh "/cache/libs-$LIB_KEY.work/prefix" \
        "/cache/libs-$LIB_KEY.work/build" /third_party /brimzo/tools/web/patches "${dirs[@]}" \
        >"$CACHE/libs-$LIB_KEY.log" 2>&1 || {
        tail -30 "$CACHE/libs-$LIB_KEY.log" >&2
        return 1
    }
    rm -rf "$LIBS.work/build" "$LIBS"
    mv "$LIBS.work" "$LIBS"
}
# A library's version as its installed header gives it: header_version HEADER MACRO_PREFIX.
header_version() {
    local h="$LIBS/prefix/include/$1" part v=()
    for part in MAJOR_VERSION MINOR_VERSION PATCHLEVEL; do
        v+=("$(sed -n "s/^#define $2_$part[[:space:]]*\([0-9]*\).*/\1/p" "$h")")
    done
    echo "${v[0]}.${v[1]}.${v[2]}"
}
# The record of what the page is built from, as licences/LIBRARIES.txt of the zip.
libraries_txt() {
    local p
    cat <<EOF
Brimzo for the web: the libraries compiled into brimzo.*.wasm, and how

Compiler: $COMPILER (Debian 13's emscripten package), in a Debian 13 root.
Every library is linked statically into the one WebAssembly program.

Sources:
$(printf '  %-10s %-26s %s\n' zlib "${VERSION[zlib]}" "Debian 12 source package zlib" \
    libpng "${VERSION[libpng1.6]}" "Debian 12 source package libpng1.6" \
    FreeType "${VERSION[freetype]}" "Debian 12 source package freetype" \
    SDL_mixer "${VERSION[sdl-mixer1.2]}" "Debian 12 source package sdl-mixer1.2" \
    "SDL 2" "${VERSION[libsdl2]}" "Debian 13 source package libsdl2")
$(printf '  %-10s %-26s %s\n' sdl12-compat "$(header_version SDL/SDL_version.h SDL)" "${TARBALLS[0]}" \
    SDL_image "$(header_version SDL/SDL_image.h SDL_IMAGE)" "${TARBALLS[1]}" \
    SDL_ttf "$(header_version SDL/SDL_ttf.h SDL_TTF)" "${TARBALLS[2]}")
$(cd "$SOURCES" && for t in "${TARBALLS[@]}"; do echo "  sha256 $(sha256sum "$t" | cut -d' ' -f1)  $t"; done)
  (sdl12-compat, SDL_image and SDL_ttf: upstream tarballs; Debian's sdl12-compat, sdl-image1.2
  and sdl-ttf2.0 source packages carry the same libraries.)
Debian's packages are unpacked with their own patches applied (dpkg-source -x).

Patches of ours (each file says why):
EOF
    for p in "$ROOT"/tools/web/patches/*.patch; do
        echo
        echo "--- $(basename "$p")"
        cat "$p"
    done
    echo
    echo "SDL 2 is compiled with the header made by this script from its own"
    echo "src/dynapi/SDL_dynapi_procs.h, which renames each public SDL_x to SDL2_x:"
    echo
    cat "$ROOT/tools/web/sdl2_rename.py"
    echo
    echo "Build lines (tools/web/build_libs.sh):"
    cat "$LIBS/prefix/BUILD.txt"
    if [ ${#UNFETCHABLE[@]} -gt 0 ]; then
        echo
        echo "Newer versions listed by the registry whose files could not be fetched (not in this build):"
        for p in "${UNFETCHABLE[@]}"; do echo "  $p"; done
    fi
}
if [ ! -f "$LIBS/prefix/lib/libSDL12compat.a" ]; then
    timed "the libraries ($LIBS)" build_libs
fi

# --- 4. The game, the page and the zip --------------------------------------------------------
VERSION_GAME=$(sed -n 's/^project(brimzo VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
ZIP="$BUILD/brimzo-$VERSION_GAME-web.zip"
# --bench also builds the benchmarks' programs (cmake/web.cmake, brimzo_web_bench).
WEB_BENCH=OFF
[ "$BENCH" = 0 ] || WEB_BENCH=ON
build_game() {
    in_root bash -c "cd /brimzo && emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DBRIMZO_WEB_PREFIX=/cache/libs-$LIB_KEY/prefix -DBRIMZO_TESTS=$UNIT_TESTS \
        -DBRIMZO_WEB_BENCH=$WEB_BENCH >build-web.configure.log 2>&1 ||
        { tail -30 build-web.configure.log; exit 1; }; rm -f build-web.configure.log
        cmake --build build-web -j$JOBS"
}
# The tests that need no process or window, compiled to WebAssembly with the game.
UNIT_TESTS=OFF
[ "$TESTS" = 1 ] && [ "$BENCH" = 0 ] && UNIT_TESTS=ON
mkdir -p "$BUILD"
timed "the game$([ $UNIT_TESTS = ON ] && echo " and the tests in WebAssembly") (build-web/)" build_game
libraries_txt >"$BUILD/LIBRARIES.txt"
timed "the page and $(basename "$ZIP")" python3 "$ROOT/tools/web/make_page.py" "$BUILD" "$ROOT" \
    "$LIBS/prefix" "$BUILD/page" "$ZIP"
# The benchmarks' pages (bench/web/run.mjs): the floor and the session, made as the game's.
if [ "$BENCH" = 1 ]; then
    for b in floor session; do
        cp "$BUILD/LIBRARIES.txt" "$BUILD/bench-$b/"
        timed "the bench page $b" python3 "$ROOT/tools/web/make_page.py" "$BUILD/bench-$b" "$ROOT" \
            "$LIBS/prefix" "$BUILD/bench/$b" "$BUILD/bench/$b.zip"
    done
fi
root_close "$TOOLROOT"
TOOLROOT=""

# --- 5. Tests, benchmarks, or the page served ------------------------------------------------------
node_modules() {
    (cd "$ROOT/tests/web" && npm ci --cache "$CACHE/npm" --no-audit --no-fund --loglevel=error)
}
export BRIMZO_WEB_PAGE="$BUILD/page" BRIMZO_WEB_BUILD="$BUILD" BRIMZO_SOURCE_DIR="$ROOT"
if [ "$TESTS" = 1 ] || [ "$BENCH" = 1 ]; then
    timed "the test driver (npm ci, playwright-core)" node_modules
fi
if [ "$BENCH" = 1 ]; then
    timed "web benchmarks" node "$ROOT/bench/web/run.mjs"
elif [ "$TESTS" = 1 ]; then
    TEST_FILES=("$ROOT"/tests/web/*.test.mjs)
    if [ -n "$ONLY" ]; then
        IFS=, read -ra names <<<"$ONLY"
        TEST_FILES=("${names[@]/#/$ROOT/tests/web/}")
        TEST_FILES=("${TEST_FILES[@]/%/.test.mjs}")
    fi
    rm -f "$BUILD/web-unit/unit-summary.txt"
    timed "web tests in Chromium" node --test --test-concurrency=1 "${TEST_FILES[@]}"
    [ ! -f "$BUILD/web-unit/unit-summary.txt" ] || cat "$BUILD/web-unit/unit-summary.txt"
fi
if [ -n "$SERVE" ]; then
    echo "web.sh: the page is served at http://127.0.0.1:$SERVE/ (Ctrl-C stops it)"
    exec python3 -m http.server "$SERVE" --bind 127.0.0.1 --directory "$BUILD/page"
fi
