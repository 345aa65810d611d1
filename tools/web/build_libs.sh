#!/bin/bash
# Run inside the web toolchain's Debian 13 root by tools/web.sh: builds the libraries the game
# links against, compiled to WebAssembly, into PREFIX.
#   build_libs.sh PREFIX WORK THIRD_PARTY PATCHES SOURCE_DIR...
# SOURCE_DIR: the folders of Debian's source packages (zlib, libpng1.6, freetype, sdl-mixer1.2,
# libsdl2), each holding a .dsc; THIRD_PARTY: the sdl12-compat, SDL_image and SDL_ttf tarballs;
# PATCHES: tools/web/patches. Each library's build line is written to PREFIX/BUILD.txt, which
# goes into the zip's licences/LIBRARIES.txt.
set -euo pipefail
PREFIX=$1 WORK=$2 THIRD_PARTY=$3 PATCHES=$4
shift 4
JOBS=${BRIMZO_JOBS:-2}
rm -rf "$WORK" && mkdir -p "$WORK" "$PREFIX/lib" "$PREFIX/include" "$PREFIX/licences"
CFLAGS="-O2"
record() { printf '%s\n' "$*" >>"$PREFIX/BUILD.txt"; }
licence() { cp "$SRC/$1" "$PREFIX/licences/$2"; } # licence FILE_IN_SOURCE NAME
: >"$PREFIX/BUILD.txt"

# Unpacks a Debian source package with its patches applied; sets SRC.
unpack() {
    local name=$1 dir
    for dir in $SOURCE_DIRS; do
        case $(basename "$dir") in "$name"_*)
            (cd "$WORK" && dpkg-source -q -x "$dir"/*.dsc "$name" >/dev/null)
            SRC="$WORK/$name"
            return
            ;;
        esac
    done
    echo "build_libs.sh: no source package $name" >&2
    exit 1
}
SOURCE_DIRS="$*"

cmake_build() { # cmake_build NAME SOURCE OPTIONS...: configure, build and install with emcmake
    local name=$1 src=$2
    shift 2
    record "$name: emcmake cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=$CFLAGS $*"
    emcmake cmake -S "$src" -B "$WORK/build-$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_FIND_ROOT_PATH="$PREFIX" "-DCMAKE_C_FLAGS=$CFLAGS" "$@" >"$WORK/$name-configure.log"
    cmake --build "$WORK/build-$name" -j"$JOBS" >"$WORK/$name-build.log"
    cmake --install "$WORK/build-$name" >"$WORK/$name-install.log"
}

# Compiles the C files given into PREFIX/lib/ARCHIVE; emcc_archive ARCHIVE FLAGS -- FILES...
emcc_archive() {
    local archive=$1 flags=() objs=() f o
    shift
    while [ "$1" != -- ]; do flags+=("$1"); shift; done
    shift
    record "$archive: emcc -c $CFLAGS ${flags[*]} $(for f in "$@"; do basename "$f"; done | tr '\n' ' ')"
    for f in "$@"; do
        o="$WORK/obj-$archive-$(basename "${f%.c}").o"
        emcc -c $CFLAGS "${flags[@]}" "$f" -o "$o"
        objs+=("$o")
    done
    emar rcs "$PREFIX/lib/$archive" "${objs[@]}"
}

echo "== zlib"
unpack zlib
licence LICENSE zlib.txt
# Debian's repack has no win32/ folder, which zlib's CMake file names: built from its sources.
emcc_archive libz.a -D_LARGEFILE64_SOURCE=1 -- $(for f in adler32 compress crc32 deflate gzclose \
    gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do echo "$SRC/$f.c"; done)
cp "$SRC/zlib.h" "$SRC/zconf.h" "$PREFIX/include/"

echo "== libpng"
unpack libpng1.6
licence LICENSE libpng.txt
cmake_build libpng "$SRC" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_TOOLS=OFF -DZLIB_ROOT="$PREFIX" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include"

echo "== FreeType"
unpack freetype
{
    echo "Portions of this software are copyright (C) $(sed -n 's/.*Copyright (C) [0-9]*-\([0-9]*\) by.*/\1/p' "$SRC/include/freetype/freetype.h" | head -1) The FreeType Project"
    echo "(www.freetype.org). All rights reserved."
    echo
    cat "$SRC/docs/FTL.TXT"
} >"$PREFIX/licences/FreeType.txt"
# FT_REQUIRE_ZLIB against our zlib: FreeType's own copy would clash with it.
cmake_build freetype "$SRC" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"

