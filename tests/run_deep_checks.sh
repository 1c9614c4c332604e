#!/usr/bin/env bash
# The deep checks, after tests/run_tests.sh: the Windows build and its tests
# under Wine with the .zip, the .deb, every test again under AddressSanitizer
# and UBSan, and the four fuzz targets on their corpora and for a timed run.
# `bash .ci/install` installs what they need; .ci/run runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/steps.sh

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
    # The .exe is driven by the command-line tests of the Linux build.
    cmake --preset dev
    cmake --build --preset dev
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
      build/dev/tests/epochsieve_cli_row_tests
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
ctest --preset asan --parallel "$step_jobs"

fuzz_seconds=${EPOCHSIEVE_FUZZ_SECONDS:-60}
step "fuzz targets: the corpora replayed, then ${fuzz_seconds} s of fuzzing shared between them"
cmake --preset fuzz
cmake --build --preset fuzz
# Each target, the seeds it fuzzes from and its dictionary: the pipeline's two
# share fuzz/corpus; the event files' target starts from fuzz/events_corpus
# and the pipeline's timestamp files, which are event files too; the photos'
# tags from fuzz/exif_corpus.
fuzz_targets=(epochsieve_fuzz epochsieve_fuzz_workers epochsieve_fuzz_events epochsieve_fuzz_exif)
fuzz_corpora=("fuzz/corpus" "fuzz/corpus" "fuzz/events_corpus fuzz/corpus" "fuzz/exif_corpus")
fuzz_dictionaries=(fuzz/stamps.dict fuzz/stamps.dict fuzz/events.dict fuzz/exif.dict)
# The one-pass pipeline in every mode and the event files get three tenths
# of the time each, the photos' tags a fifth, the pool of workers the rest;
# each at least a second, as 0 would mean no limit.
fuzz_shares=($((fuzz_seconds * 3 / 10)) $((fuzz_seconds - fuzz_seconds * 8 / 10))
             $((fuzz_seconds * 3 / 10)) $((fuzz_seconds * 2 / 10)))
for index in "${!fuzz_shares[@]}"; do
  [ "${fuzz_shares[$index]}" -ge 1 ] || fuzz_shares[$index]=1
done
rm -rf build/fuzz/work build/fuzz/artifacts
for index in "${!fuzz_targets[@]}"; do
  target=${fuzz_targets[$index]}
  read -r -a corpora <<<"${fuzz_corpora[$index]}"
  # Every seed of the target and every input that once failed any target,
  # each run once.
  fuzz_inputs=()
  while IFS= read -r -d '' file; do fuzz_inputs+=("$file"); done < <(
    find "${corpora[@]}" fuzz/regressions -type f ! -name README.md -print0 | sort -z)
  # Given no files, a fuzz target would fuzz without end instead of replaying.
  if [ ${#fuzz_inputs[@]} -lt 10 ]; then
    echo "${corpora[*]} hold only ${#fuzz_inputs[@]} inputs" >&2
    exit 1
  fi
  build/fuzz/fuzz/"$target" "${fuzz_inputs[@]}" >build/fuzz/"$target"-replay.log 2>&1 ||
    { tail -n 60 build/fuzz/"$target"-replay.log; echo "$target fails on the corpus" >&2; exit 1; }
  echo "$target: ${#fuzz_inputs[@]} corpus and regression inputs pass"
  # New inputs go to a scratch folder; the seed corpora in the repo stay as they are.
  mkdir -p build/fuzz/work/"$target" build/fuzz/artifacts/"$target"
  fuzz_status=0
  build/fuzz/fuzz/"$target" -max_total_time="${fuzz_shares[$index]}" -max_len=4096 \
    -dict="${fuzz_dictionaries[$index]}" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/"$target"/ build/fuzz/work/"$target" "${corpora[@]}" \
    >build/fuzz/"$target".log 2>&1 || fuzz_status=$?
  echo "$target for ${fuzz_shares[$index]} s:"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec)' \
    build/fuzz/"$target".log || true
  if [ "$fuzz_status" -ne 0 ]; then
    tail -n 60 build/fuzz/"$target".log
    echo "$target failed (status $fuzz_status)"
    # The failing input joins the inputs that every test build replays.
    shopt -s nullglob
    artifacts=(build/fuzz/artifacts/"$target"/*)
    [ ${#artifacts[@]} -ne 0 ] || echo "it left no input in build/fuzz/artifacts/$target/"
    for artifact in "${artifacts[@]}"; do
      cp "$artifact" fuzz/regressions/
      echo "copied the failing input to fuzz/regressions/$(basename "$artifact"): fix the fault and commit it with the fix"
    done
    exit 1
  fi
done

step "all deep checks passed"
