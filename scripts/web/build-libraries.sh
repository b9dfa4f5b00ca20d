#!/usr/bin/env bash
# Builds the libraries the browser build links, for WebAssembly, from Debian's source packages,
# into one prefix under build-web/wasm-libs/ keyed by the packages' versions, the compiler's and
# RECIPE below (raise it when a recipe changes). A second call with the same key only prints the
# prefix.
#
#   scripts/web/build-libraries.sh            build what is missing, print the prefix
#   scripts/web/build-libraries.sh --key      print the key and the prefix it would use
#
# Libraries that do not depend on each other build at the same time; each build uses
# CMAKE_BUILD_PARALLEL_LEVEL jobs (default: the machine's cores). The logs are in <prefix>/logs/.
#
# Configuring SDL2, pixman and Cairo runs hundreds of checks one after the other, each an emcc
# compile and link of its own: most of a clean build's time. Their results depend only on the
# package's version and emscripten's, so they are kept in scripts/web/checks/, one file per
# package, emscripten version and package version, and a configure that finds its file skips
# those checks. A configure without one runs every check and leaves such a file in the logs, to
# be copied into scripts/web/checks/ when the versions change.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${ROTUNDA_WASM_LIBS:-$ROOT/build-web/wasm-libs}
JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

RECIPE=2
SOURCES=(libsdl2 libsdl2-mixer libsdl2-ttf freetype box2d sqlite3 pixman cairo)

say() { echo "rotunda web: $*" >&2; }

# The version `apt-get source` would fetch, from the .dsc it names.
source_version() {
  local pkg=$1 dsc
  dsc=$(apt-get source --print-uris -qq "$pkg" 2>/dev/null | awk '$2 ~ /\.dsc$/ {print $2; exit}')
  [[ -n $dsc ]] || { say "apt-get source finds no source package $pkg (is there a deb-src entry?)"; return 1; }
  dsc=${dsc%.dsc}
  echo "${dsc#*_}"
}

declare -A VERSION
EMCC_LINE=$(emcc --version | sed -n 1p)
EMCC_VERSION=$(awk '{print $(NF - 1)}' <<<"$EMCC_LINE")
KEY_TEXT="$EMCC_LINE recipe $RECIPE"
for pkg in "${SOURCES[@]}"; do
  VERSION[$pkg]=$(source_version "$pkg")
  KEY_TEXT+=$'\n'"$pkg=${VERSION[$pkg]}"
done
KEY=$(printf '%s' "$KEY_TEXT" | sha256sum | cut -c1-12)
PREFIX=$CACHE/$KEY
if [[ ${1:-} == --key ]]; then
  echo "$KEY $PREFIX"
  exit 0
fi
mkdir -p "$CACHE"
# One build at a time: a second caller (./test beside ./run web) waits, then finds it done.
exec 9>"$CACHE/.lock"
flock 9
if [[ -f $PREFIX/.complete ]]; then
  echo "$PREFIX"
  exit 0
fi

SRC=$PREFIX/src
LOGS=$PREFIX/logs
mkdir -p "$SRC" "$LOGS" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
say "building the WebAssembly libraries into $PREFIX ($JOBS jobs each; logs in $LOGS)"

# CMake's checks link with the plain flags and autoconf's with CFLAGS: at -O0 a test link skips
# emscripten's JavaScript optimiser, which makes configuring several times faster. The code
# itself is built with -O2.
OPT=-O2
# emscripten's JavaScript tools need Debian's node modules (acorn), which a node from elsewhere
# does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# emcc checks its toolchain at every call; once here is enough for the thousands of calls below.
emcc --check >/dev/null 2>&1 || { say "emcc --check failed:"; emcc --check >&2; exit 1; }
export EMCC_SKIP_SANITY_CHECK=1
CHECKS=$ROOT/scripts/web/checks
export EM_PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
# emcmake with the cache's prefix searchable: emscripten's toolchain file roots every search in
# its own sysroot otherwise.
CMAKE_COMMON=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
  -DCMAKE_C_FLAGS_RELEASE="$OPT -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$OPT -DNDEBUG"
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH
  -DBUILD_SHARED_LIBS=OFF
)

