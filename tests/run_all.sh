#!/usr/bin/env bash
# Builds and runs every test, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "== $1 ($((SECONDS)) s)"; }

step "build and unit, filter and command-line tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

step "Windows build, its unit tests and the command-line tests under Wine"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null && ! command -v x86_64-w64-mingw32-g++ >/dev/null ||
   ! command -v wine >/dev/null; then
  if [ -n "${CI:-}" ]; then
    echo "MinGW-w64 or Wine is missing; .ci/install should have installed them" >&2
    exit 1
  fi
  echo "skipped: MinGW-w64 or Wine is missing (bash .ci/install installs them)"
else
  (
    windows_start=$SECONDS
    export WINEPREFIX="$PWD/build/mingw/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine turns file names and the command line from the locale's encoding.
    export LC_ALL=C.UTF-8
    trap 'wineserver -k 2>/dev/null || true' EXIT
    cmake --preset mingw
    cmake --build --preset mingw
    # Wine's server and services start here, once, for all the tests: started
    # by a test, they would hold CTest's output pipe open for seconds after it.
    # The first start also fills the prefix, which takes a few seconds.
    mkdir -p "$WINEPREFIX"
    wineserver -p60
    wineboot --init </dev/null >build/mingw/wineboot.log 2>&1 || { cat build/mingw/wineboot.log; exit 1; }
    ctest --preset mingw
    EPOCHSIEVE_EXE="$PWD/build/mingw/Epochsieve.exe" EPOCHSIEVE_RUNNER=wine EPOCHSIEVE_TEXT_MODE=windows \
      EPOCHSIEVE_HOLD_FILE="$PWD/build/mingw/tests/epochsieve_hold_file.exe" \
      build/dev/tests/epochsieve_cli_tests

    # The .zip holds an executable that runs on its own.
    (cd build/mingw && cpack -G ZIP)
    rm -rf build/mingw/zip-check && mkdir -p build/mingw/zip-check
    (cd build/mingw/zip-check && cmake -E tar xf ../Epochsieve-*-win64.zip)
    unpacked=(build/mingw/zip-check/Epochsieve-*-win64)
    test -f "${unpacked[0]}/README.txt"
    wine "${unpacked[0]}/Epochsieve.exe" examples/flight.pos examples/events.txt build/mingw/zip-check/flight.out
    sed 's/$/\r/' examples/flight.expected | cmp - build/mingw/zip-check/flight.out
    echo "Windows part: $((SECONDS - windows_start)) s"
  )
fi

step "Linux package"
cmake --preset release
cmake --build --preset release
(cd build/release && cpack -G DEB)
rm -rf build/release/deb-check
debs=(build/release/epochsieve_*.deb)
dpkg-deb -x "${debs[0]}" build/release/deb-check
build/release/deb-check/usr/bin/Epochsieve examples/flight.pos examples/events.txt build/release/deb-check/flight.out
cmp examples/flight.expected build/release/deb-check/flight.out
test -f build/release/deb-check/usr/share/man/man1/Epochsieve.1

step "all tests passed"
