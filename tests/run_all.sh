#!/usr/bin/env bash
# Builds and runs every test, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "== $1 ($((SECONDS)) s)"; }

step "build and unit, filter and command-line tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

step "all tests passed"