# Unpacks the package's source (with Debian's patches) and prints its folder.
fetch() {
  local pkg=$1 dir
  dir=$SRC/$pkg
  if [[ ! -d $dir ]]; then
    local tmp dsc orig
    tmp=$(mktemp -d "$SRC/.fetch-$pkg.XXXXXX")
    (cd "$tmp" && apt-get source --download-only "$pkg") >"$LOGS/$pkg-fetch.log" 2>&1 || true
    dsc=$(find "$tmp" -maxdepth 1 -name '*.dsc' | head -n1)
    orig=$(find "$tmp" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' ! -name '*orig-*' | head -n1)
    if [[ -n $dsc ]] && (cd "$tmp" && dpkg-source -x --no-check "$dsc" unpacked) >>"$LOGS/$pkg-fetch.log" 2>&1; then
      :
    elif [[ -n $orig ]]; then
      # A mirror may lack a package's Debian changes; the upstream source still builds.
      say "$pkg: Debian's changes could not be fetched (see $LOGS/$pkg-fetch.log); building the upstream source"
      mkdir -p "$tmp/unpacked"
      tar -xf "$orig" --strip-components=1 -C "$tmp/unpacked"
    else
      say "$pkg: apt-get source fetched nothing; the end of $LOGS/$pkg-fetch.log:"
      tail -n 5 "$LOGS/$pkg-fetch.log" >&2
      return 1
    fi
    mv "$tmp/unpacked" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

# The kept results of a package's configure checks (see the top), whether or not there are any.
checks_file() {
  echo "$CHECKS/$1_${VERSION[$1]}_emcc-${EMCC_VERSION}.$2"
}

# Notes where a configure without kept checks left its results; said at the end.
checks_made() {
  echo "$1: configured without kept check results; $2 holds them (copy it into $CHECKS/ to" \
    "skip these checks in the next clean build)" >>"$LOGS/new-checks.txt"
}

# The configure-check results of a CMake build folder as an initial cache (cmake -C).
cmake_checks() {
  echo "# SDL2's configure-check results under emscripten (scripts/web/build-libraries.sh; cmake -C)"
  awk '/^\/\/(Have|Test) / {check = 1; next}
       check && /:INTERNAL=/ {split($0, kv, ":INTERNAL="); printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", kv[1], kv[2]}
       {check = 0}' "$1/CMakeCache.txt"
}

# An autoconf cache without what names this machine's folders, tools or environment (quick to
# find again): the results of the compiler checks.
autoconf_checks() {
  grep -vE '^(ac_cv_env_|pkg_cv_|ac_cv_path_|ac_cv_prog_(ac_ct_)?[A-Z]|lt_cv_path_)' "$1" |
    grep -vF "$PREFIX"
}

# Runs `configure ARGS...` in the current folder with the package's kept check results, when
# there are any, and keeps the results it made otherwise. Test links at -O0, as for CMake's.
configure_with_checks() {
  local pkg=$1 kept
  shift
  kept=$(checks_file "$pkg" cache)
  rm -f rotunda-checks.cache
  [[ -f $kept ]] && cp "$kept" rotunda-checks.cache
  emconfigure ./configure --cache-file=rotunda-checks.cache CFLAGS=-O0 "$@"
  if [[ ! -f $kept ]]; then
    autoconf_checks rotunda-checks.cache >"$LOGS/$(basename "$kept")"
    checks_made "$pkg" "$LOGS/$(basename "$kept")"
  fi
}

cmake_library() {
  local pkg=$1
  shift
  local dir
  dir=$(fetch "$pkg")
  emcmake cmake -S "$dir" -B "$dir/wasm-build" "${CMAKE_COMMON[@]}" "$@"
  cmake --build "$dir/wasm-build" -j "$JOBS"
  cmake --install "$dir/wasm-build"
}

build_libsdl2() {
  local kept initial=()
  kept=$(checks_file libsdl2 cmake)
  [[ -f $kept ]] && initial=(-C "$kept")
  cmake_library libsdl2 "${initial[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF
  if [[ ! -f $kept ]]; then
    cmake_checks "$SRC/libsdl2/wasm-build" >"$LOGS/$(basename "$kept")"
    checks_made libsdl2 "$LOGS/$(basename "$kept")"
  fi
}

build_freetype() {
  cmake_library freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_box2d() {
  cmake_library box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
    -DBOX2D_BUILD_DOCS=OFF
}

build_libsdl2-mixer() {
  # The game plays WAV clips only.
  cmake_library libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
    -DSDL2MIXER_WAVE=ON
}

build_libsdl2-ttf() {
  cmake_library libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF
}

# SQLite's one-file form, made by its own build from the full tree (needs tclsh on the host),
# then compiled for WebAssembly. One thread: the browser build has no worker threads. No WAL: the
# page keeps the store in IndexedDB by copying whole files, and a WAL file would grow to megabytes
# between checkpoints; the rollback journal keeps one small file, and IndexedDB's transactions
# make each copy all or nothing.
build_sqlite3() {
  local dir
  dir=$(fetch sqlite3)
  mkdir -p "$dir/amalgamation"
  (cd "$dir/amalgamation" && [[ -f sqlite3.c ]] || { ../configure >/dev/null && make sqlite3.c; })
  local obj=$dir/amalgamation/sqlite3-wasm.o
  emcc "$OPT" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -c "$dir/amalgamation/sqlite3.c" -o "$obj"
  emar rcs "$PREFIX/lib/libsqlite3.a" "$obj"
  cp "$dir/amalgamation/sqlite3.h" "$dir/amalgamation/sqlite3ext.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: ${VERSION[sqlite3]%%-*}
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_pixman() {
  local dir
  dir=$(fetch pixman)
  cd "$dir"
  configure_with_checks pixman --host=wasm32-unknown-emscripten --prefix="$PREFIX" --disable-shared \
    --enable-static --disable-openmp --disable-loongson-mmi --disable-mmx --disable-sse2 \
    --disable-ssse3 --disable-vmx --disable-arm-simd --disable-arm-neon --disable-arm-a64-neon \
    --disable-arm-iwmmxt --disable-mips-dspr2 --disable-gtk --disable-libpng
  emmake make -C pixman -j "$JOBS" CFLAGS="$OPT"
  emmake make -C pixman install
  emmake make install-pkgconfigDATA
}

# Cairo's image surface only. Its config.sub predates wasm32, so it is told a 32-bit host.
build_cairo() {
  local dir
  dir=$(fetch cairo)
  cd "$dir"
  # Debian's patches leave configure.ac newer than what autotools made from it; the generated
  # files are current, so make must not ask for an automake of another version.
  touch aclocal.m4
  find . -name Makefile.in -exec touch {} +
  touch configure config.h.in
  [[ -f config.status ]] || configure_with_checks cairo --host=i686-pc-linux-gnu ax_cv_c_float_words_bigendian=no \
    --prefix="$PREFIX" --disable-shared --enable-static --disable-xlib --disable-xcb \
    --disable-xlib-xrender --disable-ft --disable-fc --disable-png --disable-svg --disable-pdf \
    --disable-ps --disable-script --disable-gobject --disable-trace --disable-interpreter \
    --disable-symbol-lookup --disable-full-testing --disable-gtk-doc --without-x \
    --enable-pthread=no
  (cd src && python3 "$ROOT/scripts/web/cairo-spline-callbacks.py")
  # One thread, so no locks: cairo insists on being told.
  emmake make -C src -j "$JOBS" CFLAGS="$OPT -DCAIRO_NO_MUTEX=1"
  emmake make -C src install
}

# Builds one library unless its stamp is there; its output goes to its log.
build() {
  local pkg=$1 stamp=$PREFIX/.built-$1
  [[ -f $stamp ]] && return 0
  local started=$SECONDS status=0
  # Not in an `if`: errexit holds inside the build only outside a condition.
  ("build_$pkg") >"$LOGS/$pkg.log" 2>&1 &
  wait $! || status=$?
  if ((status == 0)); then
    touch "$stamp"
    say "$pkg ${VERSION[$pkg]} built in $((SECONDS - started)) s"
  else
    say "$pkg ${VERSION[$pkg]} failed to build; the end of $LOGS/$pkg.log:"
    tail -n 30 "$LOGS/$pkg.log" >&2
    return 1
  fi
}

# Runs the given builds at once; fails when any failed.
together() {
  local pids=() pkg failed=0
  for pkg in "$@"; do
    # "in_turn a b" runs as given; a plain name is one build.
    if [[ $pkg == in_turn\ * ]]; then
      $pkg &
    else
      build "$pkg" &
    fi
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  return "$failed"
}

# Builds the given libraries one after the other (each needs the one before it).
in_turn() {
  local pkg
  for pkg in "$@"; do build "$pkg" || return 1; done
}

started=$SECONDS
# A library starts as soon as the ones it needs are built: SDL2_mixer needs SDL2, Cairo pixman,
# and SDL2_ttf both SDL2 and FreeType.
together "in_turn libsdl2 libsdl2-mixer" freetype "in_turn pixman cairo" box2d sqlite3
together libsdl2-ttf
rm -rf "$SRC"
touch "$PREFIX/.complete"
if [[ -f $LOGS/new-checks.txt ]]; then
  while read -r line; do say "$line"; done <"$LOGS/new-checks.txt"
fi
say "the WebAssembly libraries took $((SECONDS - started)) s"
echo "$PREFIX"
