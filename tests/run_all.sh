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
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "creating the Wine prefix (slow once)"
      wineboot --init >build/mingw/wineboot.log 2>&1 || { cat build/mingw/wineboot.log; exit 1; }
    fi
    ctest --preset mingw
    EPOCHSIEVE_EXE="$PWD/build/mingw/Epochsieve.exe" EPOCHSIEVE_RUNNER=wine EPOCHSIEVE_TEXT_MODE=windows \
      EPOCHSIEVE_HOLD_FILE="$PWD/build/mingw/tests/epochsieve_hold_file.exe" \
      build/dev/tests/epochsieve_cli_tests
    echo "Windows part: $((SECONDS - windows_start)) s"
  )
fi

step "all tests passed"
