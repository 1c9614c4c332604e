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

step "build and unit, filter and command-line tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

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
  echo "fuzz run failed (status $fuzz_status); the failing input is in build/fuzz/artifacts/:"
  ls build/fuzz/artifacts/
  echo "add it to fuzz/regressions/ and fix the fault"
  exit 1
fi

step "all tests passed"
