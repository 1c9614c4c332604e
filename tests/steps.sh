# Sourced by the check scripts: `step NAME` ends the step before it, saying how
# long it took, and starts the next; `step_jobs` is the number of tests CTest
# runs at once (CTEST_PARALLEL_LEVEL, or one per core).
step_name=""
step_start=$SECONDS
step() {
  [ -z "$step_name" ] || echo "== $step_name: took $((SECONDS - step_start)) s"
  step_name=$1
  step_start=$SECONDS
  echo "== $1 ($((SECONDS)) s)"
}
step_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 4)}
