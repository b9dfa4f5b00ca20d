# Sourced after scripts/setup.sh by `./run web` and `./test`: the browser build's tools (Debian's
# emscripten; Chromium and node for its tests), the WebAssembly library cache, the build itself
# into build-web/ (the page in build-web/dist/) and the tests' npm packages.
WEB_PACKAGES=(emscripten chromium)
WEB_BUILD=$ROOT/build-web
WEB_TESTS=$ROOT/tests/web

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  else
    command -v sudo >/dev/null || { echo "rotunda: need root or sudo for: $*" >&2; return 1; }
    sudo "$@"
  fi
}

# apt-get source needs a deb-src entry; one is added beside each deb entry, with its Signed-By.
web_add_source_entries() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  local from entries=""
  for from in /etc/apt/sources.list.d/*.sources; do
    [[ -f $from ]] || continue
    entries+=$(sed -n '/^#/d; s/^Types: deb$/Types: deb-src/; p' "$from")$'\n\n'
  done
  if [[ -f /etc/apt/sources.list ]]; then
    entries+=$(sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list)$'\n'
  fi
  if [[ -z ${entries//[[:space:]]/} ]]; then
    echo "rotunda: no deb entry to add a deb-src entry beside; apt-get source will fail" >&2
    return 1
  fi
  echo "rotunda: adding deb-src entries for apt-get source (/etc/apt/sources.list.d/rotunda-deb-src.*)"
  if grep -q '^Types:' <<<"$entries"; then
    printf '%s' "$entries" | as_root tee /etc/apt/sources.list.d/rotunda-deb-src.sources >/dev/null
  else
    printf '%s' "$entries" | as_root tee /etc/apt/sources.list.d/rotunda-deb-src.list >/dev/null
  fi
}

web_install_missing() {
  local missing=() p
  for p in "${WEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # A node from elsewhere (the machine's image) serves as well as Debian's.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  if web_add_source_entries || ((${#missing[@]})); then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  if ((${#missing[@]})); then
    echo "rotunda: installing missing packages for the browser build:" "${missing[@]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
}

# The tests' npm packages, as pinned by tests/web/package-lock.json.
web_npm_install() {
  if [[ ! -d $WEB_TESTS/node_modules/playwright-core ||
        $WEB_TESTS/package-lock.json -nt $WEB_TESTS/node_modules/.package-lock.json ]]; then
    (cd "$WEB_TESTS" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# Builds the page into build-web/dist. Needs the desktop build first: it draws the page's icons.
web_build() {
  local libs
  libs=$("$ROOT/scripts/web/build-libraries.sh")
  # emscripten's tools need Debian's node modules, which a node from elsewhere does not look for.
  export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
  if [[ ! -f $WEB_BUILD/build.ninja ]] || ! grep -qF "ROTUNDA_WASM_LIBS:PATH=$libs" "$WEB_BUILD/CMakeCache.txt"; then
    emcmake cmake -S "$ROOT" -B "$WEB_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROTUNDA_WEB=ON \
      -DROTUNDA_WASM_LIBS="$libs" -DROTUNDA_ICONS_DIR="$ROOT/build/share/rotunda/icons" >/dev/null
  fi
  cmake --build "$WEB_BUILD"
}

# Whether this machine can make the browser build: Debian's emscripten and chromium must be
# installed or installable.
web_can_build() {
  local p
  for p in "${WEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
    apt-cache policy "$p" 2>/dev/null | grep -q 'Candidate: [0-9]' || return 1
  done
}

# Starts the library build (see build-libraries.sh) without waiting for it; web_build's own call
# then waits for it and finds the libraries made, or builds and reports what failed here.
web_libraries_in_background() {
  mkdir -p "$WEB_BUILD"
  "$ROOT/scripts/web/build-libraries.sh" >"$WEB_BUILD/libraries.log" 2>&1 &
}

web_tests_skipped() {
  if [[ ${ROTUNDA_WEB_TESTS:-1} == 0 ]]; then
    echo "rotunda: SKIPPED the browser tests (ROTUNDA_WEB_TESTS=0)"
  else
    echo "rotunda: SKIPPED the browser tests: this machine has no Debian emscripten and chromium" \
      "packages to install (apt-cache policy emscripten chromium)"
  fi
}

# ./test's browser part: builds the page and runs tests/web/*.test.mjs in headless Chromium.
web_tests() {
  if ! web_can_build; then
    web_tests_skipped
    return 0
  fi
  web_install_missing
  web_build
  web_npm_install
  echo "rotunda: the browser tests (headless Chromium, tests/web/)"
  (cd "$WEB_TESTS" && node --test --test-concurrency=1 ./*.test.mjs)
}
