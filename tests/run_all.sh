#!/usr/bin/env bash
# Builds and runs every test, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

step_name=""
step_start=$SECONDS
step() {
  [ -z "$step_name" ] || echo "== $step_name: took $((SECONDS - step_start)) s"
  step_name=$1
  step_start=$SECONDS
  echo "== $1 ($((SECONDS)) s)"
}

step "format check: clang-format 14 over src/, tests/, bench/ and fuzz/"
# Pinned to the clang-format of Debian 12: other versions lay out some code
# differently, and the check must give the same answer on every machine.
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "clang-format 14 is missing (bash .ci/install installs it)" >&2
  exit 1
fi
clang_format_version=$("$clang_format" --version)
if [[ "$clang_format_version" != *"clang-format version 14."* ]]; then
  echo "$clang_format is not clang-format 14 but: $clang_format_version" >&2
  exit 1
fi
unformatted=()
checked=0
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  "$clang_format" --dry-run -Werror "$file" 2>/dev/null || unformatted+=("$file")
done < <(find src tests bench fuzz \( -name '*.cc' -o -name '*.h' \) -print0 | sort -z)
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "not laid out as $clang_format lays them out (\`$clang_format -i FILE\` does it):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "$checked files formatted"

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
    EPOCHSIEVE_EXE="$PWD/build/mingw/Epochsieve.exe" EPOCHSIEVE_RUNNER=wine EPOCHSIEVE_TEXT_MODE=windows \
      build/dev/tests/epochsieve_bad_input_tests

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

step "sanitizer suite: every test again, built by clang with AddressSanitizer and UBSan"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "fuzz run: the pipeline under libFuzzer for ${EPOCHSIEVE_FUZZ_SECONDS:-60} s"
cmake --preset fuzz
cmake --build --preset fuzz
# New inputs go to a scratch folder; the seed corpus in the repo stays as it is.
rm -rf build/fuzz/work build/fuzz/artifacts
mkdir -p build/fuzz/work build/fuzz/artifacts
fuzz_status=0
build/fuzz/fuzz/epochsieve_fuzz -max_total_time="${EPOCHSIEVE_FUZZ_SECONDS:-60}" -max_len=4096 \
  -dict=fuzz/stamps.dict -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
  build/fuzz/work fuzz/corpus \
  >build/fuzz/fuzz.log 2>&1 || fuzz_status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units' build/fuzz/fuzz.log || true
if [ "$fuzz_status" -ne 0 ]; then
  tail -n 60 build/fuzz/fuzz.log
  echo "fuzz run failed (status $fuzz_status)"
  # The failing input joins the inputs that every test build replays.
  shopt -s nullglob
  artifacts=(build/fuzz/artifacts/*)
  [ ${#artifacts[@]} -ne 0 ] || echo "it left no input in build/fuzz/artifacts/"
  for artifact in "${artifacts[@]}"; do
    cp "$artifact" fuzz/regressions/
    echo "copied the failing input to fuzz/regressions/$(basename "$artifact"): fix the fault and commit it with the fix"
  done
  exit 1
fi

step "all tests passed"