echo "== SDL 2"
unpack libsdl2
licence LICENSE.txt SDL2.txt
# Every public SDL_x is compiled as SDL2_x, so that sdl12-compat's own SDL_x (the SDL 1.2
# interface) can be linked into the same program (patches/sdl12-compat-linked-sdl2.patch).
python3 "$PATCHES/../sdl2_rename.py" "$SRC/src/dynapi/SDL_dynapi_procs.h" >"$WORK/sdl2_rename.h"
patch -d "$SRC" -p1 <"$PATCHES/sdl2-thread-rename.patch" >/dev/null
cp "$WORK/sdl2_rename.h" "$PREFIX/include/sdl2_rename.h"
cmake_build sdl2 "$SRC" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    "-DCMAKE_C_FLAGS=$CFLAGS -include $PREFIX/include/sdl2_rename.h"

echo "== sdl12-compat"
tar -xzf "$(ls "$THIRD_PARTY"/sdl12-compat-*.tar.gz | head -1)" -C "$WORK"
SRC=$(ls -d "$WORK"/sdl12-compat-*/)
patch -d "$SRC" -p1 <"$PATCHES/sdl12-compat-linked-sdl2.patch" >/dev/null
licence LICENSE.txt sdl12-compat.txt
mkdir -p "$PREFIX/include/SDL"
cp "$SRC"/include/SDL/*.h "$PREFIX/include/SDL/"
# Never named libSDL.a: emcc takes -lSDL for its own JavaScript SDL 1.2.
emcc_archive libSDL12compat.a -I"$PREFIX/include/SDL2" -- "$SRC/src/SDL12_compat.c"

echo "== SDL_image (PNG only)"
tar -xzf "$(ls "$THIRD_PARTY"/SDL_image-1.2-*.tar.gz | head -1)" -C "$WORK"
SRC=$(ls -d "$WORK"/SDL_image-1.2-*/)
cp "$SRC/SDL_image.h" "$PREFIX/include/SDL/"
licence COPYING SDL_image.txt
emcc_archive libSDL_image.a -DLOAD_PNG -I"$PREFIX/include/SDL" -I"$PREFIX/include" -- \
    $(ls "$SRC"/IMG*.c)

echo "== SDL_ttf"
tar -xzf "$(ls "$THIRD_PARTY"/SDL_ttf-1.2-*.tar.gz | head -1)" -C "$WORK"
SRC=$(ls -d "$WORK"/SDL_ttf-1.2-*/)
cp "$SRC/SDL_ttf.h" "$PREFIX/include/SDL/"
licence COPYING SDL_ttf.txt
emcc_archive libSDL_ttf.a -I"$PREFIX/include/SDL" -I"$PREFIX/include/freetype2" -- "$SRC/SDL_ttf.c"

echo "== SDL_mixer (WAV only)"
unpack sdl-mixer1.2
cp "$SRC/SDL_mixer.h" "$PREFIX/include/SDL/"
licence COPYING SDL_mixer.txt
emcc_archive libSDL_mixer.a -DWAV_MUSIC -I"$PREFIX/include/SDL" -- \
    "$SRC"/mixer.c "$SRC"/music.c "$SRC"/effects_internal.c "$SRC"/effect_position.c \
    "$SRC"/effect_stereoreverse.c "$SRC"/load_aiff.c "$SRC"/load_voc.c "$SRC"/wavestream.c

# Emscripten's runtime (its JavaScript, libc, libc++ and compiler-rt) as Debian ships it.
cp /usr/share/doc/emscripten/copyright "$PREFIX/licences/Emscripten.txt"
echo "== done"
