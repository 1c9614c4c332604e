#!/usr/bin/env bash
# The everyday check: the format check, then the dev build (warnings as
# errors) and every unit, filter, differential, command-line and bad-input
# test, natively. `bash .ci/install --native` installs what it needs. The
# slower checks on other builds are in tests/run_deep_checks.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/steps.sh

step "format check: clang-format 14 over src/, tests/, bench/ and fuzz/"
# Pinned to the clang-format of Debian 12: other versions lay out some code
# differently, and the check must give the same answer on every machine.
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "clang-format 14 is missing (bash .ci/install --native installs it)" >&2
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

step "dev build and unit, filter, command-line and bad-input tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev --parallel "$step_jobs"

step "all tests passed"
